/*
 * Builds the fixed-size main window in code and stands between the editor's units and its widgets.
 * The constructor makes the controls, menus and timer and connects them to commands that reach
 * their unit only when they run, because the units are made after the window. FormCreate, called
 * once they exist, sets the starting states and fills the lists and menus. After that a control is
 * addressed by a MainControl value, which control() maps to a widget or a menu action, while
 * settleControls and EnableEditorObjects decide from the link and the shared state which controls
 * are usable.
 */
#include "tform_main.h"

#include "busy_indicator.h"
#include "editor_windows.h"
#include "enabled_follower.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "firmware/firmware_versions.h"
#include "library/ui/choice_list.h"
#include "params/ui/switch_button.h"
#include "params/ui/tform_fx_parameters.h"
#include "placement/screen_placement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QUndoStack>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace {

// Sizes are in device-independent pixels, as the window's layout is.
constexpr int StatusBarHeight = 22;

// Sized in pixels, as the fixed geometry is, so that a different screen resolution does not make
// captions outgrow their controls.
QFont arial11()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

// Windows draws push buttons with narrower margins than Qt's styles, so a
// caption that filled its button there is condensed just enough to fit here.
void fitCaption(QPushButton* button)
{
    const QStyle* style = button->style();
    const int room = button->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin) -
                     2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int needed = button->fontMetrics().horizontalAdvance(button->text());
    // Past this test needed is larger than room and room is at least 1, so the division below
    // cannot be by zero and its result stays below 100.
    if (needed <= room || room <= 0)
        return;
    QFont font = button->font();
    // With room for 150 and 180 needed, 100 * 150 / 180 gives a stretch of 83. With 220 needed the
    // result would be 68 and is raised to 75; such a caption is still too wide, but stays
    // readable.
    font.setStretch(std::max(75, 100 * room / needed));
    button->setFont(font);
}

// Names, places and styles a new control and hands it back, so that creation and assignment fit in
// one expression. The geometry is relative to the widget's parent. Push buttons are fitted last,
// because fitCaption measures the width and the font set just before; a button made without Arial
// is fitted in its default font.
template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry, bool arial = true)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    if (arial)
        widget->setFont(arial11());
    if constexpr (std::is_base_of_v<QPushButton, Widget>)
        fitCaption(widget);
    return widget;
}

QAction* addItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The menu and the action that opens it get the same object name, so a search by name has to give
// the type as well.
QMenu* addSubmenu(QMenu* menu, const char* name, const QString& text)
{
    QMenu* submenu = menu->addMenu(text);
    submenu->setObjectName(QLatin1String(name));
    submenu->menuAction()->setObjectName(QLatin1String(name));
    return submenu;
}

} // namespace

// The window hints leave out the maximize button, as the size is fixed. The editor reference is
// only stored: its units do not exist yet. connectCommands comes after the controls, menus and
// timers because it connects to the buttons and menu entries they create.
TformMain::TformMain(EditorContext& context, EditorWindows& editor, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_context(context), m_editor(editor)
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Korvo Editor"));
    // The controls fill 392 pixels and the status bar the 22 below them, 414 in all.
    setFixedSize(400, 392 + StatusBarHeight);
    move(37, 31);

    createControls();
    setUpKeyboardAndScreenReaders();
    createMenus();
    createTimers();
    connectCommands();

    // Long waits (Erase Settings, the read-back after a link) show that the editor is busy.
    (new BusyIndicator(context.guard, this))->setGeometry(9, 366, 140, 14);
    // Ctrl+Shift+P is seen in every control of the window, before the control.
    qApp->installEventFilter(this);
}

// The child widgets are destroyed after this body, by the base class; events they cause then no
// longer pass through the filter.
TformMain::~TformMain()
{
    qApp->removeEventFilter(this);
}

void TformMain::createControls()
{
    lblDeviceName =
        place(new QLabel(PedalLinker::DeviceLabelStart, this), "lblDeviceName", {9, 39, 174, 17});
    lblFirmwareVersion = place(new QLabel(QStringLiteral("Firmware Version: "), this),
                               "lblFirmwareVersion", {9, 44, 174, 20});
    // Shown, it would overlap lblDeviceName, which covers y 39 to 55 while this label starts at
    // 44. The Info menu shows the same version text.
    lblFirmwareVersion->hide();

    lstCategory = place(new ChoiceList(this), "lstCategory", {191, 28, 200, 137}, false);

    // The upload button follows the category list and the status label follows
    // the button: disabling the list disables the button and dims the label.
    auto* uploadGroup = new QWidget(this);
    // The children's coordinates count from this corner: the button at 0, 0 stands at 7, 70 in the
    // window.
    uploadGroup->setGeometry(7, 70, 174, 52);
    btnUpload = place(new QPushButton(QStringLiteral("Upload Selected Effect"), uploadGroup),
                      "btnUpload", {0, 0, 168, 36});
    lblStatus =
        place(new QLabel(QStringLiteral("Status: "), uploadGroup), "lblStatus", {0, 35, 174, 17});
    // Each follower is a child of its leader and is deleted with it, so no pointer is kept.
    // Disabling the group disables the button inside it, as Qt does for children of a disabled
    // parent. The second follower is needed for the case where the button alone is switched off,
    // for instance with no effect selected.
    new EnabledFollower(lstCategory, uploadGroup);
    new EnabledFollower(btnUpload, lblStatus);
    // These show what the pedal's USB bridge and replies say: never as markup.
    for (QLabel* label : {lblDeviceName, lblFirmwareVersion, lblStatus})
        label->setTextFormat(Qt::PlainText);

    btnOpenEffect = place(new QPushButton(QStringLiteral("Get FX Stored on Pedal"), this),
                          "btnOpenEffect", {8, 132, 168, 25});
    btnRequest = place(new QPushButton(QStringLiteral("Request Settings from Pedal"), this),
                       "btnRequest", {8, 165, 169, 25});
    lstEffects = place(new ChoiceList(this), "lstEffects", {191, 173, 200, 211}, false);
    btnAssign =
        place(new QPushButton(QStringLiteral("Assign"), this), "btnAssign", {9, 198, 168, 25});
    btnStoreSettingsOnPedal =
        place(new QPushButton(QStringLiteral("Store Settings On Pedal"), this),
              "btnStoreSettingsOnPedal", {9, 231, 169, 25});

    // Parent of the three radio buttons. Enabling or disabling the label does the same to all of
    // them, and sharing a parent is what makes them exclude each other. The last button ends at 60
    // + 20 = 80, inside the label's height of 84.
    lblBankNum =
        place(new QLabel(QStringLiteral("FX Bank"), this), "lblBankNum", {9, 264, 112, 84});
    lblBankNum->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rdbtnBank1 = place(new QRadioButton(QStringLiteral("Bank I"), lblBankNum), "rdbtnBank1",
                       {0, 16, 112, 20});
    rdbtnBank2 = place(new QRadioButton(QStringLiteral("Bank II"), lblBankNum), "rdbtnBank2",
                       {0, 38, 112, 20});
    rdbtnBank3 = place(new QRadioButton(QStringLiteral("Bank III"), lblBankNum), "rdbtnBank3",
                       {0, 60, 112, 20});

    lblLive = place(new QLabel(QStringLiteral("Live OFF"), this), "lblLive", {128, 269, 72, 40});
    lblLive->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The switch below is a child of this label and stays unusable while the label is disabled.
    // Enabling MainControl::LiveSwitch is therefore not enough on its own; MainControl::LiveLabel
    // has to be enabled too.
    lblLive->setEnabled(false);
    swLive = place(new SwitchButton(lblLive), "swLive", {1, 16, 48, 22}, false);

    btnGetFXInfo = place(new QPushButton(QStringLiteral("?"), this), "btnGetFXInfo",
                         {158, 361, 25, 23}, false);
    btnGetFXInfo->setCursor(Qt::WhatsThisCursor);
    btnGetFXInfo->setEnabled(false);
    btnUploadFile = place(new QPushButton(QStringLiteral("Upload File"), this), "btnUploadFile",
                          {73, 370, 46, 22}, false);
    // Below the controls: what a command has done.
    statusBar = place(new QStatusBar(this), "statusBar", {0, 392, 400, StatusBarHeight}, false);
    statusBar->setSizeGripEnabled(false);
}

void TformMain::createMenus()
{
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    // Kept inside the window even on platforms with a system-wide menu bar: the layout leaves the
    // top 24 pixels to it, and the highest controls start at y 28.
    MenuBar1->setNativeMenuBar(false);
    MenuBar1->setGeometry(0, 0, 400, 24);
    // Six menus in the window's 400 pixels, in every look.
    MenuBar1->setStyleSheet(QStringLiteral("QMenuBar::item { padding: 2px 4px; }"));

    QMenu* file = MenuBar1->addMenu(QStringLiteral("File"));
    menuLoadConfiguration = addItem(file, "menuLoadConfiguration", "Load Configuration");
    menuSaveConfiguration = addItem(file, "menuSaveConfiguration", "Save Configuration");
    menuLoadIR = addItem(file, "menuLoadIR", "Load IR");
    menuPresetLibrary = addItem(file, "menuPresetLibrary", "Preset Library...");
    menuPresetLibrary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Off until EnableEditorObjects(true) runs, which switches these three together with the
    // lists.
    menuLoadConfiguration->setEnabled(false);
    menuSaveConfiguration->setEnabled(false);
    menuLoadIR->setEnabled(false);

    // The panel's edits; the shortcuts work in the panel's window as well.
    menuEdit = MenuBar1->addMenu(QStringLiteral("Edit"));
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    menuUndo = addItem(menuEdit, "menuUndo", "Undo");
    menuRedo = addItem(menuEdit, "menuRedo", "Redo");
    menuEdit->addSeparator();
    menuCompare = addItem(menuEdit, "menuCompare", "Compare: Switch to B");
    menuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    menuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    menuCompare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // By default a shortcut works only while the window that owns the action is active.
    for (QAction* action : {menuUndo, menuRedo, menuCompare})
        action->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* connection = MenuBar1->addMenu(QStringLiteral("Connection"));
    menuScan = addItem(connection, "menuScan", "Scan and Link");
    menuDisconnect = addItem(connection, "menuDisconnect", "Unlink");
    menuDisconnect->setEnabled(false);
    menuLinkAutomatically = addItem(connection, "menuLinkAutomatically", "Link Automatically");
    menuLinkAutomatically->setCheckable(true);

    QMenu* settingsMenu = MenuBar1->addMenu(QStringLiteral("Settings"));
    menuLook = addSubmenu(settingsMenu, "menuLook", "Look");
    menuMIDI = addSubmenu(settingsMenu, "menuMIDI", "MIDI");
    menuMIDIchannel = addSubmenu(menuMIDI, "menuMIDIchannel", "Channel");
    // A submenu is switched through the action that stands for it in its parent menu; control()
    // returns that same action for Midi and Mode.
    menuMIDI->menuAction()->setEnabled(false);
    menuMode = addSubmenu(settingsMenu, "menuMode", "Mode");
    // The two modes are not in an exclusive action group, so a click alone could leave both or
    // neither checked. SettingsCommands::showMode sets both marks after each choice.
    menuModePreset = addItem(menuMode, "menuModePreset", "Preset Mode");
    menuModeBank = addItem(menuMode, "menuModeBank", "FX Bank Mode");
    menuModePreset->setCheckable(true);
    menuModeBank->setCheckable(true);
    menuMode->menuAction()->setEnabled(false);

    QMenu* firmware = MenuBar1->addMenu(QStringLiteral("Firmware Upgrade"));
    menuFirmwareUpgradeMode = addItem(firmware, "menuFirmwareUpgradeMode", "Upgrade Mode");
    menuFirmwareUpgradeMode->setCheckable(true);
    menuStartFirmwareUpgrade =
        addItem(firmware, "menuStartFirmwareUpgrade", "Start Firmware Upgrade");
    menuStartFirmwareUpgrade->setEnabled(false);
    menuStartFirmwareUpgrade->setVisible(false);
    menuEraseSettings = addItem(firmware, "menuEraseSettings", "Erase Settings");

    QMenu* info = MenuBar1->addMenu(QStringLiteral("Info"));
    menuSupport = addItem(info, "menuSupport", "Support");
    menuAppVersion = addItem(info, "menuAppVersion", "Editor Version: ");
    menuFirmwareVersion = addItem(info, "menuFirmwareVersion", "Firmware Version:");
    menuNewAppVersion = addItem(info, "menuNewAppVersion", "New version available:");
    menuSerialNumber = addItem(info, "menuSerialNumber", "");
    menuSerialNumber->setText(PedalLinker::SerialLabelStart);
    menuUpdateNow = addItem(info, "menuUpdateNow", "Update Now");
    menuShowUpdateMsg = addItem(info, "menuShowUpdateMsg", "Show Update Message");
    // These entries only show text, so they are greyed and cannot be chosen.
    menuAppVersion->setEnabled(false);
    menuFirmwareVersion->setEnabled(false);
    menuNewAppVersion->setEnabled(false);
    menuShowUpdateMsg->setCheckable(true);
}

// The timer is made here but not started: FormCreate starts it only when there is an address to
// ask. Its first tick, a second later, stops it again, so it serves as a delay that keeps the
// version check out of the start-up.
void TformMain::createTimers()
{
    TimerCheckWebVersion = new QTimer(this);
    TimerCheckWebVersion->setObjectName(QStringLiteral("TimerCheckWebVersion"));
    TimerCheckWebVersion->setInterval(std::chrono::milliseconds(1000));
    connect(TimerCheckWebVersion, &QTimer::timeout, this,
            &TformMain::checkmostrecentversiononwebsite);
}

void TformMain::connectCommands()
{
    // The units are made after the window: each command finds its unit when it runs.
    EditorWindows& e = m_editor;
    using Button = QPushButton;
    // The editor is captured by reference; it owns this window and so outlives the connections
    // made here.
    connect(btnUpload, &Button::clicked, this, [&e] { e.upload.btnUploadClick(); });
    connect(btnUploadFile, &Button::clicked, this, [&e] { e.upload.btnUploadFileClick(); });
    connect(btnOpenEffect, &Button::clicked, this, [&e] { e.readback.btnOpenEffectClick(); });
    connect(btnRequest, &Button::clicked, this, [this] {
        m_editor.receive.tellNextRefusal(); // the user asks: a refusal is said again
        m_editor.units.timers.doAutomaticRequest();
    });
    connect(btnAssign, &Button::clicked, this, [&e] { e.settings.btnAssignClick(); });
    connect(btnStoreSettingsOnPedal, &Button::clicked, this,
            [&e] { e.settings.btnStoreSettingsOnPedalClick(); });
    connect(btnGetFXInfo, &Button::clicked, this, [&e] { e.formFXInfo.btnGetFXInfoClick(); });
    // The bank a bank upload goes to is the one checked, by the user or the pedal.
    const std::array banks{rdbtnBank1, rdbtnBank2, rdbtnBank3};
    for (int bank = 0; bank < int(banks.size()); ++bank) {
        connect(banks[size_t(bank)], &QRadioButton::toggled, this, [this, bank](bool checked) {
            if (checked)
                m_context.state.bank = bank;
        });
    }
    // Toggled also fires when setLiveSwitch moves the switch, so a change made by the program
    // sends the live message too.
    connect(swLive, &SwitchButton::toggled, this, [&e](bool on) { e.settings.swLiveSwitch(on); });

    connect(menuLoadConfiguration, &QAction::triggered, this,
            [&e] { e.configurations.menuLoadConfigurationClick(); });
    connect(menuSaveConfiguration, &QAction::triggered, this,
            [&e] { e.configurations.menuSaveConfigurationClick(); });
    connect(menuLoadIR, &QAction::triggered, this,
            [&e] { e.formImpulseResponse.menuLoadIRClick(); });
    connect(menuPresetLibrary, &QAction::triggered, this, [&e] { e.formPresetLibrary.open(); });
    connect(menuScan, &QAction::triggered, this, [&e] { e.linker.ScanAndLink(); });
    connect(menuDisconnect, &QAction::triggered, this, [&e] { e.linker.menuDisconnectClick(); });
    // Triggered fires on the user's choice but not on setChecked, so setControlChecked can show
    // the setting without running this command.
    connect(menuLinkAutomatically, &QAction::triggered, this,
            [&e](bool on) { e.devices.setLinkAutomatically(on); });
    connect(menuModePreset, &QAction::triggered, this, [&e] { e.settings.SetPresetMode(); });
    connect(menuModeBank, &QAction::triggered, this, [&e] { e.settings.SetBankMode(); });
    connect(menuFirmwareUpgradeMode, &QAction::triggered, this,
            [&e] { e.formFirmwareUpgrade.menuFirmwareUpgradeModeClick(); });
    connect(menuStartFirmwareUpgrade, &QAction::triggered, this,
            [&e] { e.formFirmwareUpgrade.menuStartFirmwareUpgradeClick(); });
    connect(menuEraseSettings, &QAction::triggered, this,
            [&e] { e.settings.menuEraseSettingsClick(); });
    connect(menuSupport, &QAction::triggered, this, &TformMain::menuSupportClick);
    // Only a reference is taken here. The panel is made after this window, so nothing may be
    // called on it until a command runs.
    TformFXParameters& panel = e.formFXParameters;
    connect(menuUndo, &QAction::triggered, this, [&panel] { panel.undoEdit(); });
    connect(menuRedo, &QAction::triggered, this, [&panel] { panel.redoEdit(); });
    connect(menuCompare, &QAction::triggered, this, [&panel] { panel.switchComparedSides(); });
    // Which side is heard: the entry offers the other one.
    connect(menuEdit, &QMenu::aboutToShow, this, [this, &panel] {
        // Set each time the menu opens: while side A is heard the entry offers B, otherwise A.
        menuCompare->setText(panel.compare.side() == 'A' ? QStringLiteral("Compare: Switch to B")
                                                         : QStringLiteral("Compare: Switch to A"));
    });
    connect(menuUpdateNow, &QAction::triggered, this, [this, &e] {
        if (m_context.web.versionFile.isEmpty())
            m_context.dialogs.showMessage(NoServerForUpdatesText);
        else
            e.formNewVersionMsg.btnLaunchUpdateClick();
    });
    connect(menuShowUpdateMsg, &QAction::triggered, this, &TformMain::menuShowUpdateMsgClick);
}

// Second half of the construction, called by EditorWindows once the units and windows exist and
// are attached. It has to run only once, because it appends the version to a menu caption and adds
// the channel items to a menu. Even switching the controls needs the units: setControlEnabled asks
// the library for the selected effect.
void TformMain::FormCreate()
{
    EditorState& state = m_context.state;
    // The start-up listing opens nothing and shows no link errors.
    state.showUsbErrors = false;
    m_editor.linker.FindPedal();
    m_editor.linker.SetLineSettings(PedalLinker::PARITY_NONE);
    state.firmwareUpgradeMode = false;
    state.effectMatchesPedal = false;
    // Without a pedal these have nothing to act on; settleControls and EnableEditorObjects bring
    // them back.
    for (MainControl c :
         {MainControl::RequestSettings, MainControl::Assign, MainControl::StoreSettings,
          MainControl::UploadSelectedEffect, MainControl::GetFxStored})
        setControlEnabled(c, false);
    setControlVisible(MainControl::UploadFile, false);

    m_editor.browser.create_categories();
    m_currentAppVersion = VersionCheck::currentVersion(QCoreApplication::applicationVersion());
    menuAppVersion->setText(menuAppVersion->text() + QLatin1Char(' ') + m_currentAppVersion);
    // Until a check finds a newer release; a build without a server says why
    // it has none.
    menuUpdateNow->setEnabled(m_context.web.versionFile.isEmpty());
    // With an empty address the timer never starts here, and no request is made.
    if (!m_context.web.versionFile.isEmpty())
        TimerCheckWebVersion->start();
    // The entries name what they would undo and redo.
    QUndoStack& history = m_editor.formFXParameters.history.stack();
    // Sets the state and the caption of both entries from the undo stack. A command with the text
    // "Volume" gives "Undo Volume"; with nothing to undo the entry is greyed and reads just
    // "Undo". The stack is captured by reference and belongs to the panel's history.
    auto followHistory = [this, &history] {
        menuUndo->setEnabled(history.canUndo());
        menuRedo->setEnabled(history.canRedo());
        menuUndo->setText(history.canUndo() ? QStringLiteral("Undo ") + history.undoText()
                                            : QStringLiteral("Undo"));
        menuRedo->setText(history.canRedo() ? QStringLiteral("Redo ") + history.redoText()
                                            : QStringLiteral("Redo"));
    };
    connect(&history, &QUndoStack::indexChanged, this, followHistory);
    connect(&history, &QUndoStack::cleanChanged, this, followHistory);
    // Run once by hand, since the entries need a state before the stack's first signal.
    followHistory();
    LookSettings& looks = m_editor.looks;
    looks.CreateSettingsFolder();
    looks.CreateProductFolder();
    looks.ReadStartupSettings();
    looks.CreateLookMenu();
    looks.ApplySavedLook();
    // Fills the channel submenu that createMenus left empty; ShowMidiChannel needs these items to
    // exist.
    m_editor.settings.BuildMidiChannelMenu();

    state.requiredFirmwareVersion = REQUIRED_FIRMWARE;
}

// Opens the console on Ctrl+Shift+P and returns true when the key was used. The key is passed by
// reference and set to 0 in that case, so a caller can tell from either one. Other keys are left
// unchanged.
bool TformMain::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Alt is not looked at: Ctrl+Alt+Shift+P opens the console as well.
    if (key != Qt::Key_P || !(shift & Qt::ControlModifier) || !(shift & Qt::ShiftModifier))
        return false;
    QWidget& console = m_editor.formPrint;
    // Placed below the main window only when it was hidden; a console that is already open stays
    // where the user moved it and is just brought to the front.
    if (!console.isVisible())
        ScreenPlacement::openBeside(console, frameGeometry(), WindowPlacement::Side::Below);
    console.show();
    console.raise();
    console.activateWindow();
    key = 0;
    return true;
}

// Sees the events of the whole application, so the cheap test of the event type comes first.
// Returning true swallows the key, so that the focused control does not act on it as well.
bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // The application also passes key presses to objects that are not widgets, such as the native
    // window's object, so the type is checked before the cast. The window test leaves out keys
    // typed in the editor's other windows.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        if (FormKeyDown(key, keyEvent->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Switches live mode off on the pedal while the link is still open, then lets the window close.
// The closed signal comes last, after the message has been handed over.
void TformMain::closeEvent(QCloseEvent* event)
{
    // Only a linked pedal is told; after Unlink nothing is sent.
    if (m_editor.link.isOpen())
        m_editor.settings.SendLiveMode(false);
    event->accept();
    emit closed();
}

// Switches the controls that need a linked pedal on or off as a group. Two sets are treated apart:
// Store, Assign and Request need an effect that matches the pedal's, and the upload button stays
// off without a selected effect, because setControlEnabled refuses it. With status true and
// effectMatchesPedal false, the lists come on while Store, Assign and Request go off.
void TformMain::EnableEditorObjects(bool status)
{
    for (MainControl c :
         {MainControl::UploadSelectedEffect, MainControl::LoadConfiguration,
          MainControl::SaveConfiguration, MainControl::LoadIR, MainControl::EffectList,
          MainControl::Midi, MainControl::GetFxStored, MainControl::LiveSwitch,
          MainControl::BankLabel, MainControl::CategoryList, MainControl::Mode})
        setControlEnabled(c, status);
    // These act on the pedal's running effect: not while another one is previewed.
    const bool pedalsEffect = status && m_context.state.effectMatchesPedal;
    for (MainControl c :
         {MainControl::StoreSettings, MainControl::Assign, MainControl::RequestSettings})
        setControlEnabled(c, pedalsEffect);
    // Reaches the panel whether or not it is shown, unlike EnableDisablePanelControls, so a panel
    // opened later already has the right state.
    m_editor.formFXParameters.setAllControlsEnabled(status);
}

// Brings the controls in line with the link and the state flags. It can be called at any moment:
// it does nothing during an exchange, and it leaves the controls alone in the states where another
// unit sets them.
void TformMain::settleControls()
{
    // Inside a wait the exchange holds the controls: its end settles them.
    if (m_context.guard.busy())
        return;
    const EditorState& state = m_context.state;
    const bool linked = m_editor.link.isOpen();
    // Exact opposites, and set before the next test so that they are right in the unlinked and
    // upgrade states as well.
    setControlEnabled(MainControl::ScanAndLink, !linked);
    setControlEnabled(MainControl::Unlink, linked);
    // Unlinked, the end of the link set the controls. In Upgrade Mode and
    // while the pedal's bootloader runs, the upgrade sets its own; a refused
    // firmware keeps them off.
    if (!linked || state.firmwareUpgradeMode || state.pedalInBootloader ||
        state.pedalFirmwareRefused)
        return;
    // UpgradeMode is the one control here that EnableEditorObjects does not touch; the call after
    // this loop sets the other three again.
    for (MainControl c :
         {MainControl::UpgradeMode, MainControl::GetFxStored, MainControl::Midi, MainControl::Mode})
        setControlEnabled(c, true);
    EnableEditorObjects(true);
}

// Acts only when the link itself says that its device is gone, so a call that comes for another
// reason changes nothing.
void TformMain::pedalDisconnected()
{
    if (!m_editor.link.deviceLost())
        return;
    // Done before the linker takes over, so that whatever the linker switches off for the unlinked
    // state has the last word.
    EnableEditorObjects(true); // what an interrupted exchange held back
    m_editor.linker.pedalDisconnected();
}

void TformMain::EnableDisablePanelControls(bool enable)
{
    TformFXParameters& panel = m_editor.formFXParameters;
    if (panel.isVisible())
        panel.EnableDisableControls(enable);
}

void TformMain::WriteDebugLog(const QString& text)
{
    m_context.log.write(text);
}

// Starts the request and returns. EditorWindows has connected the outcome: an answer goes to
// WebRequestCompleted and a failure to a message box.
void TformMain::checkmostrecentversiononwebsite()
{
    TimerCheckWebVersion->stop(); // once per start
    m_editor.versionCheck.start(m_context.web.versionFile, m_context.web.releaseManifest);
}

// Takes the version the server named and updates the Info menu and the notice window. The
// comparison has three outcomes: newer, not newer, or no result at all when the text cannot be
// read as a version.
void TformMain::WebRequestCompleted(const QString& newestVersion)
{
    m_newAppVersion = newestVersion;
    WriteDebugLog(QStringLiteral("currentAppVersion: ") + m_currentAppVersion);
    WriteDebugLog(QStringLiteral("newAppVersion: ") + m_newAppVersion);
    // The whole version counts: 1.8.1 is older than a running 1.8.5.
    const auto newer =
        VersionCheck::isNewer(QCoreApplication::applicationVersion(), m_newAppVersion);
    // No result: the user is told what came back, and the menu entries stay as they were. Past
    // this point the result may be dereferenced.
    if (!newer) {
        m_context.dialogs.showMessage(QStringLiteral("Error: \"%1\" is not a version number")
                                          .arg(VersionCheck::shortLine(m_newAppVersion)));
        return;
    }
    TformNewVersionMsg& notice = m_editor.formNewVersionMsg;
    if (*newer) {
        // Added to the caption, which works because the check runs once per start; a second answer
        // would add a second number.
        menuNewAppVersion->setText(menuNewAppVersion->text() + QLatin1Char(' ') + m_newAppVersion);
        // Filled in even when the user has turned the notice off, since Update Now in the menu
        // works through the same window.
        notice.currentAppVersion = m_currentAppVersion;
        notice.newAppVersion = m_newAppVersion;
        if (m_context.state.showUpdateMessage) {
            // A notice that is already open keeps its place.
            if (!notice.isVisible())
                ScreenPlacement::openOver(notice, frameGeometry());
            notice.show();
        }
        // A package-managed editor is updated by its package manager.
        menuUpdateNow->setEnabled(notice.updatesItself);
    } else {
        // Replaces the whole caption, as there is no number to show after it.
        menuNewAppVersion->setText(QStringLiteral("No update available"));
        menuUpdateNow->setEnabled(false);
    }
}

// Qt has already flipped the mark when this runs, so isChecked gives the new choice: YES or NO is
// written to the file.
void TformMain::menuShowUpdateMsgClick()
{
    // Written only where the file exists; the choice counts from the next start.
    const QString file = m_context.settingsFiles.noticeFile();
    QString error;
    // With no file the second half is not evaluated and nothing is written. A failed write goes to
    // the log alone; the user sees no message.
    if (QFile::exists(file) &&
        !m_context.settingsFiles.write(
            file, menuShowUpdateMsg->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO"),
            &error))
        m_context.log.write(error);
}

void TformMain::menuSupportClick()
{
    if (m_context.web.contactPage.isEmpty())
        m_context.dialogs.showMessage(NoServerForSupportText);
    else
        m_context.dialogs.openUrl(m_context.web.contactPage);
}

// The one table from MainControl values to what stands for them on screen. The common type is
// QObject because some are widgets and others menu actions; callers find out which with
// qobject_cast. A new MainControl value needs a case here, or the functions below silently do
// nothing for it.
QObject* TformMain::control(MainControl which) const
{
    switch (which) {
    case MainControl::ScanAndLink: return menuScan;
    case MainControl::LinkAutomatically: return menuLinkAutomatically;
    case MainControl::Unlink: return menuDisconnect;
    case MainControl::UploadSelectedEffect: return btnUpload;
    case MainControl::RequestSettings: return btnRequest;
    case MainControl::GetFxStored: return btnOpenEffect;
    case MainControl::Assign: return btnAssign;
    case MainControl::StoreSettings: return btnStoreSettingsOnPedal;
    case MainControl::LoadConfiguration: return menuLoadConfiguration;
    case MainControl::SaveConfiguration: return menuSaveConfiguration;
    case MainControl::LoadIR: return menuLoadIR;
    case MainControl::CategoryList: return lstCategory;
    case MainControl::EffectList: return lstEffects;
    case MainControl::Midi: return menuMIDI->menuAction();
    case MainControl::Mode: return menuMode->menuAction();
    case MainControl::PresetMode: return menuModePreset;
    case MainControl::BankMode: return menuModeBank;
    case MainControl::LiveLabel: return lblLive;
    case MainControl::LiveSwitch: return swLive;
    case MainControl::BankLabel: return lblBankNum;
    case MainControl::UpgradeMode: return menuFirmwareUpgradeMode;
    case MainControl::StartFirmwareUpgrade: return menuStartFirmwareUpgrade;
    case MainControl::UploadFile: return btnUploadFile;
    case MainControl::GetFxInfo: return btnGetFXInfo;
    case MainControl::ShowUpdateMessage: return menuShowUpdateMsg;
    }
    // Callers cope with null: qobject_cast gives null for it, so setters do nothing and the
    // queries answer false.
    return nullptr;
}

// Maps to the menus whose items are added at run time. addMenuItem and setMenuItemChecked use the
// result without a test, so each MainMenu value needs a case.
QMenu* TformMain::menu(MainMenu which) const
{
    switch (which) {
    case MainMenu::Look: return menuLook;
    case MainMenu::MidiChannel: return menuMIDIchannel;
    }
    return nullptr;
}

// Enables or disables one control, with one exception for the upload button. The widget's own
// setting is all that changes: inside a disabled parent it stays unusable, but Qt remembers the
// setting and applies it when the parent is enabled. For this reason EnableEditorObjects may set
// the upload button before the category list that its group follows.
void TformMain::setControlEnabled(MainControl which, bool enabled)
{
    // Upload sends the selected effect: with none selected it has nothing to do.
    if (which == MainControl::UploadSelectedEffect && m_editor.library.selectedEffectName.isEmpty())
        enabled = false;
    QObject* c = control(which);
    if (auto* action = qobject_cast<QAction*>(c))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(c))
        widget->setEnabled(enabled);
}

// Gives the effective state, which can differ from the last setControlEnabled call. With lblLive
// disabled, LiveSwitch reads false even after it was set to true.
bool TformMain::isControlEnabled(MainControl which) const
{
    QObject* c = control(which);
    if (auto* action = qobject_cast<QAction*>(c))
        return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(c))
        return widget->isEnabled();
    return false;
}

void TformMain::setControlVisible(MainControl which, bool visible)
{
    QObject* c = control(which);
    if (auto* action = qobject_cast<QAction*>(c))
        action->setVisible(visible);
    else if (auto* widget = qobject_cast<QWidget*>(c))
        widget->setVisible(visible);
}

// Works on menu actions only; a widget is ignored, and the Live switch has setLiveSwitch instead.
// Checking an action this way does not emit triggered, so the command behind the entry does not
// run.
void TformMain::setControlChecked(MainControl which, bool checked)
{
    if (auto* action = qobject_cast<QAction*>(control(which)))
        action->setChecked(checked);
}

// False for a widget as well as for an unchecked action.
bool TformMain::isControlChecked(MainControl which) const
{
    auto* action = qobject_cast<QAction*>(control(which));
    return action && action->isChecked();
}

// Only widgets can take the keyboard focus, so menu actions are ignored.
void TformMain::setControlFocus(MainControl which)
{
    if (auto* widget = qobject_cast<QWidget*>(control(which)))
        widget->setFocus();
}

// Adds an item at the end of a menu and returns its index, the number setMenuItemChecked expects.
// The first item of an empty menu gets 0. An index holds as long as nothing is removed or inserted
// before it.
int TformMain::addMenuItem(MainMenu which, const QString& text, bool checkable,
                           std::function<void()> triggered)
{
    QMenu* m = menu(which);
    QAction* item = m->addAction(text);
    item->setCheckable(checkable);
    // The signal's checked argument is dropped. The callback must not be empty, since calling an
    // empty std::function throws. The item is the connection's context, so the callback goes when
    // the item does.
    connect(item, &QAction::triggered, item, [triggered = std::move(triggered)] { triggered(); });
    return int(m->actions().size()) - 1;
}

// An index outside the menu is ignored, because value() then gives a null pointer.
void TformMain::setMenuItemChecked(MainMenu which, int item, bool checked)
{
    if (QAction* action = menu(which)->actions().value(item))
        action->setChecked(checked);
}

void TformMain::setDeviceName(const QString& text)
{
    lblDeviceName->setText(text);
    // Called after the text is set, so that it works with the new name.
    announce(lblDeviceName);
}

void TformMain::setSerialMenuText(const QString& text)
{
    menuSerialNumber->setText(text);
}

// Sets the hidden label and the entry in the Info menu together, so the two cannot differ.
void TformMain::setFirmwareVersionText(const QString& text)
{
    lblFirmwareVersion->setText(text);
    menuFirmwareVersion->setText(text);
}

void TformMain::setLiveLabelText(const QString& text)
{
    lblLive->setText(text);
}

// A change runs the toggled handler and so sends a live message to the pedal.
void TformMain::setLiveSwitch(bool on)
{
    swLive->setChecked(on);
}

void TformMain::setStatusText(const QString& text)
{
    lblStatus->setText(text);
    announce(lblStatus);
}

// Given no timeout, the message stays until another replaces it or the bar is cleared.
void TformMain::showStatusMessage(const QString& text)
{
    statusBar->showMessage(text);
}

// The bank is used as an index and must be 0, 1 or 2. Checking one button unchecks the other two,
// and the toggled handler from connectCommands stores the bank in the state.
void TformMain::checkBank(int bank)
{
    QRadioButton* buttons[] = {rdbtnBank1, rdbtnBank2, rdbtnBank3};
    buttons[bank]->setChecked(true);
}

// The result is -1 while no button has been checked, as after construction: nothing in
// createControls checks one.
int TformMain::checkedBank() const
{
    const QRadioButton* buttons[] = {rdbtnBank1, rdbtnBank2, rdbtnBank3};
    for (int bank = 0; bank < 3; ++bank) {
        if (buttons[bank]->isChecked())
            return bank;
    }
    return -1;
}

// Includes the title bar and borders, so windows placed below or over this one are lined up with
// what the user sees.
QRect TformMain::windowFrame() const
{
    return frameGeometry();
}

