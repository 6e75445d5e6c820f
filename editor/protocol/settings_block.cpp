#include "settings_block.h"

#include <algorithm>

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
