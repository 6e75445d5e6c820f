#pragma once

class QAction;
struct EditorContext;
class TformMain;

// The settings the editor keeps between runs (the look, the new-version
// notice, preset or bank mode) and the looks themselves: eight style sheets,
// applied to every window at once.
class LookSettings
{
public:
    static constexpr int MenuLooks = 7; // Style_0..Style_6; Style_7 only through style.txt

    LookSettings(EditorContext& context, TformMain& window);

    void CreateSettingsFolder();
    void CreateProductFolder();
    void ReadStartupSettings();
    void CreateLookMenu();
    void ApplySavedLook();
    void menuLookClickItem(QAction* item);
    // Applies Style_n; false (nothing changes) when there is no such look.
    bool applyLook(int n);

private:
    EditorContext& m_context;
    TformMain& m_window;
};
