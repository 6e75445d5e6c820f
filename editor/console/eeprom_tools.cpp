#include "eeprom_tools.h"

#include "protocol/messages.h"
#include "shell/editor_context.h"

using namespace std::chrono_literals;

void EraseEEPROM(EditorContext& context, const QString& address)
{
    const QString text = QStringLiteral("0B") + address + QStringLiteral("000000");
    context.log.write(QStringLiteral("erase message: ") + text);
    sendPedalMessage(context.link, context.guard,
                     {text, int(text.size() / 2), PedalMessage::Purge::Transmit, 100ms});
}

void ReadEEPROM(EditorContext& context, const QString& address)
{
    const QString text = QStringLiteral("0C") + address + QStringLiteral("00000000");
    context.log.write(text);
    sendPedalMessage(context.link, context.guard,
                     {text, int(text.size() / 2), PedalMessage::Purge::None, 4000ms});
}

void sendRawParameterMessage(EditorContext& context, const QString& address, const QString& data)
{
    const QString text = QStringLiteral("01") + address + data;
    context.log.write(text);
    sendHexMessage(context.link, text, 7);
}
