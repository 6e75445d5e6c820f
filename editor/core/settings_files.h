#pragma once

#include <QString>

#include <optional>

// The editor's small settings files under the user's documents folder: one
// word or number each, UTF-8 without byte-order mark or line end. Every write
// replaces the whole file through a temporary file, so a failed write leaves
// the old one whole.
class SettingsFiles
{
public:
    static inline const QString MakerFolder = QStringLiteral("Tavrix");
    static inline const QString ProductFolder = QStringLiteral("Korvo");
    // In the product folder: preset or bank mode, and whether to show the
    // notice of a newer release at start-up. In the maker folder: the look.
    static inline const QString ModeFile = QStringLiteral("Mode.txt");
    static inline const QString NoticeFile = QStringLiteral("ShowMessageVersionAtStartup.txt");
    static inline const QString StyleFile = QStringLiteral("style.txt");
    // In the product folder: YES when a pedal plugged in is linked at once.
    static inline const QString LinkAutomaticallyFile = QStringLiteral("LinkAutomatically.txt");

    // The documents folder from Qt's standard paths, or the one given (tests).
    explicit SettingsFiles(QString documentsFolder = {});

    QString makerPath() const;
    QString productPath() const;
    QString modeFile() const;
    QString noticeFile() const;
    QString styleFile() const;
    QString linkAutomaticallyFile() const;

    // What read() takes of a file at most.
    static constexpr qint64 MaxSize = 4096;

    // False when the file could not be written, the old one left whole; `error`
    // then says which file and why.
    bool write(const QString& path, const QString& word, QString* error = nullptr) const;
    // The file's text; nothing when it is missing or no regular file.
    std::optional<QString> read(const QString& path) const;

    // The mode file: "PRESET" or "BANK".
    bool writeMode(bool bankMode, QString* error = nullptr) const;

private:
    QString m_documents;
};
