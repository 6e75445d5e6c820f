/*
 * Maps a documents folder to the paths of the editor's settings files, and reads or writes one
 * such file as UTF-8 text. The product folder lies inside the maker folder, so the style file sits
 * one level above the others. Writing makes the folder first and then hands the bytes to
 * WholeFile; reading goes through openRegularFile, so a missing file or a pipe gives no value
 * instead of an empty text.
 */
#include "settings_files.h"

#include "regular_file.h"

#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

SettingsFiles::SettingsFiles(QString documentsFolder) : m_documents(std::move(documentsFolder))
{
    if (m_documents.isEmpty())
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString SettingsFiles::makerPath() const
{
    return QDir(m_documents).filePath(MakerFolder);
}

QString SettingsFiles::productPath() const
{
    return QDir(makerPath()).filePath(ProductFolder);
}

QString SettingsFiles::modeFile() const
{
    return QDir(productPath()).filePath(ModeFile);
}

QString SettingsFiles::noticeFile() const
{
    return QDir(productPath()).filePath(NoticeFile);
}

QString SettingsFiles::linkAutomaticallyFile() const
{
    return QDir(productPath()).filePath(LinkAutomaticallyFile);
}

QString SettingsFiles::styleFile() const
{
    return QDir(makerPath()).filePath(StyleFile);
}

bool SettingsFiles::write(const QString& path, const QString& word, QString* error) const
{
    QString reason;
    // mkpath also succeeds when the folder exists already. When it fails, the file itself is never
    // touched.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        reason = QStringLiteral("its folder cannot be made");
    else if (WholeFile::write(path, word.toUtf8(), &reason))
        return true;
    if (error)
        *error =
            QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

std::optional<QString> SettingsFiles::read(const QString& path) const
{
    QFile file;
    QString problem;
    if (!openRegularFile(file, path, &problem))
        return std::nullopt;
    // One word or number: more is no settings file of the editor's.
    QByteArray bytes = file.read(MaxSize);
    // A text editor may have saved the file with a UTF-8 byte-order mark. Left in, it would become
    // a character before the word, and a comparison with "BANK" would fail.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

bool SettingsFiles::writeMode(bool bankMode, QString* error) const
{
    return write(modeFile(), bankMode ? QStringLiteral("BANK") : QStringLiteral("PRESET"), error);
}
