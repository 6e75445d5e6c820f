/*
 * Finds an effect's image in the Qt resources under :/data. The number picks a line of
 * effect_list, the name on that line is turned into a resource name, and the hex text stored under
 * it is decoded to bytes; a step that finds nothing ends the search with nullopt.
 */
#include "catalogue.h"

#include <QDir>
#include <QFile>

namespace {

std::optional<QByteArray> readData(const QString& name)
{
    // Data names are matched without regard to case.
    const QDir dir(QStringLiteral(":/data"));
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (file.compare(name, Qt::CaseInsensitive) == 0) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                return f.readAll();
        }
    }
    return std::nullopt;
}

QString resourceName(QString displayName)
{
    // "A-B X+" becomes "A_B_multplus"; only a capital X is replaced.
    displayName.replace(QLatin1Char(' '), QLatin1Char('_'));
    displayName.replace(QLatin1Char('-'), QLatin1Char('_'));
    displayName.replace(QLatin1Char('+'), QLatin1String("plus"));
    displayName.replace(QLatin1Char('X'), QLatin1String("mult"));
    return displayName;
}

} // namespace

std::optional<QByteArray> catalogueImage(int number)
{
    const auto list = readData(QStringLiteral("effect_list"));
    if (!list || number <= 0)
        return std::nullopt;
    const QList<QByteArray> lines = list->split('\n');
    // Lines count from 0 and number 0 was refused above, so the first line of the list is never
    // looked up.
    if (number >= lines.size())
        return std::nullopt;
    const QByteArray line = lines[number].trimmed();
    const qsizetype colon = line.indexOf(':');
    const QString name = QString::fromLatin1(colon < 0 ? line : line.mid(colon + 1));
    const auto hex = readData(resourceName(name));
    if (!hex)
        return std::nullopt;
    return QByteArray::fromHex(hex->trimmed());
}
