#include "settings_files.h"

#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

bool SettingsFiles::write(const QString& path, const QString& word) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(word.toUtf8());
    return file.commit();
}

std::optional<QString> SettingsFiles::read(const QString& path) const
{
    QFile file;
    QString problem;
    if (!openRegularFile(file, path, &problem))
        return std::nullopt;
    // One word or number: more is no settings file of the editor's.
    QByteArray bytes = file.read(MaxSize);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

bool SettingsFiles::writeMode(bool bankMode) const
{
    return write(modeFile(), bankMode ? QStringLiteral("BANK") : QStringLiteral("PRESET"));
}
