#pragma once

#include "core/outcome.h"

#include <QString>

#include <functional>

struct EditorContext;
struct ParameterTables;
class EffectLists;
class MainWindowView;
class ParameterPanelView;
class UsbLink;

// The main window's small commands that change the pedal's own settings or
// the editor's working mode: Live, Store Settings, Assign, preset or bank
// mode, the MIDI channel and Erase Settings.
class SettingsCommands
{
public:
    static inline const QString AssignQuestion = QStringLiteral("Assign parameters?");
    static inline const QString EraseQuestion = QStringLiteral(
        "Are you sure you want to delete all settings?\r\n"
        "This action will delete the current stored algorithm and any other settings like "
        "presets and assignments\r\n"
        "Erase settings is suggested in the following cases:\r\n"
        "- the pedal is unresponsive/freezed after updates\r\n"
        "- unexpected behaviour or bugs which afflicts the pedal functionalities\r\n"
        "- you want to switch to the Brontal pedal");

    SettingsCommands(EditorContext& context, UsbLink& link, ParameterTables& tables,
                     MainWindowView& view, ParameterPanelView& panel, EffectLists& browser);

    // Shows the new state on the Live label and sends the live message.
    void SendLiveMode(bool on);
    // The Live switch moved (by the user or by the program).
    void swLiveSwitch(bool on) { SendLiveMode(on); }
    void btnStoreSettingsOnPedalClick() { storeSettings(); }
    // The running effect's settings into the pedal's memory.
    Outcome storeSettings();
    void btnAssignClick();
    // The panel's assignments to the pedal, without asking.
    Outcome sendAssignments();
    void SetBankMode();
    void SetPresetMode();
    // The mode's marks in the window: Mode menu, "FX Bank" label, Bank I in bank mode.
    void showMode(bool bankMode);
    // The bank (0..2) the pedal reported, chosen for bank uploads.
    void showBank(int bank);
    static constexpr int MidiChannels = 16;

    // The MIDI channel menu: item 0 is "OMNI", items 1..16 the channels.
    void BuildMidiChannelMenu();
    void menuMIDIchannelsClickItem(int channel);
    void ShowMidiChannel();
    void menuEraseSettingsClick() { eraseSettings(); }
    // Erases both settings memories after the question and the backup.
    Outcome eraseSettings();
    // Said in the main window's status bar once each is done.
    static inline const QString AssignedText = QStringLiteral("Assignments sent to the pedal.");
    static inline const QString StoredText = QStringLiteral("Settings stored on the pedal.");
    static inline const QString ErasedText = QStringLiteral("Settings erased.");
    static inline const QString InBootloaderText =
        QStringLiteral("The pedal is in its bootloader for the firmware upgrade: its settings can "
                       "be erased once it runs its application again.");
    // Runs before the settings memories are erased; false stops it (the backup).
    std::function<bool()> beforeErasing;

private:
    // Mode.txt carries the mode to the next start; a failed write is traced.
    void rememberMode(bool bankMode);

    EditorContext& m_context;
    UsbLink& m_link;
    ParameterTables& m_tables;
    MainWindowView& m_view;
    ParameterPanelView& m_panel;
    EffectLists& m_browser;
};
