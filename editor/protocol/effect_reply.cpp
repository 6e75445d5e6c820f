/*
 * Splits the pedal's text reply at each CR and reads three decimal numbers from its second to
 * fourth lines.
 */
#include "effect_reply.h"

#include <QStringList>

std::optional<EffectReply> parseEffectReply(const QString& reply)
{
    QStringList lines = reply.split(QLatin1Char('\r'));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
    }
    // The split also yields whatever follows the last CR, so four ended lines make five pieces;
    // extra pieces are ignored.
    if (lines.size() < 4)
        return std::nullopt;
    // The first line only helps to tell an empty pedal.
    std::int32_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = lines[i + 1].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    EffectReply parsed;
    parsed.effectNumber = numbers[0];
    parsed.effectVersion = numbers[1];
    parsed.firmwareVersion = numbers[2];
    // Compared as text, because the first line is never parsed as a number.
    parsed.empty = (lines[0] == QLatin1String("255") && lines[1] == QLatin1String("255")) ||
                   (lines[0] == QLatin1String("0") && lines[1] == QLatin1String("0"));
    return parsed;
}
