#pragma once

class MainWindowView;
struct EditorContext;

// The main window's small commands that change the pedal's own settings.
class SettingsCommands
{
public:
    SettingsCommands(EditorContext& context, MainWindowView& view);

    // Shows the new state on the Live label and sends the live message.
    void SendLiveMode(bool on);
    // The Live switch moved (by the user or by the program).
    void swLiveSwitch(bool on) { SendLiveMode(on); }

private:
    EditorContext& m_context;
    MainWindowView& m_view;
};
