#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The editor's built-in data: text and binary resources found by name without
// regard to case (the code asks for "effect_list", the data holds EFFECT_LIST).
class Resources
{
public:
    // The compiled-in data; tests may point at a folder of their own.
    explicit Resources(QString root = QStringLiteral(":/data"));

    bool contains(const QString& name) const;
    // The bytes of a resource, or nothing with the reason in `error`.
    std::optional<QByteArray> read(const QString& name, QString* error = nullptr) const;
    // Its lines, split at CR LF, CR or LF; a line end after the last line is optional.
    std::optional<QStringList> readLines(const QString& name, QString* error = nullptr) const;

    static QStringList splitLines(const QByteArray& text);

private:
    QString m_root;
    QHash<QString, QString> m_paths; // lower-case name -> file
};
