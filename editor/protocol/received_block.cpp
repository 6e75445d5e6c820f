#include "received_block.h"

#include <algorithm>

namespace {
bool allOf(const QByteArray& text, int (*test)(int))
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [&](char c) { return test(uchar(c)) != 0; });
}
} // namespace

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
