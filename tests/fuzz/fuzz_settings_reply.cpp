// The pedal's settings reply: decimal numbers, one a line, perhaps with the
// pedal's notices glued in front of it and its knob messages after it. The
// first byte of the input is the effect's parameter count (low four bits).

#include "fuzz_support.h"

#include "protocol/message_framer.h"
#include "protocol/received_block.h"
#include "protocol/settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int parameters = data[0] & 0x0F;
    const QByteArray bytes = bytesOf(data + 1, size - 1);

    const SettingsReply reply = parseSettingsReply(bytes);
    // Every value is one byte of the block and ends at a CR: never more
    // values than CRs, however the lines are broken.
    if (reply.bytes.size() > bytes.count('\r'))
        __builtin_trap();

    // What stands before the reply's first number is whole messages of the pedal.
    const qsizetype before = messagesBeforeSettingsReply(bytes, parameters);
    if (before < 0 || (before > 0 && before >= bytes.indexOf('\r')))
        __builtin_trap();
    for (const QByteArray& piece : splitGluedMessages(bytes.left(before))) {
        if (before > 0 && !isWholeTextMessage(piece))
            __builtin_trap();
    }

    // A reply ends early only where a binary message starts, or at the longest a reply can be.
    const qsizetype end = settingsReplyEnd(bytes);
    if (end < 0 || end > bytes.size() ||
        (end > 0 && end != MaxSettingsReplyLength &&
         (end == bytes.size() || !MessageFramer::startsBinaryMessage(bytes[end]))))
        __builtin_trap();
    const qsizetype length = settingsReplyLength(bytes);
    if (length < 0 || length > bytes.size())
        __builtin_trap();
    return 0;
}
