#include "settings_block.h"

#include "received_block.h"

#include <algorithm>

qsizetype settingsReplyLength(const QByteArray& bytes)
{
    // A binary message (a knob turned) cannot stand inside the reply's digits.
    qsizetype text = 0;
    while (text < bytes.size() && std::uint8_t(bytes[text]) != PedalReplies::ParameterChangeCode &&
           std::uint8_t(bytes[text]) != PedalReplies::EepromDumpCode)
        ++text;
    if (text == 0)
        return 0;
    const qsizetype lastCr = bytes.lastIndexOf('\r', text - 1);
    if (lastCr < 0)
        return 0;
    return lastCr + 1 < text && bytes[lastCr + 1] == '\n' ? lastCr + 2 : lastCr + 1;
}

SettingsReply parseSettingsReply(const QByteArray& received)
{
    SettingsReply reply;
    qsizetype start = 0;
    for (qsizetype i = 0; i < received.size(); ++i) {
        const char c = received[i];
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\r') {
            const QByteArray digits = received.mid(start, i - start);
            const bool number = !digits.isEmpty() && digits.size() <= 3 &&
                                std::all_of(digits.cbegin(), digits.cend(),
                                            [](char d) { return d >= '0' && d <= '9'; });
            if (number)
                reply.bytes += char(digits.toInt() % 256);
            else
                reply.malformed = true;
        }
        start = i + 1;
    }
    return reply;
}
