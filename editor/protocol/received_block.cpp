#include "received_block.h"

#include <algorithm>

namespace {
bool allOf(const QByteArray& text, int (*test)(int))
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [&](char c) { return test(uchar(c)) != 0; });
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = char(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}
} // namespace

bool isWholeTextMessage(QByteArrayView text)
{
    if (text.size() < 2)
        return false;
    if (text[0] == '0')
        return text.size() == 2 && text[1] >= '0' && text[1] <= '2';
    if (text[0] == '1') {
        const QByteArrayView digits = text.sliced(1);
        if (digits.size() > 1 && digits[0] == '0')
            return false; // the pedal writes no leading zeros
        uint number = 0;
        for (const char c : digits) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return false;
            number = number * 16 + uint(digit);
            if (number > uint(PedalReplies::HighestEffectNumber))
                return false;
        }
        return true;
    }
    const QLatin1String status(text.data(), text.size());
    return status == PedalReplies::UploadComplete || status == PedalReplies::UploadFailed;
}

QList<QByteArray> splitGluedMessages(const QByteArray& block)
{
    const qsizetype n = block.size();
    if (n == 0 || (block[0] != '0' && block[0] != '1' && block[0] != 'U'))
        return {block}; // no text message starts so: binary, or unknown text
    const qsizetype longest =
        std::max(PedalReplies::UploadComplete.size(), PedalReplies::UploadFailed.size());
    // A block may cut into whole messages in more than one way: "120112" is
    // effect 2, bank II, effect 2, or effects 0x20 and 0x12. The pedal sends
    // its notices short and one after another, so the cut with the most
    // messages wins; among those, the one whose first message is shortest,
    // then its second, and so on. The rule is fixed, so a block is always
    // read the same way.
    // pieces[i]: how many messages the best cut of the rest from i has (-1:
    // it cuts into none); next[i]: where that cut's first message ends.
    QList<int> pieces(n + 1, -1);
    QList<qsizetype> next(n + 1, 0);
    pieces[n] = 0;
    for (qsizetype i = n - 1; i >= 0; --i) {
        // Ends are tried shortest first: only more messages replace a cut.
        for (qsizetype end = i + 1; end <= n && end - i <= longest; ++end) {
            if (pieces[end] >= 0 && pieces[end] + 1 > pieces[i] &&
                isWholeTextMessage(QByteArrayView(block).sliced(i, end - i))) {
                pieces[i] = pieces[end] + 1;
                next[i] = end;
            }
        }
    }
    if (pieces[0] < 0)
        return {block};
    QList<QByteArray> messages;
    for (qsizetype i = 0; i < n; i = next[i])
        messages.append(block.mid(i, next[i] - i));
    return messages;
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
