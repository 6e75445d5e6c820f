#include "settings_block.h"

#include "message_framer.h"
#include "received_block.h"

#include <algorithm>

namespace {
// The text at the start of `bytes`: a binary message (a knob turned) cannot
// stand inside the reply's digits.
qsizetype textLength(QByteArrayView bytes)
{
    return std::find_if(bytes.begin(), bytes.end(), MessageFramer::startsBinaryMessage) -
           bytes.begin();
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A number as the pedal writes it in its reply: one to three digits, no leading zero.
bool isReplyNumber(QByteArrayView text)
{
    return !text.isEmpty() && text.size() <= 3 && (text.size() == 1 || text[0] != '0') &&
           std::all_of(text.begin(), text.end(), [](char d) { return d >= '0' && d <= '9'; });
}

bool cutsIntoWholeMessages(QByteArrayView text)
{
    const QList<QByteArray> pieces = splitGluedMessages(text.toByteArray());
    return !text.isEmpty() && std::all_of(pieces.cbegin(), pieces.cend(), [](const QByteArray& p) {
        return isWholeTextMessage(p);
    });
}
} // namespace

qsizetype settingsReplyLength(const QByteArray& bytes)
{
    const qsizetype text = textLength(bytes);
    if (text == 0)
        return 0;
    const qsizetype lastCr = bytes.lastIndexOf('\r', text - 1);
    if (lastCr < 0)
        return 0;
    return lastCr + 1 < text && bytes[lastCr + 1] == '\n' ? lastCr + 2 : lastCr + 1;
}

qsizetype settingsReplyEnd(const QByteArray& bytes)
{
    const qsizetype text = textLength(bytes);
    if (text >= MaxSettingsReplyLength)
        return MaxSettingsReplyLength;
    if (text < bytes.size() && QByteArrayView(bytes).first(text).contains('\r'))
        return text;
    return 0;
}

qsizetype messagesBeforeSettingsReply(const QByteArray& bytes, int numParameters)
{
    const qsizetype cr = bytes.indexOf('\r');
    if (cr <= 0)
        return 0;
    const QByteArrayView line = QByteArrayView(bytes).first(cr);
    const bool firstNumber = numParameters > 0 ? line == "0" : isReplyNumber(line);
    if (firstNumber)
        return 0;
    // With parameters the number is "0"; without, the longest that leaves
    // whole messages in front of it.
    for (qsizetype digits = numParameters > 0 ? 1 : 3; digits >= 1; --digits) {
        if (digits >= line.size())
            continue;
        const QByteArrayView number = line.last(digits);
        if (!isReplyNumber(number) || (numParameters > 0 && number != "0"))
            continue;
        if (cutsIntoWholeMessages(line.first(line.size() - digits)))
            return line.size() - digits;
    }
    return 0;
}

SettingsReply parseSettingsReply(const QByteArray& received)
{
    // Blank lines after the last number end the reply; they are no number of it.
    qsizetype last = received.size() - 1;
    while (last >= 0 && isLineEnd(received[last]))
        --last;
    const qsizetype afterLastNumber = received.indexOf('\r', last + 1);
    const qsizetype end = afterLastNumber >= 0 ? afterLastNumber + 1 : received.size();

    SettingsReply reply;
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = received[i];
        if (!isLineEnd(c))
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
