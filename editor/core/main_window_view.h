#pragma once

#include <QRect>
#include <QString>

#include <functional>

// The main window's controls that the editor's units switch, by what they do
// for the user rather than by widget.
enum class MainControl {
    ScanAndLink,
    Unlink,
    LinkAutomatically,
    UploadSelectedEffect,
    RequestSettings,
    GetFxStored,
    Assign,
    StoreSettings,
    LoadConfiguration,
    SaveConfiguration,
    LoadIR,
    CategoryList,
    EffectList,
    Midi,
    Mode,
    PresetMode,
    BankMode,
    LiveLabel,
    LiveSwitch,
    BankLabel,
    UpgradeMode,
    StartFirmwareUpgrade,
    UploadFile,
    GetFxInfo,
    ShowUpdateMessage,
};

// The main window's menus whose items the units make at start-up.
enum class MainMenu {
    Look,
    MidiChannel,
};

// What the units (link, settings commands, read-back, ...) may do to the main
// window. TformMain implements it; no unit touches a widget of the main window
// itself, and none knows TformMain.
class MainWindowView
{
public:
    virtual ~MainWindowView() = default;

    virtual void setControlEnabled(MainControl control, bool enabled) = 0;
    virtual bool isControlEnabled(MainControl control) const = 0;
    virtual void setControlVisible(MainControl control, bool visible) = 0;
    // Check items of the menus; setting one by program fires no handler.
    virtual void setControlChecked(MainControl control, bool checked) = 0;
    virtual bool isControlChecked(MainControl control) const = 0;
    virtual void setControlFocus(MainControl control) = 0;

    // Appends an item to a menu and returns its index there; `triggered` runs
    // on each click (after a check item has moved its own mark).
    virtual int addMenuItem(MainMenu menu, const QString& text, bool checkable,
                            std::function<void()> triggered) = 0;
    virtual void setMenuItemChecked(MainMenu menu, int item, bool checked) = 0;

    virtual void setDeviceName(const QString& text) = 0;
    virtual void setSerialMenuText(const QString& text) = 0;
    // The firmware version on its label and in the Info menu.
    virtual void setFirmwareVersionText(const QString& text) = 0;
    virtual void setLiveLabelText(const QString& text) = 0;
    // Moves the Live switch; a change fires its handler as a click would.
    virtual void setLiveSwitch(bool on) = 0;
    virtual void setStatusText(const QString& text) = 0;
    // Says in the window's status bar what a command has done (the status
    // label keeps the upload's status).
    virtual void showStatusMessage(const QString& text) = 0;
    // Checks the radio button of Bank I, II or III (0..2).
    virtual void checkBank(int bank) = 0;
    // Where the window stands on screen with its frame: the other windows
    // open against it.
    virtual QRect windowFrame() const = 0;

    virtual void EnableEditorObjects(bool status) = 0;
    // Puts every control in the state the link and the pedal's effect call
    // for, once nothing waits for the pedal: whatever ended a wait, a probe
    // or a link attempt, no control stays off that the user needs, and none
    // is on that would speak to a pedal that cannot take it.
    virtual void settleControls() = 0;
    // The parameter panel's controls, when the panel is shown.
    virtual void EnableDisablePanelControls(bool enable) = 0;
};
