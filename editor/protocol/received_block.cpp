#include "received_block.h"

#include <algorithm>

namespace {
bool allOf(const QByteArray& text, int (*test)(int))
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [&](char c) { return test(uchar(c)) != 0; });
}

// Whether `text` is exactly one message the pedal sends as text.
bool isWholeTextMessage(const QByteArray& text)
{
    if (text.size() == 2 && text[0] == '0')
        return text[1] >= '0' && text[1] <= '2';
    if (text.size() >= 2 && text[0] == '1') {
        const QByteArray digits = text.mid(1);
        if (digits.size() > 1 && digits[0] == '0')
            return false; // the pedal writes no leading zeros
        bool ok = false;
        const uint number = allOf(digits, isxdigit) ? digits.toUInt(&ok, 16) : 0;
        return ok && number <= uint(PedalReplies::HighestEffectNumber);
    }
    const QString status = QString::fromLatin1(text);
    return status == PedalReplies::UploadComplete || status == PedalReplies::UploadFailed;
}
} // namespace

QList<QByteArray> splitGluedMessages(const QByteArray& block)
{
    const qsizetype longest =
        std::max(PedalReplies::UploadComplete.size(), PedalReplies::UploadFailed.size());
    // ways[i]: in how many ways the rest from i cuts into whole messages (0, 1, or 2 for
    // more than one); next[i]: where the first piece of the one way ends.
    const qsizetype n = block.size();
    if (n == 0 || (block[0] != '0' && block[0] != '1' && block[0] != 'U'))
        return {block}; // no text message starts so: binary, or unknown text
    QList<int> ways(n + 1, 0);
    QList<qsizetype> next(n + 1, 0);
    ways[n] = 1;
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype end = i + 1; end <= n && end - i <= longest; ++end) {
            if (ways[end] == 0 || !isWholeTextMessage(block.mid(i, end - i)))
                continue;
            ways[i] = std::min(2, ways[i] + ways[end]);
            next[i] = end;
        }
    }
    if (ways[0] != 1)
        return {block};
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < n; i = next[i])
        pieces.append(block.mid(i, next[i] - i));
    return pieces;
}

QString asciiText(const QByteArray& block)
{
    QString text = QString::fromLatin1(block);
    for (QChar& c : text) {
        if (c.unicode() > 0x7F)
            c = QLatin1Char('?');
    }
    return text;
}

ReceivedBlock recogniseBlock(const QByteArray& block)
{
    ReceivedBlock r;
    const QByteArray rest = block.mid(1);
    if (block.startsWith('0')) {
        // A notice whose rest is no number (a line end, nothing) is not applied.
        if (allOf(rest, isdigit) && rest.size() <= 9) {
            r.notice = ReceivedBlock::Notice::Bank;
            r.bank = rest.toInt();
        } else {
            r.notice = ReceivedBlock::Notice::Malformed;
        }
    } else if (block.startsWith('1')) {
        bool ok = false;
        const qulonglong number = allOf(rest, isxdigit) ? rest.toULongLong(&ok, 16) : 0;
        if (ok) {
            r.notice = ReceivedBlock::Notice::EffectNumber;
            r.effectNumber = std::uint16_t(number & 0xFFFF);
        } else {
            r.notice = ReceivedBlock::Notice::Malformed;
        }
    }
    const QString text = QString::fromLatin1(block);
    r.uploadStatus = text == PedalReplies::UploadComplete || text == PedalReplies::UploadFailed;
    if (!block.isEmpty()) {
        r.parameterChange = uchar(block[0]) == PedalReplies::ParameterChangeCode;
        r.eepromDump = uchar(block[0]) == PedalReplies::EepromDumpCode;
    }
    return r;
}
