#include "eeprom_tools.h"

#include "core/editor_context.h"
#include "protocol/messages.h"

using namespace std::chrono_literals;

namespace {
// Why a tool's message did not leave: the pedal is in its bootloader, which
// would take the bytes for its own commands, or the text makes no message.
QString notSentReason(const EditorContext& context)
{
    return context.state.pedalInBootloader ? NotSentInBootloaderText : RawMessageTooShortText;
}
} // namespace

void EraseEEPROM(EditorContext& context, UsbLink& link, const QString& address)
{
    const QString text = QStringLiteral("0B") + address + QStringLiteral("000000");
    context.log.write(QStringLiteral("erase message: ") + text);
    if (!sendPedalMessage(link, context.guard,
                          {text, int(text.size() / 2), PedalMessage::Purge::Transmit, 100ms}))
        context.log.write(notSentReason(context));
}

void ReadEEPROM(EditorContext& context, UsbLink& link, const QString& address)
{
    const QString text = QStringLiteral("0C") + address + QStringLiteral("00000000");
    context.log.write(text);
    if (!sendPedalMessage(link, context.guard,
                          {text, int(text.size() / 2), PedalMessage::Purge::None, 4000ms}))
        context.log.write(notSentReason(context));
}

void sendRawParameterMessage(EditorContext& context, UsbLink& link, const QString& address,
                             const QString& data)
{
    const QString text = QStringLiteral("01") + address + data;
    context.log.write(text);
    if (!sendHexMessage(link, text, 7))
        context.log.write(notSentReason(context));
}
