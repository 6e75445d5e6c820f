/*
 * Finds resources through an index of lower-case names built once by the constructor, and returns
 * them as bytes or as lines.
 */
#include "resources.h"

#include "core/regular_file.h"

#include <QDir>
#include <QFile>

Resources::Resources(QString root) : m_root(std::move(root))
{
    const QDir dir(m_root);
    // Only files directly in the root are indexed, and later additions are not seen. Of two names
    // that differ only in case, the one listed last wins.
    for (const QString& file : dir.entryList(QDir::Files))
        m_paths.insert(file.toLower(), dir.filePath(file));
}

bool Resources::contains(const QString& name) const
{
    return m_paths.contains(name.toLower());
}

std::optional<QByteArray> Resources::read(const QString& name, QString* error) const
{
    // An unknown name yields an empty path, which serves as the "not found" mark.
    const QString path = m_paths.value(name.toLower());
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("Resource %1 not found").arg(name);
        return std::nullopt;
    }
    QFile file;
    QString problem;
    if (!openRegularFile(file, path, &problem)) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QStringList> Resources::readLines(const QString& name, QString* error) const
{
    const auto bytes = read(name, error);
    if (!bytes)
        return std::nullopt;
    return splitLines(*bytes);
}

QStringList Resources::splitLines(const QByteArray& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(current);
            current.clear();
            // Skipping the LF of a CR LF pair avoids a false blank line: "a\r\n\r\nb" gives "a",
            // "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current.append(QLatin1Char(c));
        }
    }
    // Thus "a" and "a\n" both give one line, and empty text gives none.
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}
