/*
 * Carries out the user's rename, trash, import and export commands on preset files, with every
 * question and result going through Dialogs. Each command settles names and refusals first and
 * touches the disk afterwards. A cancelled file choice or a No ends it quietly with an empty path
 * or false, while a failure on disk is shown with its reason. Import alone consults the catalogue,
 * and it writes only into the preset folder. Nothing is remembered between calls, so a caller has
 * to use the returned path or flag to learn what changed.
 */
#include "preset_file_commands.h"

#include "desktop_trash.h"
#include "preset_catalogue.h"

#include "config/configuration_commands.h"
#include "core/dialogs.h"
#include "core/regular_file.h"

#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Both references are kept, so the dialogs and the catalogue must outlive this object.
PresetFileCommands::PresetFileCommands(Dialogs& dialogs, PresetCatalogue& catalogue,
                                       QString presetFolder)
    : m_dialogs(dialogs), m_catalogue(catalogue), m_presetFolder(std::move(presetFolder))
{
}

// An empty result is the sign of refusal, and reason is written only then. " Lead " becomes
// "Lead.txt", while "Lead.TXT" keeps its own ending.
QString PresetFileCommands::fileNameFor(const QString& typed, QString* reason)
{
    const QString name = typed.trimmed();
    // Characters that lead out of the folder or that some desktop's files cannot hold.
    static const QString Forbidden = QStringLiteral("/\\:*?\"<>|");
    if (name.isEmpty()) {
        *reason = QStringLiteral("the name is empty");
        return {};
    }
    for (const QChar c : name) {
        // A control character cannot be displayed, so the message puts the word "control" in its
        // place.
        if (Forbidden.contains(c) || c.category() == QChar::Other_Control) {
            *reason = QStringLiteral("a name cannot hold the character \"%1\"")
                          .arg(c.isPrint() ? QString(c) : QStringLiteral("control"));
            return {};
        }
    }
    // Two dots in a row are refused anywhere, so "a..b" fails as well; a single dot inside, as in
    // "v1.2", passes.
    if (name.contains(QLatin1String("..")) || name.startsWith(QLatin1Char('.'))) {
        *reason = QStringLiteral("a name cannot start with a dot or hold \"..\"");
        return {};
    }
    return name.endsWith(PresetCatalogue::Suffix, Qt::CaseInsensitive)
               ? name
               : name + PresetCatalogue::Suffix;
}

QString PresetFileCommands::rename(const QString& path, const QString& typed)
{
    const QFileInfo from(path);
    QString reason;
    const QString fileName = fileNameFor(typed, &reason);
    const QString refused = QStringLiteral("\"%1\" was not renamed: ").arg(from.fileName());
    if (fileName.isEmpty()) {
        m_dialogs.showMessage(refused + reason + QLatin1Char('.'));
        return {};
    }
    // Typing "Lead" for "Lead.txt" changes nothing; the result is empty as for a refusal, but no
    // message appears.
    if (fileName == from.fileName())
        return {};
    const QString to = from.dir().filePath(fileName);
    // A name differing only in case is the same file where names ignore case.
    const bool sameFile = fileName.compare(from.fileName(), Qt::CaseInsensitive) == 0;
    // Where names ignore case, going from "lead.txt" to "Lead.txt" would find the file itself, so
    // that case skips this test.
    if (!sameFile && QFileInfo::exists(to)) {
        m_dialogs.showMessage(
            refused + QStringLiteral("a file named \"%1\" is already there.").arg(fileName));
        return {};
    }
    QFile file(path);
    // QFile::rename refuses to replace another file, which covers two files that differ only in
    // case, a pair the test above lets through.
    if (!file.rename(to)) {
        m_dialogs.showMessage(refused + file.errorString() + QLatin1Char('.'));
        return {};
    }
    return to;
}

bool PresetFileCommands::moveToTrash(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!m_dialogs.confirmRisky(QStringLiteral("Move \"%1\" to the trash?").arg(name)))
        return false;
    QString error;
    // On failure the file is still at its path and error holds the cause, which the second
    // question quotes before a permanent delete is offered.
    if (moveFileToTrash(path, &error))
        return true;
    if (!m_dialogs.confirmRisky(
            QStringLiteral("\"%1\" could not be moved to the trash (%2). Delete it for good?")
                .arg(name, error)))
        return false;
    QFile file(path);
    if (!file.remove()) {
        m_dialogs.showMessage(QStringLiteral("\"%1\" could not be deleted either (%2).")
                                  .arg(name, file.errorString()));
        return false;
    }
    return true;
}

QString PresetFileCommands::importFile()
{
    const QString chosen = m_dialogs.openFileName(QStringLiteral("Import Preset File"),
                                                  QDir::homePath(), ConfigurationCommands::Filter);
    if (chosen.isEmpty())
        return {};
    // Checked before the preset folder is made, so a refused file leaves nothing on disk.
    const PresetEntry entry = m_catalogue.check(chosen);
    if (entry.isDamaged()) {
        m_dialogs.showMessage(QStringLiteral("\"%1\" was not imported: %2. Nothing was copied.")
                                  .arg(entry.fileName, entry.damage));
        return {};
    }
    QDir().mkpath(m_presetFolder);
    // The original name is kept and only extended: "Lead.cfg" is stored as "Lead.cfg.txt".
    QString fileName = entry.fileName;
    if (!fileName.endsWith(PresetCatalogue::Suffix, Qt::CaseInsensitive))
        fileName += PresetCatalogue::Suffix; // the library lists ".txt" files only
    // Copied from one more regular open, never by a plain copy that would
    // wait on a pipe put in the file's place since the check. A preset of the
    // same name stays: the copy takes a free name beside it.
    QFile source;
    QString error;
    QString target;
    if (openRegularFile(source, chosen, &error)) {
        // The size is bounded whatever the file has become since the check. An empty array can
        // mean an empty file or a failed read, so the error state decides.
        const QByteArray bytes = source.read(ConfigurationCommands::MaxFileSize);
        if (source.error() != QFileDevice::NoError)
            error = source.errorString();
        else
            target = ConfigurationCommands::writeNewFile(m_presetFolder, fileName, bytes, &error);
    }
    // Stays empty whether the open, the read or the write failed, so one test covers all three.
    if (target.isEmpty()) {
        m_dialogs.showMessage(
            QStringLiteral("\"%1\" was not imported: %2.").arg(entry.fileName, error));
        return {};
    }
    // Names the file actually written, which may differ from the chosen one when that name was
    // taken.
    m_dialogs.showMessage(QStringLiteral("Imported as ") + QFileInfo(target).fileName());
    return target;
}

bool PresetFileCommands::exportFile(const QString& path)
{
    const QFileInfo from(path);
    QString chosen = m_dialogs.saveFileName(QStringLiteral("Export Preset File"),
                                            QDir::home().filePath(from.fileName()),
                                            ConfigurationCommands::Filter);
    if (chosen.isEmpty())
        return false;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += PresetCatalogue::Suffix;
    // Choosing the preset itself as the destination ends here, before anything is opened for
    // writing.
    if (QFileInfo(chosen).absoluteFilePath() == from.absoluteFilePath())
        return false; // already there
    QFile source;
    QString error;
    // The source is opened before the writer is set up, so an unreadable preset never gets as far
    // as the destination.
    if (!openRegularFile(source, path, &error)) {
        m_dialogs.showMessage(QStringLiteral("Error exporting file: ") + error);
        return false;
    }
    // The file dialog asked before an existing file is replaced; the copy is
    // written beside it and renamed over it, so a failure leaves it whole.
    WholeFileWriter target(chosen);
    bool written = target.open();
    // Copies in pieces of 64 KiB, so a file of 150 KiB takes three passes of 64, 64 and 22. An
    // empty source skips the loop and is still committed.
    while (written && !source.atEnd()) {
        const QByteArray piece = source.read(64 * 1024);
        written = source.error() == QFileDevice::NoError && target.append(piece);
    }
    // The order matters: after a failed open, read or append, commit is not called and the partial
    // copy does not take the destination's name.
    if (!written || !target.commit()) {
        // Either side may have stopped the copy; the source's error state tells which of the two
        // reasons to show.
        m_dialogs.showMessage(
            QStringLiteral("Error exporting file: ") +
            (source.error() != QFileDevice::NoError ? source.errorString() : target.errorString()));
        return false;
    }
    m_dialogs.showMessage(QStringLiteral("File exported successfully: ") + chosen);
    return true;
}
