#pragma once

#include <QString>

struct EditorContext;
struct ParameterTables;
class EffectLibrary;
class MainWindowView;
class PedalReadback;
class TformFXParameters;

// "Save Configuration" and "Load Configuration": the settings of the effect
// the pedal holds, in a file of the configuration folder.
class ConfigurationCommands
{
public:
    static inline const QString WrongEffectText = QStringLiteral(
        "Loaded configuration does not match the effect type currently stored on pedal");
    static inline const QString WrongVersionText = QStringLiteral(
        "Loaded configuration does not match the effect version currently stored on pedal");
    static inline const QString WrongCountText = QStringLiteral("Number of parameters mismatch");
    static inline const QString NoFreshSettingsText = QStringLiteral(
        "The settings could not be read from the pedal, so no configuration was saved.");
    // A configuration is a few hundred short lines; a file far larger is not one.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    ConfigurationCommands(EditorContext& context, EffectLibrary& library, ParameterTables& tables,
                          MainWindowView& view, TformFXParameters& panel, PedalReadback& readback);

    void menuSaveConfigurationClick();
    void menuLoadConfigurationClick();
    // Asks for a file name (default `fileName`, which receives the chosen one) and
    // writes the text. False when cancelled or the write failed.
    bool SaveTextWithDialog(const QString& text, QString& fileName);
    // The chosen file's lines, each ended by CR LF; empty when cancelled or unreadable.
    QString OpenTextWithDialog();

    QString configurationFolder() const;

private:
    EditorContext& m_context;
    EffectLibrary& m_library;
    ParameterTables& m_tables;
    MainWindowView& m_view;
    TformFXParameters& m_panel;
    PedalReadback& m_readback;
};
