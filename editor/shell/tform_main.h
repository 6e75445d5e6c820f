#pragma once

#include "core/main_window_view.h"

#include <QTimer>
#include <QWidget>

struct EditorContext;
class ChoiceList;
class EditorWindows;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class SwitchButton;

// The editor's home window: effect browser, pedal commands, device and status
// labels. It holds controls and forwards
// each command to the unit of `editor` that owns it; the units reach it only
// through MainWindowView. Tests find its controls by object name, as a user
// finds them by caption.
class TformMain : public QWidget, public MainWindowView
{
    Q_OBJECT

public:
    // `editor` is still being made around the window: nothing of it is used
    // before FormCreate, which it calls once every unit exists.
    TformMain(EditorContext& context, EditorWindows& editor, QWidget* parent = nullptr);
    ~TformMain() override;

    void FormCreate();
    // Returns true when the key was taken (it is then set to 0).
    bool FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void WriteDebugLog(const QString& text);
    // The device went away under the link.
    void pedalDisconnected();
    void checkmostrecentversiononwebsite();
    void WebRequestCompleted(const QString& newestVersion);
    void menuShowUpdateMsgClick();
    void menuSupportClick();

    // What the Info entries that need the maker's server say in a build that names none.
    static inline const QString NoServerForSupportText =
        QStringLiteral("This build names no download server, so it has no support page to open.");
    static inline const QString NoServerForUpdatesText = QStringLiteral(
        "This build names no download server, so it cannot look for or download updates.");

    QString currentAppVersion() const { return m_currentAppVersion; }
    // The newest release the maker's server named; empty until it answered.
    QString newAppVersion() const { return m_newAppVersion; }

    // The two lists the effect browser runs; the wiring hands them to it.
    ChoiceList* categoryList() const { return lstCategory; }
    ChoiceList* effectList() const { return lstEffects; }

    // MainWindowView
    void setControlEnabled(MainControl control, bool enabled) override;
    bool isControlEnabled(MainControl control) const override;
    void setControlVisible(MainControl control, bool visible) override;
    void setControlChecked(MainControl control, bool checked) override;
    bool isControlChecked(MainControl control) const override;
    void setControlFocus(MainControl control) override;
    int addMenuItem(MainMenu menu, const QString& text, bool checkable,
                    std::function<void()> triggered) override;
    void setMenuItemChecked(MainMenu menu, int item, bool checked) override;
    void setDeviceName(const QString& text) override;
    void setSerialMenuText(const QString& text) override;
    void setFirmwareVersionText(const QString& text) override;
    void setLiveLabelText(const QString& text) override;
    void setLiveSwitch(bool on) override;
    void setStatusText(const QString& text) override;
    void showStatusMessage(const QString& text) override;
    void checkBank(int bank) override;
    QRect windowFrame() const override;
    // The bank whose radio button is checked (0..2), or -1.
    int checkedBank() const;
    void EnableEditorObjects(bool status) override;
    void settleControls() override;
    void EnableDisablePanelControls(bool enable) override;


signals:
    // The window was closed: the program ends.
    void closed();
    // The device label or the status changed and screen readers were told.
    void announced(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // Tab order and accessible names (tform_main_accessibility.cpp).
    void setUpKeyboardAndScreenReaders();
    // Tells screen readers that `label` reads differently now.
    void announce(QLabel* label);
    void createMenus();
    void createTimers();
    void connectCommands();
    QObject* control(MainControl which) const;
    QMenu* menu(MainMenu which) const;

    EditorContext& m_context;
    EditorWindows& m_editor;

    // Controls, under the names the rest of the editor knows them by.
    QMenuBar* MenuBar1 = nullptr;
    QLabel* lblDeviceName = nullptr;
    QLabel* lblFirmwareVersion = nullptr;
    ChoiceList* lstCategory = nullptr;
    QPushButton* btnUpload = nullptr;
    QLabel* lblStatus = nullptr;
    QStatusBar* statusBar = nullptr;
    QPushButton* btnOpenEffect = nullptr;
    QPushButton* btnRequest = nullptr;
    ChoiceList* lstEffects = nullptr;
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
    QAction* menuPresetLibrary = nullptr;
    QAction* menuScan = nullptr;
    QAction* menuDisconnect = nullptr;
    QAction* menuLinkAutomatically = nullptr;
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
    QMenu* menuEdit = nullptr;
    QAction* menuUndo = nullptr;
    QAction* menuRedo = nullptr;
    QAction* menuCompare = nullptr;
    QAction* menuAppVersion = nullptr;
    QAction* menuFirmwareVersion = nullptr;
    QAction* menuNewAppVersion = nullptr;
    QAction* menuSerialNumber = nullptr;
    QAction* menuUpdateNow = nullptr;
    QAction* menuShowUpdateMsg = nullptr;

    QTimer* TimerCheckWebVersion = nullptr;

    QString m_currentAppVersion;
    QString m_newAppVersion;
};
