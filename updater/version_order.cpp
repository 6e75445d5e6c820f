#include "version_order.h"

#include <QStringList>

#include <algorithm>

namespace {

// The version's numbers without their leading zeros, or nothing.
std::optional<QStringList> numbersOf(const QString& text)
{
    const QString version = text.trimmed();
    if (version.isEmpty())
        return std::nullopt;
    QStringList numbers = version.split(QLatin1Char('.'));
    for (QString& number : numbers) {
        const bool digits =
            !number.isEmpty() && std::all_of(number.cbegin(), number.cend(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        if (!digits)
            return std::nullopt;
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
    }
    return numbers;
}

// Two numbers in decimal digits without leading zeros: the longer is larger,
// and of equal length the text order is the number order.
int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto x = numbersOf(a), y = numbersOf(b);
    if (!x || !y)
        return std::nullopt;
    const qsizetype parts = std::max(x->size(), y->size());
    for (qsizetype i = 0; i < parts; ++i) {
        const int order =
            compareNumbers(x->value(i, QStringLiteral("0")), y->value(i, QStringLiteral("0")));
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isVersion(const QString& text)
{
    return numbersOf(text).has_value();
}
