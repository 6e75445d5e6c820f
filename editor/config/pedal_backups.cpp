/*
 * Saves the settings of the effect the pedal runs to a backup file before something overwrites
 * them. backUpBefore wraps backUp and turns its error into a question to the user. backUp finds
 * the effect by number, reads the settings block and decodes it in a private copy of the tables,
 * so the panel and the editor's tables keep their contents.
 */
#include "pedal_backups.h"

#include "backup_files.h"
#include "configuration_commands.h"
#include "pedal_readback.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"
#include "params/parameter_tables.h"
#include "usb/usb_link.h"

#include <QDateTime>
#include <QDir>

PedalBackups::PedalBackups(EditorContext& context, UsbLink& link, const Resources& resources,
                           const ParameterTables& tables, PedalReadback& readback,
                           const ConfigurationCommands& configurations)
    : m_context(context), m_link(link), m_resources(resources), m_tables(tables),
      m_readback(readback), m_configurations(configurations)
{
}

QString PedalBackups::folder() const
{
    return m_configurations.backupFolder();
}

// A backup that had nothing to save returns no error either, so the action goes on without a
// question.
bool PedalBackups::backUpBefore(const QString& action)
{
    const QString error = backUp();
    if (error.isEmpty())
        return true;
    m_context.log.write(QStringLiteral("backup failed: ") + error);
    return m_context.dialogs.confirmRisky(FailedQuestion.arg(action, error));
}

QString PedalBackups::backUp(const QString& into)
{
    const QString folder = into.isEmpty() ? this->folder() : into;
    // These states count as nothing to back up, not as a failure, so no question is raised.
    if (!m_context.state.pedalLinked || !m_link.isOpen() || m_context.state.pedalInBootloader)
        return {};
    // The pedal's effect by its number, read quietly: the list the user sees is not touched.
    if (!m_readback.refreshStaleEffect()) // an upload's notice may still be on its way
        return QStringLiteral("the pedal did not say which effect it runs");
    const auto list = m_resources.readLines(QStringLiteral("effect_list"));
    const auto number = std::uint32_t(m_readback.pedalEffectNumber);
    // The number is the line index in the list: with 40 lines, 1 to 39 are accepted. 0 stands for
    // no effect.
    if (!list || number == 0 || number >= std::uint32_t(list->size()))
        return {};
    const QString effect = EffectLibrary::effectListName((*list)[qsizetype(number)]);
    QString reason;
    const auto descriptor = effectDescriptorWithAddresses(m_resources, effect, &reason);
    if (!descriptor)
        return QStringLiteral("the controls of %1 could not be read: %2").arg(effect, reason);

    // The request is sized by the descriptor of the effect just looked up, not by the editor's
    // tables, which may hold another one.
    const auto block = m_readback.readSettingsBlock(descriptor->numParameters);
    if (!block)
        return QStringLiteral("the pedal did not send its settings");
    // Read as a settings read reads it, into a copy: the editor's own tables
    // stay as they are, and the file is the one Save would write.
    ParameterTables settings = m_tables;
    // The copy must take on the pedal's effect before the block is decoded into it, because
    // m_tables may describe a different effect.
    settings.adoptEffect(effect, *descriptor);
    settings.update_FXParameters(*block);
    settings.receive_assignments_from_device(*block);
    settings.receive_reverse_data_from_device(*block);
    const Configuration c = ConfigurationCommands::configurationOf(
        settings, number, std::uint32_t(m_readback.pedalEffectVersion));

    const BackupFiles files(folder, m_resources);
    QString error;
    const QString path =
        files.write(effect, QDateTime::currentDateTime(), configurationText(c), &error);
    if (path.isEmpty())
        return QStringLiteral("no backup could be written in %1: %2")
            .arg(QDir::toNativeSeparators(folder), error);
    lastBackup = path;
    m_context.log.write(QStringLiteral("backup: ") + path);
    // Old backups go only after the new one is written, so a failed write costs none of them.
    files.prune(Kept, path);
    return {};
}
