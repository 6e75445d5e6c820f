#pragma once

#include "config/configuration_commands.h"
#include "config/pedal_readback.h"
#include "firmware/bootloader.h"
#include "library/effect_browser.h"
#include "library/effect_upload.h"
#include "looks/look_settings.h"
#include "main_window_view.h"
#include "settings_commands.h"
#include "updates/version_check.h"
#include "usb/pedal_linker.h"
#include "usb/receive_path.h"

#include <chrono>
#include <functional>
#include <memory>

#include <QTimer>
#include <QWidget>

struct EditorContext;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class SwitchButton;
class TformFXParameters;

// The editor's home window: effect browser, pedal commands, device and status
// labels, and the timers that drive the link. It holds controls and forwards
// each command to the unit that owns it.
class TformMain : public QWidget, public MainWindowView
{
    Q_OBJECT

public:
    explicit TformMain(EditorContext& context, QWidget* parent = nullptr);
    ~TformMain() override;

    // The hidden debug console, shown with Ctrl+Shift+P.
    void setDebugConsole(QWidget* console) { m_console = console; }
    // The parameter panel, which the effect browser opens and the receive path feeds.
    void setParameterPanel(TformFXParameters* panel);
    TformFXParameters* parameterPanel() const { return m_panel; }
    // The window that loads impulse responses ("Load IR").
    void setImpulseResponseWindow(class TformImpulseResponse* window);
    // The effect information window ("?").
    void setEffectInformation(class TformFXInfo* window);
    // The notice of a newer release.
    void setNewVersionNotice(class TformNewVersionMsg* notice);
    void checkmostrecentversiononwebsite();
    void WebRequestCompleted(const QString& newestVersion);
    void menuShowUpdateMsgClick();
    void menuSupportClick();
    // The firmware upgrade window and the way into the bootloader.
    void setFirmwareUpgradeWindow(class TformFirmwareUpgrade* window);
    // The firmware version on the label and in the Info menu.
    void setFirmwareVersionText(const QString& text);

    void FormCreate();
    // Returns true when the key was taken (it is then set to 0).
    bool FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void WriteDebugLog(const QString& text);
    // Reads the pedal's settings back with applyingSettings set, then offers
    // the configuration commands.
    void doAutomaticRequest();
    void TimerAutoRequestTimer();
    void Link() { linker.Link(); }
    // The device went away under the link.
    void pedalDisconnected();

    // MainWindowView
    void setControlEnabled(MainControl control, bool enabled) override;
    bool isControlEnabled(MainControl control) const override;
    void setControlVisible(MainControl control, bool visible) override;
    QString deviceName() const override;
    void setDeviceName(const QString& text) override;
    QString serialMenuText() const override;
    void setSerialMenuText(const QString& text) override;
    void setLiveLabelText(const QString& text) override;
    void setLiveSwitch(bool on) override;
    void setReceiveTimerRunning(bool running) override;
    void setStatusText(const QString& text) override;
    void checkBank(int bank) override;
    void startAutoRequest() override;
    void EnableEditorObjects(bool status) override;
    void EnableDisablePanelControls(bool enable) override;
    int checkedBank() const override;
    bool liveSwitchOn() const override;

    // Controls, under the names the rest of the editor knows them by.
    QMenuBar* MenuBar1 = nullptr;
    QLabel* lblDeviceName = nullptr;
    QLabel* lblFirmwareVersion = nullptr;
    QListWidget* lstCategory = nullptr;
    QPushButton* btnUpload = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnOpenEffect = nullptr;
    QPushButton* btnRequest = nullptr;
    QListWidget* lstEffects = nullptr;
    QPushButton* btnAssign = nullptr;
    QPushButton* btnStoreSettingsOnPedal = nullptr;
    QLabel* lblBankNum = nullptr;
    QRadioButton* rdbtnBank1 = nullptr;
    QRadioButton* rdbtnBank2 = nullptr;
    QRadioButton* rdbtnBank3 = nullptr;
    QLabel* lblLive = nullptr;
    SwitchButton* swLive = nullptr;
    QPushButton* btnGetFXInfo = nullptr;
    QPushButton* btnUploadFile = nullptr;

    QAction* menuLoadConfiguration = nullptr;
    QAction* menuSaveConfiguration = nullptr;
    QAction* menuLoadIR = nullptr;
    QAction* menuScan = nullptr;
    QAction* menuDisconnect = nullptr;
    QMenu* menuLook = nullptr;
    QMenu* menuMIDI = nullptr;
    QMenu* menuMIDIchannel = nullptr;
    QMenu* menuMode = nullptr;
    QAction* menuModePreset = nullptr;
    QAction* menuModeBank = nullptr;
    QAction* menuFirmwareUpgradeMode = nullptr;
    QAction* menuStartFirmwareUpgrade = nullptr;
    QAction* menuEraseSettings = nullptr;
    QAction* menuSupport = nullptr;
    QAction* menuAppVersion = nullptr;
    QAction* menuFirmwareVersion = nullptr;
    QAction* menuNewAppVersion = nullptr;
    QAction* menuSerialNumber = nullptr;
    QAction* menuUpdateNow = nullptr;
    QAction* menuShowUpdateMsg = nullptr;

    // Ticks every millisecond while the pedal is talking; once the line has
    // been quiet for a while, every 10 ms, so that a linked editor left alone
    // does not keep a core awake. The first block read brings the 1 ms back.
    QTimer Timer_USB_read;
    static constexpr auto ReceiveTickActive = std::chrono::milliseconds(1);
    static constexpr auto ReceiveTickQuiet = std::chrono::milliseconds(10);
    static constexpr auto ReceiveQuietAfter = std::chrono::milliseconds(500);
    QTimer TimerAutoRequest;
    QTimer TimerCheckWebVersion;

    SettingsCommands settings;
    PedalLinker linker;
    ReceivePath receive;
    std::unique_ptr<EffectBrowser> browser; // made once the lists exist
    EffectUpload upload;
    PedalReadback readback;
    ConfigurationCommands configurations;
    BootloaderClient bootloader;
    LookSettings looks;
    VersionCheck versionCheck;
    QString currentAppVersion;
    QString newAppVersion;
    // The settings read of the read-back, run by doAutomaticRequest.
    std::function<void()> RequestSettingsFromPedal;

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createMenus();
    void Timer_USB_readTimer();
    QObject* control(MainControl which) const;

    EditorContext& m_context;
    std::chrono::steady_clock::time_point m_lastReceived{};
    QWidget* m_console = nullptr;
    TformFXParameters* m_panel = nullptr;
    TformNewVersionMsg* m_notice = nullptr;
    bool m_autoRequestDeferred = false;
};
