#pragma once

#include <QString>

// The main window's controls that the editor's units switch, by what they do
// for the user rather than by widget.
enum class MainControl {
    ScanAndLink,
    Unlink,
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
    LiveLabel,
    LiveSwitch,
    BankLabel,
    UpgradeMode,
    StartFirmwareUpgrade,
    UploadFile,
    GetFxInfo,
};

// What the units (link, settings commands, ...) may do to the main window.
// TformMain implements it; the units never touch widgets themselves.
class MainWindowView
{
public:
    virtual ~MainWindowView() = default;

    virtual void setControlEnabled(MainControl control, bool enabled) = 0;
    virtual bool isControlEnabled(MainControl control) const = 0;
    virtual void setControlVisible(MainControl control, bool visible) = 0;

    virtual QString deviceName() const = 0;
    virtual void setDeviceName(const QString& text) = 0;
    virtual QString serialMenuText() const = 0;
    virtual void setSerialMenuText(const QString& text) = 0;
    virtual void setLiveLabelText(const QString& text) = 0;
    // Moves the Live switch; a change fires its handler as a click would.
    virtual void setLiveSwitch(bool on) = 0;
    // Starts or stops Timer_USB_read, which drives the receive dispatcher.
    virtual void setReceiveTimerRunning(bool running) = 0;
    virtual void setStatusText(const QString& text) = 0;
    // Checks the radio button of Bank I, II or III (0..2).
    virtual void checkBank(int bank) = 0;
    // The bank whose radio button is checked (0..2), or -1.
    virtual int checkedBank() const = 0;
    virtual bool liveSwitchOn() const = 0;
    // Starts TimerAutoRequest unless it runs already: one settings read follows.
    virtual void startAutoRequest() = 0;
    virtual void EnableEditorObjects(bool status) = 0;
    // The parameter panel's controls, when the panel is shown.
    virtual void EnableDisablePanelControls(bool enable) = 0;
};
