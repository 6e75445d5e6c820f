/*
 * Saves the running effect's settings to a text file and loads such a file back into the panel and
 * the pedal. Saving reads the pedal first, turns the parameter tables into a Configuration and
 * writes its text. Loading checks the text stage by stage against the effect the readback
 * reported, then fills the tables and sends the values and reverse flags that changed. Both
 * directions refuse to start while the panel shows an effect the pedal does not run. A file made
 * for another effect is handed to offerUploadFirst, and its outcome is kept for lastLoadOutcome().
 */
#include "configuration_commands.h"

#include "config_file.h"
#include "pedal_readback.h"

#include "core/dialogs.h"
#include "usb/usb_link.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/regular_file.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "params/parameter_sender.h"
#include "params/parameter_tables.h"
#include "params/parameter_panel_view.h"
#include "params/value_scale.h"
#include "protocol/hex_text.h"

#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The UTF-8 byte-order mark. writeConfigurationFile puts it before the text, so it is part of the
// file but not of the text that callers pass.
const QByteArray ByteOrderMark = "\xEF\xBB\xBF";
} // namespace

ConfigurationCommands::ConfigurationCommands(EditorContext& context, UsbLink& link,
                                             EffectLibrary& library, ParameterTables& tables,
                                             MainWindowView& view, ParameterPanelView& panel,
                                             PedalReadback& readback)
    : m_context(context), m_link(link), m_library(library), m_tables(tables), m_view(view),
      m_panel(panel), m_readback(readback)
{
}

QString ConfigurationCommands::configurationFolder() const
{
    return QDir(m_context.settingsFiles.productPath()).filePath(QStringLiteral("Preset"));
}

QString ConfigurationCommands::backupFolder() const
{
    return QDir(m_context.settingsFiles.productPath()).filePath(QStringLiteral("Backups"));
}

// The number shown is n + 1, so the first copy is called (2): "Lead.v2.txt" with n = 1 gives
// "Lead.v2 (2).txt". Just the last suffix is split off, and a name without one gets no trailing
// dot.
QString ConfigurationCommands::numberedPath(const QString& folder, const QString& fileName, int n)
{
    const QDir dir(folder);
    if (n == 0)
        return dir.filePath(fileName);
    const QFileInfo name(fileName);
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    return dir.filePath(
        QStringLiteral("%1 (%2)%3").arg(name.completeBaseName()).arg(n + 1).arg(suffix));
}

// The answer holds for the moment of the check, as nothing reserves the name. To create a file,
// use writeNewFile, which picks the name and creates the file in one go.
QString ConfigurationCommands::freePath(const QString& folder, const QString& fileName)
{
    for (int n = 0;; ++n) {
        const QString candidate = numberedPath(folder, fileName, n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString ConfigurationCommands::writeNewFile(const QString& folder, const QString& fileName,
                                            const QByteArray& bytes, QString* error)
{
    // The naming goes in as a function of n, so the next candidate can be asked for when a name
    // turns out to be taken.
    return WholeFile::create([&](int n) { return numberedPath(folder, fileName, n); }, bytes,
                             error);
}

bool ConfigurationCommands::panelShowsThePedalsEffect()
{
    // An effect without parameters is turned away too, since there would be nothing to save or
    // compare.
    if (m_context.state.effectMatchesPedal && m_tables.numParameters() > 0)
        return true;
    m_context.dialogs.showMessage(PreviewText);
    return false;
}

// The pedal is the source of what gets saved: the tables are refilled by the read and then turned
// into text. An empty path asks the user for a file, any other path is written without asking.
Outcome ConfigurationCommands::saveConfiguration(const QString& path)
{
    if (!panelShowsThePedalsEffect())
        return Outcome::Refused;
    // Saving reads the pedal first: a choice not sent yet would fall back unseen.
    if (m_tables.hasUnsentAssignments() && sendAssignments &&
        m_context.dialogs.confirm(UnsentAssignmentsQuestion))
        sendAssignments();
    // The flag is up just for the read and comes down before the result is looked at, so the
    // failure path cannot leave it set.
    m_context.state.applyingSettings = true;
    const bool fresh = m_readback.RequestSettingsFromPedal();
    m_context.state.applyingSettings = false;
    if (!fresh) {
        // A file of stale or missing values would mislead whoever loads it.
        m_context.dialogs.showMessage(NoFreshSettingsText);
        // An open link means the pedal was there but gave no usable settings; a closed one means
        // there was no pedal to ask.
        return m_link.isOpen() ? Outcome::NoAnswer : Outcome::NoPedal;
    }

    // Number and version are taken after the read, because the read may itself have refreshed them
    // when they were stale.
    const Configuration c = configurationOf(m_tables, std::uint32_t(m_readback.pedalEffectNumber),
                                            std::uint32_t(m_readback.pedalEffectVersion));
    // SaveTextWithDialog takes this as the proposed name and overwrites it with the chosen path;
    // the outcome below depends on that.
    QString fileName = path.isEmpty() ? m_library.selectedEffectName : path;
    const bool saved = path.isEmpty() ? SaveTextWithDialog(configurationText(c), fileName)
                                      : saveText(configurationText(c), path);
    m_view.setControlEnabled(MainControl::UploadSelectedEffect, false);
    if (saved)
        return Outcome::Done;
    // An unchanged name means the dialog was cancelled. If the effect is "Delay" and fileName is
    // still "Delay", nothing was chosen; if it has become a full path, the user did choose and the
    // write failed.
    return fileName.isEmpty() || (path.isEmpty() && fileName == m_library.selectedEffectName)
               ? Outcome::Cancelled
               : Outcome::FileError;
}

Configuration ConfigurationCommands::configurationOf(const ParameterTables& t, std::uint32_t number,
                                                     std::uint32_t version)
{
    Configuration c;
    c.effectNumber = number;
    c.effectVersion = version;
    for (int i = 0; i < t.numParameters(); ++i) {
        // The file holds the value shifted up by ValueScale::Shift, and loading undoes this with
        // ValueScale::fromWord. value(i) gives 0 when the list is shorter than the parameter
        // count, whereas the arrays below are indexed directly.
        c.words << (std::uint32_t(t.parameterValues.value(i)) << ValueScale::Shift);
        c.assignments << std::uint8_t(t.parameterAssignments[size_t(i)]);
        // Flags are stored as the characters 1 and 0, which applyConfigurationText compares
        // against when it loads them.
        c.reverse << (t.reverseFlags[size_t(i)] ? QLatin1Char('1') : QLatin1Char('0'));
    }
    for (int j = 0; j < t.numReadbacks(); ++j)
        c.leds << t.readbackAssignments[size_t(j)];
    return c;
}

bool ConfigurationCommands::SaveTextWithDialog(const QString& text, QString& fileName)
{
    // The folder is created first so that the dialog has somewhere to open on a first use.
    QDir().mkpath(configurationFolder());
    QString chosen = m_context.dialogs.saveFileName(
        QStringLiteral("Save Preset File"), QDir(configurationFolder()).filePath(fileName), Filter);
    // fileName must stay untouched here, as saveConfiguration recognises a cancelled dialog by
    // that.
    if (chosen.isEmpty())
        return false;
    // The comparison is case-sensitive: "Lead" becomes "Lead.txt" and "Lead.TXT" becomes
    // "Lead.TXT.txt".
    if (!chosen.endsWith(QLatin1String(".txt")))
        chosen += QLatin1String(".txt");
    // Set before the write, so a failed write is still told apart from a cancelled dialog.
    fileName = chosen;
    return saveText(text, chosen);
}

bool ConfigurationCommands::saveText(const QString& text, const QString& path)
{
    QString error;
    if (!writeConfigurationFile(path, text, &error)) {
        m_context.dialogs.showMessage(error);
        return false;
    }
    m_context.dialogs.showMessage(QStringLiteral("File saved successfully: ") + path);
    return true;
}

bool ConfigurationCommands::writeConfigurationFile(const QString& path, const QString& text,
                                                   QString* error)
{
    // Written beside the old file and renamed over it: a failure leaves it whole.
    QString reason;
    // `error` is touched on failure alone and is dereferenced without a check, so callers must
    // pass a valid pointer.
    if (!WholeFile::write(path, ByteOrderMark + text.toUtf8(), &reason)) {
        *error = QStringLiteral("Error saving file: ") + reason;
        return false;
    }
    return true;
}

QString ConfigurationCommands::OpenTextWithDialog(QString& path)
{
    QDir().mkpath(configurationFolder());
    path = m_context.dialogs.openFileName(QStringLiteral("Open Preset File"), configurationFolder(),
                                          Filter);
    // Cancelling gives an empty text without any message, and menuLoadConfigurationClick then does
    // nothing.
    if (path.isEmpty())
        return {};
    QString error;
    const QString text = readConfigurationFile(path, &error);
    if (!error.isEmpty())
        m_context.dialogs.showMessage(error);
    return text;
}

QString ConfigurationCommands::readConfigurationFile(const QString& path, QString* error)
{
    QFile file;
    QString problem;
    if (!openRegularFile(file, path, &problem)) {
        *error = QStringLiteral("Error loading file: ") + problem;
        return {};
    }
    // The size is checked before anything is read, so a huge file is never pulled into memory. A
    // file of exactly 1048576 bytes still passes.
    if (file.size() > MaxFileSize) {
        *error = QStringLiteral("Error loading file: %1 is %2 bytes long; a configuration file "
                                "has at most %3.")
                     .arg(path)
                     .arg(file.size())
                     .arg(MaxFileSize);
        return {};
    }
    QString text;
    // The lines are joined again with CR LF after each one, the last included, so the parsing code
    // sees one form of line end.
    for (const QString& line : configurationFileLines(file.read(MaxFileSize)))
        text += line + QStringLiteral("\r\n");
    return text;
}

void ConfigurationCommands::menuLoadConfigurationClick()
{
    if (!panelShowsThePedalsEffect())
        return;
    QString path;
    const QString text = OpenTextWithDialog(path);
    if (!text.isEmpty())
        applyConfigurationText(text, path);
}

Outcome ConfigurationCommands::loadConfiguration(const QString& path)
{
    if (!panelShowsThePedalsEffect())
        return Outcome::Refused;
    QString error;
    const QString text = readConfigurationFile(path, &error);
    // An empty text decides, not the error: a file can be readable and still hold no lines, and
    // then the message is made up here.
    if (text.isEmpty()) {
        m_context.dialogs.showMessage(error.isEmpty() ? QStringLiteral("Error loading file: ") +
                                                            path + QStringLiteral(" is empty")
                                                      : error);
        return Outcome::FileError;
    }
    return applyConfigurationText(text, path);
}

// The checks run from cheap to complete: header, effect, version, parameter count, then all
// fields. Nothing in the tables or on the pedal changes until they have passed and beforeLoading
// has agreed.
Outcome ConfigurationCommands::applyConfigurationText(const QString& text, const QString& path)
{
    // The body is a lambda called on the spot, so whichever return is taken also lands in
    // m_lastLoadOutcome. settingsReadAfterUpload ignores the return value and relies on this.
    m_lastLoadOutcome = [&] {
    DebugLog& log = m_context.log;
    Dialogs& dialogs = m_context.dialogs;
    log.write(text);

    ConfigurationError error;
    // Captures `error` by reference, so it reports what the latest parsing step filled in.
    auto refuse = [&] {
        log.write(QStringLiteral("configuration refused at line %1: %2")
                      .arg(error.line)
                      .arg(error.reason));
        dialogs.showMessage(QStringLiteral("This configuration file cannot be loaded: line %1: %2. "
                                           "Nothing was changed.")
                                .arg(error.line)
                                .arg(error.reason));
        return Outcome::FileError;
    };
    const auto header = readConfigurationHeader(text, error);
    if (!header)
        return refuse();
    ParameterTables& t = m_tables;
    log.write(QStringLiteral("FX number from file: ") + header->effectNumber);
    // The header fields are hexadecimal text: "0000001F" is effect 31.
    const std::uint32_t fileEffect = header->effectNumber.toUInt(nullptr, 16);
    // Tested before version and count, which mean nothing when they belong to another effect.
    if (fileEffect != std::uint32_t(m_readback.pedalEffectNumber))
        return offerUploadFirst(text, path, fileEffect);
    log.write(QStringLiteral("FX version from file: ") + header->effectVersion);
    // The versions must be equal; a newer file is refused just as an older one is.
    if (header->effectVersion.toUInt(nullptr, 16) != std::uint32_t(m_readback.pedalEffectVersion)) {
        dialogs.showMessage(WrongVersionText);
        dialogs.showMessage(QStringLiteral("FX version from file: ") + header->effectVersion +
                            QStringLiteral("\r\nFX version on pedal: ") +
                            hexNumber(std::uint32_t(m_readback.pedalEffectVersion), 8));
        return Outcome::Refused;
    }
    log.write(QStringLiteral("Num of Parameters from file: ") + header->parameterCount);
    if (int(header->parameterCount.toUInt(nullptr, 16)) != t.numParameters()) {
        dialogs.showMessage(WrongCountText);
        return Outcome::Refused;
    }
    // Every field is checked before the panel or the pedal sees any of them.
    const auto c = readConfiguration(text, t.numParameters(), t.numReadbacks(), error);
    if (!c)
        return refuse();
    // The last point at which the load can stop with nothing changed, hence the place for a hook
    // such as a backup.
    if (beforeLoading && !beforeLoading())
        return Outcome::Cancelled;

    // The tables take the file; what differs from what the pedal holds is sent.
    log.write(QStringLiteral("parameters data from file:"));
    // A full copy, since the loops below overwrite the tables and still need the old values and
    // reverse flags to find what changed.
    const ParameterTables before = t;
    // The list can be shorter than the parameter count when no settings have been read yet, and
    // the loop assigns by index.
    t.parameterValues.resize(t.numParameters());
    for (int i = 0; i < t.numParameters(); ++i) {
        t.parameterValues[i] = ValueScale::fromWord(c->words[i]);
        log.write(QStringLiteral("%1: ").arg(i) + hexNumber(c->words[i], 8));
    }
    // A second loop, so that all values are in the tables before the first is sent. Words are
    // compared rather than raw values, and buttons are left out. Without earlier settings there is
    // nothing to compare with, so the rest are all sent; that test comes first and keeps the old
    // list from being indexed.
    for (int i = 0; i < t.numParameters(); ++i) {
        const ParameterLine line = parseParameterLine(t.descriptor, i);
        if (line.kind != ParameterLine::Kind::Button &&
            (!before.hasSettings() || t.parameterWord(i, before.parameterValues[i]) !=
                                          t.parameterWord(i, t.parameterValues[i])))
            sendParameterValue(m_link, m_context, t, i, "configuration");
    }

    log.write(QStringLiteral("assignment data from file:"));
    // Assignments go into the tables here and are not sent, unlike values and reverse flags.
    for (int i = 0; i < t.numParameters(); ++i) {
        t.parameterAssignments[size_t(i)] = c->assignments[i];
        log.write(QStringLiteral("%1: ").arg(i) + hexByte(c->assignments[i]));
    }

    log.write(QStringLiteral("reverse data from file:"));
    for (int i = 0; i < t.numParameters(); ++i) {
        // Any other character leaves the flag as it was, so the comparison below finds no change
        // and sends nothing.
        if (c->reverse[i] == QLatin1Char('0') || c->reverse[i] == QLatin1Char('1'))
            t.reverseFlags[size_t(i)] = c->reverse[i] == QLatin1Char('1') ? 1 : 0;
        log.write(QStringLiteral("%1: ").arg(i) + c->reverse[i]);
        if (t.reverseFlags[size_t(i)] != before.reverseFlags[size_t(i)])
            sendReverseFlag(m_link, m_context, t, i);
    }

    if (t.numReadbacks() > 0) {
        log.write(QStringLiteral("LED assignment from file:"));
        for (int j = 0; j < t.numReadbacks(); ++j) {
            t.readbackAssignments[size_t(j)] = c->leds[j];
            log.write(
                QStringLiteral("%1: %2 %3").arg(j).arg(hexNumber(c->leds[j], 2)).arg(c->leds[j]));
        }
    }
    // Comes after all tables are filled, so the panel is drawn once from a complete set.
    m_panel.showTables();
    // Said once the file is applied: a refused file reports only its refusal.
    dialogs.showMessage(QStringLiteral("File loaded successfully: ") + path);
    return Outcome::Done;
    }();
    return m_lastLoadOutcome;
}
