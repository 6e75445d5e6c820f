/*
 * Names, writes, recognises and prunes the automatic backups. write() builds a name from effect
 * and time and puts the byte-order mark before the text; isOwnBackup() retraces those steps to
 * decide whether a file came from here, and prune() deletes only what passes that test. The name
 * pattern, time format, mark and configuration format must therefore change together, or older
 * backups are no longer recognised and never pruned.
 */
#include "backup_files.h"

#include "config_file.h"
#include "configuration_commands.h"

#include "core/regular_file.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
// The first capture is the effect's file name, which isOwnBackup() compares. It is greedy, so in a
// name with two time stamps the last one counts as the time.
const QRegularExpression BackupName(
    QStringLiteral("^(.+) (\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2})( \\(\\d+\\))?\\.txt$"));
const QByteArray ByteOrderMark = "\xEF\xBB\xBF";
const QString Suffix = QStringLiteral(".txt");

// An effect's name as a file name holds it: never a path, should a name ever
// hold a separator.
QString fileNameOf(QString effect)
{
    // "A/B" becomes "A-B". The change can't be undone, so names are compared after it, never
    // before.
    return effect.replace(QLatin1Char('/'), QLatin1Char('-'))
        .replace(QLatin1Char('\\'), QLatin1Char('-'));
}

} // namespace

BackupFiles::BackupFiles(QString folder, const Resources& resources)
    : m_folder(std::move(folder)), m_resources(resources)
{
}

bool BackupFiles::isBackupName(const QString& fileName)
{
    return BackupName.match(fileName).hasMatch();
}

QString BackupFiles::write(const QString& effect, const QDateTime& time, const QString& text,
                           QString* error) const
{
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("the folder %1 could not be made").arg(m_folder);
        return {};
    }
    const QString name = fileNameOf(effect) + QLatin1Char(' ') + time.toString(TimeFormat) + Suffix;
    return ConfigurationCommands::writeNewFile(m_folder, name, ByteOrderMark + text.toUtf8(),
                                               error);
}

// The checks run from cheap to costly, and any doubt answers false, which makes prune() keep the
// file.
bool BackupFiles::isOwnBackup(const QString& path) const
{
    const QRegularExpressionMatch name = BackupName.match(QFileInfo(path).fileName());
    if (!name.hasMatch())
        return false;
    QFile file;
    QString problem;
    // The size is checked before the read, so a huge file under a backup's name is not loaded.
    if (!openRegularFile(file, path, &problem) || file.size() > ConfigurationCommands::MaxFileSize)
        return false;
    const QByteArray bytes = file.read(ConfigurationCommands::MaxFileSize);
    if (!bytes.startsWith(ByteOrderMark))
        return false;
    const QString text = QString::fromUtf8(bytes.mid(ByteOrderMark.size()));

    ConfigurationError fault;
    const auto header = readConfigurationHeader(text, fault);
    const auto catalogue = m_resources.readLines(QStringLiteral("effect_list"));
    if (!header || !catalogue)
        return false;
    const std::uint32_t number = header->effectNumber.toUInt(nullptr, 16);
    // The number is an index into the catalogue's lines: "0012" is 18 and needs at least 19 lines.
    // Number 0 is refused.
    if (number == 0 || number >= std::uint32_t(catalogue->size()))
        return false;
    const QString effect = EffectLibrary::effectListName((*catalogue)[qsizetype(number)]);
    if (fileNameOf(effect) != name.captured(1))
        return false;
    QString reason;
    const auto descriptor = effectDescriptor(m_resources, effect, &reason);
    if (!descriptor)
        return false;
    // The counts come from the descriptor, not from the file. A count line that disagrees still
    // parses, but the comparison below then fails, because the text is rebuilt from the words
    // read.
    const auto configuration =
        readConfiguration(text, descriptor->numParameters, descriptor->numReadbacks, fault);
    // Exactly what the editor writes: no line more, no other line ends.
    return configuration && configurationText(*configuration) == text;
}

void BackupFiles::prune(int kept, const QString& newest) const
{
    struct Backup
    {
        QDateTime modified;
        QString path;
    };
    QList<Backup> others;
    const QString keep = QFileInfo(newest).absoluteFilePath();
    const QDir dir(m_folder);
    // Hidden files are listed too, so they count towards the limit like the others.
    for (const QFileInfo& file :
         dir.entryInfoList({QLatin1Char('*') + Suffix}, QDir::Files | QDir::Hidden)) {
        if (file.absoluteFilePath() != keep && isOwnBackup(file.filePath()))
            others.append({file.lastModified(), file.absoluteFilePath()});
    }
    // `newest` is not in the list but takes one of the places: with `kept` 5 and 7 others, 7 - 4 =
    // 3 go, leaving 4 and the newest.
    const qsizetype surplus = others.size() - (kept - 1);
    if (surplus <= 0)
        return;
    // Files with equal times are ordered by path, so which of them goes does not depend on the
    // listing order.
    std::sort(others.begin(), others.end(), [](const Backup& a, const Backup& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    for (qsizetype i = 0; i < surplus; ++i)
        QFile::remove(others[i].path);
}
