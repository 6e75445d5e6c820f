#pragma once

#include "config_file.h"

#include "core/outcome.h"

#include <QString>

#include <functional>
#include <optional>

struct EditorContext;
struct ParameterTables;
class EffectLibrary;
class MainWindowView;
class PedalReadback;
class ParameterPanelView;
class UsbLink;

// "Save Configuration" and "Load Configuration": the settings of the effect
// the pedal holds, in a file of the configuration folder.
class ConfigurationCommands
{
public:
    static inline const QString WrongEffectText = QStringLiteral(
        "Loaded configuration does not match the effect type currently stored on pedal");
    // The file names a catalogue effect the pedal does not run: it is offered
    // to upload that effect first and load the file once the pedal runs it.
    static inline const QString UploadFirstQuestion = QStringLiteral(
        "%1: the file is for %2, the pedal runs %3. Upload %2 to the pedal first, then load "
        "the file?");
    static inline const QString UnknownEffectText =
        QStringLiteral("%1: the file is for effect number %2, which this editor does not know; "
                       "the pedal runs %3.");
    static inline const QString NotLoadedAfterUploadText = QStringLiteral(
        "The configuration %1 was not loaded: the pedal does not run %2 after the upload.");
    static inline const QString WrongVersionText = QStringLiteral(
        "Loaded configuration does not match the effect version currently stored on pedal");
    static inline const QString WrongCountText = QStringLiteral("Number of parameters mismatch");
    static inline const QString NoFreshSettingsText = QStringLiteral(
        "The settings could not be read from the pedal, so no configuration was saved.");
    static inline const QString UnsentAssignmentsQuestion = QStringLiteral(
        "Some assignments chosen in the panel have not been sent to the pedal with Assign. "
        "Send them before saving? (No saves the assignments the pedal holds.)");
    static inline const QString PreviewText = QStringLiteral(
        "The panel shows an effect the pedal does not run. Save and Load Configuration work on "
        "the effect the pedal runs: select it in the list, or use \"Get FX Stored on Pedal\".");
    // What the file choosers of configuration files show.
    static inline const QString Filter = QStringLiteral("Preset files (*.txt)");
    // A configuration is a few hundred short lines; a file far larger is not one.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    ConfigurationCommands(EditorContext& context, UsbLink& link, EffectLibrary& library,
                          ParameterTables& tables, MainWindowView& view, ParameterPanelView& panel,
                          PedalReadback& readback);

    void menuSaveConfigurationClick() { saveConfiguration(); }
    void menuLoadConfigurationClick();
    // Reads the pedal's settings and writes them to `path`, or to a file the
    // user chooses when `path` is empty.
    Outcome saveConfiguration(const QString& path = {});
    // Loads the file at `path` into the panel and the pedal, through the checks
    // and messages of Load Configuration. Pending when the file's effect was
    // uploaded first: the file is loaded once the pedal runs it, and
    // lastLoadOutcome() then says how.
    Outcome loadConfiguration(const QString& path);
    bool loadConfigurationFile(const QString& path) { return loadConfiguration(path) == Outcome::Done; }
    // Whether a file waits for its effect's upload to be read back.
    bool awaitingUpload() const { return m_awaited.has_value(); }
    Outcome lastLoadOutcome() const { return m_lastLoadOutcome; }
    // Runs once a file has passed every check, just before it changes the
    // pedal; false stops the load.
    std::function<bool()> beforeLoading;
    // Writes a configuration text with its byte-order mark, the old file left
    // whole on failure; false with the message in `error`.
    static bool writeConfigurationFile(const QString& path, const QString& text, QString* error);
    // The text of a configuration file without its byte-order mark, lines
    // ended by CR LF; empty, with the message in `error`, when it cannot be read.
    static QString readConfigurationFile(const QString& path, QString* error);
    // Asks for a file name (default `fileName`, which receives the chosen one) and
    // writes the text. False when cancelled or the write failed.
    bool SaveTextWithDialog(const QString& text, QString& fileName);
    // Writes the text to `path` and says so; false (and the user told) when it failed.
    bool saveText(const QString& text, const QString& path);
    // The chosen file's lines, each ended by CR LF; empty when cancelled or unreadable.
    // Sends the panel's assignments to the pedal (wired to SettingsCommands).
    std::function<void()> sendAssignments;
    // Uploads catalogue effect `name` as Upload would, without its question;
    // true when the image went out.
    std::function<bool(const QString& name)> uploadEffect;
    // After each settings read (`read`: it succeeded): a file waiting for its
    // effect's upload is loaded now, or dropped with a word if the pedal does
    // not run that effect.
    void settingsReadAfterUpload(bool read);
    // The chosen file's text (empty when none was read) and, in `path`, its name.
    QString OpenTextWithDialog(QString& path);

    QString configurationFolder() const;
    // `fileName` in `folder` when no file has that name, else the first free
    // "name (2).txt", "name (3).txt", ...
    static QString freePath(const QString& folder, const QString& fileName);
    // `fileName` in `folder` for n = 0, "name (n+1).txt" after that.
    static QString numberedPath(const QString& folder, const QString& fileName, int n);
    // Writes `bytes` as a new file in `folder` under `fileName` or the first
    // free numbered name after it, taken exclusively: a file that another
    // writer made meanwhile is never replaced. The path, or empty with the
    // reason in `error`.
    static QString writeNewFile(const QString& folder, const QString& fileName,
                                const QByteArray& bytes, QString* error);
    // The configuration of what the tables hold: what Save writes, and a backup.
    static Configuration configurationOf(const ParameterTables& tables, std::uint32_t number,
                                         std::uint32_t version);
    // The automatic backups, ordinary configuration files beside the presets.
    QString backupFolder() const;

private:
    Outcome applyConfigurationText(const QString& text, const QString& path);
    // A file for effect `number` while the pedal runs another: says so and
    // offers to upload the file's effect first.
    Outcome offerUploadFirst(const QString& text, const QString& path, std::uint32_t number);
    struct AwaitedLoad
    {
        QString text;
        QString path;
        std::uint32_t effectNumber = 0;
        QString effect;
    };
    std::optional<AwaitedLoad> m_awaited;
    Outcome m_lastLoadOutcome = Outcome::Done;
    // False (and the user told why) while the panel is a preview.
    bool panelShowsThePedalsEffect();
    EditorContext& m_context;
    UsbLink& m_link;
    EffectLibrary& m_library;
    ParameterTables& m_tables;
    MainWindowView& m_view;
    ParameterPanelView& m_panel;
    PedalReadback& m_readback;
};
