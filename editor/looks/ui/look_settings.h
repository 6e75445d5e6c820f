#pragma once

#include <QString>

struct EditorContext;
class MainWindowView;
class Resources;
class SettingsCommands;

// The settings the editor keeps between runs (the look, the new-version
// notice, preset or bank mode) and the looks themselves: eight style sheets,
// applied to every window at once.
class LookSettings
{
public:
    static constexpr int MenuLooks = 7; // Style_0..Style_6; Style_7 only through style.txt

    LookSettings(EditorContext& context, const Resources& resources, MainWindowView& mainWindow,
                 SettingsCommands& settings);

    void CreateSettingsFolder();
    void CreateProductFolder();
    void ReadStartupSettings();
    void CreateLookMenu();
    void ApplySavedLook();
    // The look menu's item `position` (look n is item n) was clicked.
    void menuLookClickItem(int position);
    // Applies Style_n; false (nothing changes) when there is no such look.
    bool applyLook(int n);

private:
    // Writes a settings file; a failed write is traced, the old file stays.
    void remember(const QString& file, const QString& word);

    EditorContext& m_context;
    const Resources& m_resources;
    MainWindowView& m_mainWindow;
    SettingsCommands& m_settings;
};
