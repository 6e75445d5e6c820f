/*
 * Builds the parameter panel's rows from an effect's descriptor, fills them from the shared
 * parameter tables and takes them down on close. open() reads the descriptor, closes the previous
 * panel and sizes the window; show() then leads through showEvent() to OnShow(), which creates the
 * controls, shows the tables and starts edit tracking. Parameters are numbered pots first, then
 * switches and buttons, then multi-switches, and that one index picks the row, the slot in the
 * control arrays and the table entry. The handlers that send parameter values check
 * handlersHeldBack() first, so filling the controls or previewing an effect sends none.
 */
#include "tform_fx_parameters.h"

#include "params/parameter_tables.h"
#include "pot_value_tip.h"
#include "switch_button.h"

#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/plain_text.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "placement/screen_placement.h"
#include "usb/usb_link.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Row 0 stands at y 10 and row 3 at 3 * 25 + 10 = 85. open() works out the panel's height from the
// same two constants.
constexpr int rowY(int row)
{
    return row * TformFXParameters::rowHeight + TformFXParameters::rowTop;
}
const QString BypassHint = QStringLiteral(
    "FS = footswitch short press - FL = footswitch long press - RMT = remote switch");
const QString ReverseHint = QStringLiteral("Toggle the Reverse function for the current parameter");
} // namespace

// Makes just the empty window; the controls come with OnShow(). CustomizeWindowHint turns off the
// default title bar buttons, so the panel has those listed here and no maximize button.
TformFXParameters::TformFXParameters(EditorContext& context, UsbLink& link, EffectLibrary& library,
                                     ParameterTables& tables, MainWindowView& mainWindow,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_context(context), m_link(link), m_library(library), m_tables(tables),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("formFXParameters"));
    setWindowTitle(QStringLiteral("FX Parameters"));
    // The rows stand at fixed places; on a screen lower than the panel they scroll.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls, and the focused one scrolls into view.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent because setWidget() hands it to the scroll area, which then owns
    // it.
    m_rows = new QWidget;
    m_scroll->setWidget(m_rows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    resize(372, 480);
}

TformFXParameters::~TformFXParameters() = default;

bool TformFXParameters::open(const QRect& mainWindowFrame, const QString& caption)
{
    // The descriptor is read before the window shows, so that an effect whose
    // controls cannot be shown never opens an empty panel.
    auto descriptor = readControlDescriptor(m_library, m_context.log, m_context.dialogs);
    // The && matters: *descriptor may be read only when the first step returned one.
    const bool readable = descriptor && readParameterAddresses(m_library, m_context.log,
                                                               m_context.dialogs, *descriptor);
    // The previous effect's panel closes either way: its controls would send
    // that effect's addresses to a pedal that no longer runs it.
    if (isVisible())
        close();
    if (!readable)
        return false;
    // Set after close(), since OnClose() clears shownEffect, and before show(), since OnShow()
    // builds from the descriptor and compares this name with the pedal's effect.
    shownEffect = m_library.selectedEffectName;
    m_descriptor = *descriptor;
    setWindowTitle(caption);
    // Two rows more than the controls fill: with 10 parameters and 2 read-backs the last used row
    // is 13, and the height is 16 * 25 + 10 = 410.
    const int rowsHeight =
        (m_descriptor.numParameters + m_descriptor.numReadbacks + 4) * rowHeight + rowTop;
    m_rows->setFixedSize(Width, rowsHeight);
    m_scroll->verticalScrollBar()->setValue(0); // a new panel starts at its first row
    // As tall as its rows where the screen has room; else shortened to the
    // screen, and wider by the scroll bar its rows then need.
    setMinimumSize(Width, std::min(rowsHeight, MinimumHeight));
    // The width may grow by the scroll bar, but the height never passes the rows, so no empty
    // space can open below them.
    setMaximumSize(Width + m_scroll->verticalScrollBar()->sizeHint().width(), rowsHeight);
    resize(Width, rowsHeight);
    ScreenPlacement::openBeside(*this, mainWindowFrame, WindowPlacement::Side::Right);
    if (height() < rowsHeight) {
        resize(maximumWidth(), height());
        // Placed a second time because the first placement was made for the narrower window.
        ScreenPlacement::openBeside(*this, mainWindowFrame, WindowPlacement::Side::Right);
    }
    // Qt delivers the show event within this call, so the controls exist when open() returns.
    show();
    return true;
}

// A window can get further show events while it is open, for example when restored after being
// minimized. m_built keeps those from building a second set of controls over the first.
void TformFXParameters::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_built)
        OnShow();
}

void TformFXParameters::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->accept();
}

// Reads the name back from the row's label, so it is empty until the pot, switch or multi-switch
// of that index has been created.
QString TformFXParameters::parameterName(int index) const
{
    const QLabel* name = nameLabels[size_t(index)];
    return name ? name->text() : QString();
}

QLabel* TformFXParameters::label(int row, int x, int width, const QString& text)
{
    auto* l = new QLabel(text, m_rows);
    l->setTextFormat(Qt::PlainText); // names come from the effect's descriptor
    l->setGeometry(x, rowY(row), width, 20);
    // A child added to a parent that is already visible stays hidden until it is shown, and the
    // rows are built while the window is showing. The other controls call show() for the same
    // reason.
    l->show();
    l->lower(); // under the controls it overlaps: a click meant for them reaches them
    return l;
}

// The order counts. The assignment and reverse boxes take their accessible names from the name
// labels, so the three kinds of parameter control come first, and the isButton flags are cleared
// before createSwitches() sets them again.
void TformFXParameters::OnShow()
{
    // Set before anything is built: showsPedalEffect() is false without it, and showTables() below
    // would then leave even the pedal's own effect blank.
    m_built = true;
    createPots();
    isButton.fill(0);
    createSwitches();
    createMultiSwitches();
    createAssignBoxes();
    createSeparatorLine();
    createBypassAndPresetBoxes();
    createReadbackBoxes();
    createReverseCheckBoxes();
    setTabOrderInReadingOrder();

    // An effect the pedal does not run is shown as a preview only; the
    // pedal's own effect shows what is known of its settings.
    EnableDisableControls(false);
    // Returns early for a preview or while no settings are known, which leaves the controls
    // disabled as the line above set them.
    showTables();
    trackEdits();
}

// The check for an empty name keeps two empty names from counting as a match.
bool TformFXParameters::showsPedalEffect() const
{
    return m_built && !shownEffect.isEmpty() && shownEffect == m_tables.effect;
}

// While show() runs, handlersHeldBack() is true. The former flag is put back rather than cleared,
// so a nested call does not release the handlers before the outer one is done.
template <typename Show> void TformFXParameters::showQuietly(Show show)
{
    const bool wasShowing = std::exchange(m_showingTables, true);
    show();
    m_showingTables = wasShowing;
}

void TformFXParameters::showTables()
{
    if (!showsPedalEffect() || !m_tables.hasSettings())
        return;
    // The switch handler returns early while held back and so does not update the state text;
    // setItems() calls showSwitchState() itself for that reason.
    showQuietly([this] {
        setItems();
        setParameterAssignments();
        setReverseParameters();
        setReadbackLEDs();
        auto selectFunction = [](QComboBox* box, std::uint8_t code) {
            // Codes 8 to 10 become items 0 to 2, so code 9 selects item 1, "FL". Any other code
            // selects item 3, "--".
            const bool known = code >= SwitchAssignBase && code < SwitchAssignBase + SwitchAssignNone;
            box->setCurrentIndex(known ? code - SwitchAssignBase : SwitchAssignNone);
        };
        selectFunction(bypassAssignBox, m_tables.bypassAssignment);
        selectFunction(presetAssignBox, m_tables.presetAssignment);
    });
    // Must follow the filling above: it reads the selected assignments to decide which reverse
    // boxes to enable.
    setAllControlsEnabled(m_context.state.pedalLinked && m_link.isOpen());
    // In bank mode the pedal's two functions are FS and FL whatever it reported.
    DisableBypassAndPresetAssignInBankMode();
    if (m_context.state.pedalLinked && m_link.isOpen() && !m_context.state.firmwareUpgradeMode) {
        m_mainWindow.setControlEnabled(MainControl::RequestSettings, true);
        m_mainWindow.setControlEnabled(MainControl::Assign, true);
        m_mainWindow.setControlEnabled(MainControl::StoreSettings, true);
    }
}

// Gives the undo history each control that has a value of its own, with the name of its row. Push
// buttons are left out: their on/off state is in the tables, not in the widget.
void TformFXParameters::trackEdits()
{
    history.clear();
    compare.clear();
    const ControlDescriptor& d = m_descriptor;
    // Runs over all slots, not just the descriptor's parameters; a slot without a control holds
    // null and is skipped.
    for (size_t i = 0; i < ParameterSlots; ++i) {
        const QString name = nameLabels[i] ? nameLabels[i]->text() : QString();
        if (potBars[i])
            history.track(potBars[i], name);
        if (switchControls[i])
            history.track(switchControls[i], name);
        if (multiSwitchBoxes[i])
            history.track(multiSwitchBoxes[i], name);
        if (assignBoxes[i])
            history.track(assignBoxes[i], name + QStringLiteral(" assignment"));
        if (reverseCheckBoxes[i])
            history.track(reverseCheckBoxes[i], name + QStringLiteral(" reverse"));
    }
    for (int k = 0; k < d.numReadbacks; ++k) {
        if (QComboBox* box = readbackBoxes[size_t(k)])
            history.track(box, readbackLabels[size_t(k)]->text() + QStringLiteral(" LED"));
    }
    if (bypassAssignBox)
        history.track(bypassAssignBox, bypassAssignLabel->text());
    if (presetAssignBox)
        history.track(presetAssignBox, presetAssignLabel->text());
}

bool TformFXParameters::editsReachThePedal() const
{
    // Not in the middle of an exchange (an upload, a read): nothing may cut
    // into it. Not in Upgrade Mode: the bootloader takes no parameter.
    const EditorState& state = m_context.state;
    return showsPedalEffect() && state.pedalLinked && m_link.isOpen() && !handlersHeldBack() &&
           !m_context.guard.busy() && !state.firmwareUpgradeMode && !state.pedalInBootloader;
}

// False means that nothing was undone, either because an edit would not reach the pedal now or
// because the stack is empty.
bool TformFXParameters::undoEdit()
{
    if (!editsReachThePedal() || !history.stack().canUndo())
        return false;
    history.stack().undo();
    return true;
}

bool TformFXParameters::redoEdit()
{
    if (!editsReachThePedal() || !history.stack().canRedo())
        return false;
    history.stack().redo();
    return true;
}

// Unlike undo and redo, this clears the history afterwards, so no edit made before the switch can
// be undone after it.
bool TformFXParameters::switchComparedSides()
{
    if (!editsReachThePedal())
        return false;
    compare.switchSides();
    // An edit of one side undone on the other would mix the two.
    history.clear();
    return true;
}

void TformFXParameters::createPots()
{
    const ControlDescriptor& d = m_descriptor;
    // Pots take the first indexes. With 4 pots, 2 switches and 7 parameters, the pots are 0 to 3,
    // the switches 4 and 5, and the one multi-switch is 6.
    for (int i = 0; i < d.numPots; ++i) {
        auto* bar = new QSlider(Qt::Horizontal, m_rows);
        bar->setRange(0, 1023);
        bar->setPageStep(PotPageStep);
        bar->setAccessibleName(d.parameterLines[size_t(i)]);
        // Not kept in a variable: the tip makes the slider its parent and is deleted with it.
        new PotValueTip(bar);
        bar->setGeometry(160, rowY(i), 100, 20);
        bar->show();
        // The extra test for applyingPedalChange belongs to pots alone. Without it, a pot turned
        // on the pedal would send its own value straight back.
        connect(bar, &QSlider::valueChanged, this, [this, i] {
            if (!handlersHeldBack() && !m_tables.applyingPedalChange)
                sendPot(i);
        });
        potBars[size_t(i)] = bar;
        nameLabels[size_t(i)] = label(i, 10, 150, d.parameterLines[size_t(i)]);
        nameLabels[size_t(i)]->setToolTip(plainToolTip(d.parameterLines[size_t(i)]));
    }
}

void TformFXParameters::createSwitches()
{
    const ControlDescriptor& d = m_descriptor;
    for (int i = d.numPots; i < d.numPots + d.numSwitches; ++i) {
        const ParameterLine line = parseParameterLine(d, i);
        // Buttons share the index range of the switches. Their slot in switchControls stays null,
        // so setItems() and trackEdits() pass over them.
        if (line.kind == ParameterLine::Kind::Button) {
            createButton(i, line.name);
            continue;
        }
        auto* sw = new SwitchButton(m_rows);
        sw->setAccessibleName(line.name);
        sw->setStateTexts(line.offText, line.onText);
        sw->setGeometry(190, rowY(i), 40, 20);
        sw->show();
        connect(sw, &SwitchButton::toggled, this, [this, i] {
            if (handlersHeldBack())
                return;
            sendSwitch(i);
            // Held-back changes do not get this far, so code that sets a switch quietly has to
            // call showSwitchState() itself.
            showSwitchState(i);
        });
        switchControls[size_t(i)] = sw;
        nameLabels[size_t(i)] = label(i, 10, 150, line.name);
        switchOffTexts[size_t(i)] = line.offText;
        switchOnTexts[size_t(i)] = line.onText;
        m_context.log.write(line.offText);
        m_context.log.write(line.onText);
        // Starts with the "off" text to match a new switch, which is unchecked. The label spans x
        // 120 to 220 and so runs beneath the switch at 190.
        stateLabels[size_t(i)] = label(i, 120, 100, line.offText);
    }
}

void TformFXParameters::createButton(int index, const QString& name)
{
    auto* button = new QPushButton(name, m_rows);
    button->setAccessibleName(name);
    // A click leaves no focus on it; Tab still reaches it, and Space presses it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setGeometry(190, rowY(index), 50, 20);
    button->show();
    // The button itself is not checkable. sendButton() flips the state kept in the tables, so
    // rebuilding the panel here does not reset it.
    connect(button, &QPushButton::clicked, this, [this, index] {
        if (!handlersHeldBack())
            sendButton(index);
    });
    buttonControls[size_t(index)] = button;
    nameLabels[size_t(index)] = label(index, 10, 150, name);
    stateLabels[size_t(index)] = label(index, 120, 100, QString());
    isButton[size_t(index)] = 1;
}

void TformFXParameters::createMultiSwitches()
{
    const ControlDescriptor& d = m_descriptor;
    for (int i = d.numPots + d.numSwitches; i < d.numParameters; ++i) {
        const ParameterLine line = parseParameterLine(d, i);
        auto* box = new QComboBox(m_rows);
        box->setAccessibleName(line.name);
        box->setGeometry(160, rowY(i), 100, 20);
        // Logs what follows the name in the descriptor line, then each position on its own.
        m_context.log.write(d.parameterLines[size_t(i)].mid(line.name.size()));
        for (const QString& position : line.positions) {
            m_context.log.write(position);
            box->addItem(position);
        }
        // Adding the first item to an empty box selects it. Going back to -1 shows that no
        // position is known yet, and doing so before connect() keeps it from reaching the handler.
        box->setCurrentIndex(-1);
        box->show();
        connect(box, &QComboBox::currentIndexChanged, this, [this, i] {
            if (!handlersHeldBack())
                sendMultiSwitch(i);
        });
        multiSwitchBoxes[size_t(i)] = box;
        // The count is needed in both directions: sendMultiSwitch() turns a position into a value
        // with it, and setItems() turns a value back into a position.
        multiSwitchPositions[size_t(i)] = int(line.positions.size());
        QLabel* name = label(i, 10, 100, line.name);
        name->setWordWrap(true);
        name->adjustSize();
        nameLabels[size_t(i)] = name;
    }
}

void TformFXParameters::createAssignBoxes()
{
    for (int i = 0; i < m_descriptor.numParameters; ++i) {
        auto* box = new QComboBox(m_rows);
        box->setAccessibleName(QStringLiteral("Assign ") + parameterName(i));
        box->addItems(assignItems);
        // -1 is "not known yet", unlike the last item "--", which is "no assignment".
        // setAllControlsEnabled() tests for both.
        box->setCurrentIndex(-1);
        box->setGeometry(300, rowY(i), 70, 20);
        box->show();
        connect(box, &QComboBox::currentIndexChanged, this, [this, i] { assignChanged(i); });
        assignBoxes[size_t(i)] = box;
    }
}

void TformFXParameters::createSeparatorLine()
{
    separatorLine = new QFrame(m_rows);
    separatorLine->setFrameShape(QFrame::VLine);
    // Stops close to the bottom of the last parameter's control: for 10 parameters the line is 245
    // high and ends at y 255, where the control in row 9 ends too.
    separatorLine->setGeometry(280, 10, 1, qRound(24.5 * m_descriptor.numParameters));
    separatorLine->show();
}

void TformFXParameters::createBypassAndPresetBoxes()
{
    const int n = m_descriptor.numParameters;
    // Both boxes share one handler, and the flag tells it which changed: true for bypass, false
    // for preset or bank.
    auto makeBox = [this](int row, bool bypassToggle) {
        auto* box = new QComboBox(m_rows);
        box->addItems(switchAssignItems);
        box->setCurrentIndex(-1);
        box->setToolTip(BypassHint);
        box->setGeometry(300, rowY(row), 70, 20);
        box->show();
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, bypassToggle] { switchAssignChanged(bypassToggle); });
        return box;
    };
    bypassAssignLabel = label(n, 10, 150, QStringLiteral("Bypass Toggle"));
    bypassAssignLabel->setToolTip(bypassAssignLabel->text());
    bypassAssignBox = makeBox(n, true);
    bypassAssignBox->setAccessibleName(bypassAssignLabel->text());
    // Left empty here because showPresetOrBankLabel() fills it in below, once the box exists and
    // can take the same text as its accessible name.
    presetAssignLabel = label(n + 1, 10, 150, QString());
    presetAssignBox = makeBox(n + 1, false);
    showPresetOrBankLabel();
}

void TformFXParameters::showPresetOrBankLabel()
{
    // Null while no controls are built, so a call on a closed panel does nothing.
    if (!presetAssignLabel)
        return;
    const QString text =
        m_context.state.bankMode ? QStringLiteral("Bank Select") : QStringLiteral("Preset Change");
    presetAssignLabel->setText(text);
    presetAssignLabel->setToolTip(text);
    if (presetAssignBox)
        presetAssignBox->setAccessibleName(text);
}

void TformFXParameters::createReadbackBoxes()
{
    const ControlDescriptor& d = m_descriptor;
    for (int k = 0; k < d.numReadbacks; ++k) {
        // Two rows are skipped for bypass and preset: with 10 parameters those are rows 10 and 11,
        // and the first read-back is row 12, at y 310.
        const int row = d.numParameters + 2 + k;
        readbackLabels[size_t(k)] = label(row, 10, 150, d.readbackNames[size_t(k)]);
        readbackLabels[size_t(k)]->setToolTip(plainToolTip(d.readbackNames[size_t(k)]));
        auto* box = new QComboBox(m_rows);
        box->setAccessibleName(d.readbackNames[size_t(k)]);
        box->addItems(readbackItems);
        box->setCurrentIndex(-1);
        box->setGeometry(300, rowY(row), 70, 20);
        box->show();
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, k] { readbackAssignChanged(k); });
        readbackBoxes[size_t(k)] = box;
    }
}

void TformFXParameters::createReverseCheckBoxes()
{
    for (int i = 0; i < m_descriptor.numParameters; ++i) {
        auto* box = new QCheckBox(m_rows);
        box->setAccessibleName(QStringLiteral("Reverse ") + parameterName(i));
        box->setToolTip(ReverseHint);
        box->setGeometry(380, rowY(i), 20, 20);
        // Stays off until setAllControlsEnabled() finds an assignment for the parameter.
        box->setEnabled(false);
        box->show();
        connect(box, &QCheckBox::toggled, this, [this, i] { ReverseCheckBoxOnClick(i); });
        reverseCheckBoxes[size_t(i)] = box;
    }
}

void TformFXParameters::OnClose()
{
    // The history was given pointers to the controls, so it is emptied before they are deleted.
    history.clear();
    compare.clear();
    // From here on showsPedalEffect() is false, which holds the handlers back while the controls
    // go.
    shownEffect.clear();
    destroyControls();
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, false);
    m_mainWindow.setControlEnabled(MainControl::Assign, false);
}

void TformFXParameters::destroyControls()
{
    // Signals first: deleting a selector must not run its handler.
    for (QWidget* w : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->disconnect(this);
        // Deleting inside the loop is allowed because findChildren() returned a separate list; the
        // scroll area and m_rows itself stay for the next opening.
        delete w;
    }
    // The next effect may use fewer slots, and code elsewhere tests a slot for null before using
    // it, so no pointer to a deleted control may remain.
    potBars = {};
    switchControls = {};
    buttonControls = {};
    multiSwitchBoxes = {};
    nameLabels = {};
    stateLabels = {};
    assignBoxes = {};
    reverseCheckBoxes = {};
    readbackLabels = {};
    readbackBoxes = {};
    bypassAssignLabel = presetAssignLabel = nullptr;
    bypassAssignBox = presetAssignBox = nullptr;
    separatorLine = nullptr;
    // Lets the next show event build the controls again.
    m_built = false;
}

void TformFXParameters::EnableDisableControls(bool enable)
{
    // Direct children are enough, as Qt disables what lies inside a disabled widget along with it.
    for (QWidget* w : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enable);
}

void TformFXParameters::setAllControlsEnabled(bool enable)
{
    // Asking for true is not enough: a preview, or a panel whose settings are not known, is
    // disabled all the same.
    const bool live = enable && showsPedalEffect() && m_tables.hasSettings();
    EnableDisableControls(live);
    if (!live)
        return;
    // A parameter without an assignment has nothing to reverse.
    for (int i = 0; i < m_descriptor.numParameters; ++i) {
        // No null check is needed: live means the controls are built, and createAssignBoxes()
        // makes a box for each parameter.
        const int item = assignBoxes[size_t(i)]->currentIndex();
        reverseCheckBoxes[size_t(i)]->setEnabled(item >= 0 && item != AssignNone);
    }
    // Comes after EnableDisableControls(), which has just enabled every control, these two boxes
    // included.
    DisableBypassAndPresetAssignInBankMode();
}

void TformFXParameters::showSwitchState(int index)
{
    SwitchButton* sw = switchControls[size_t(index)];
    QLabel* state = stateLabels[size_t(index)];
    if (sw && state)
        state->setText(sw->isChecked() ? switchOnTexts[size_t(index)]
                                       : switchOffTexts[size_t(index)]);
}

// Does not cover applyingPedalChange, which the pot handler tests for itself.
bool TformFXParameters::handlersHeldBack() const
{
    // A preview's controls never speak to the pedal, nor do controls being set
    // to what the pedal holds.
    return m_context.state.applyingSettings || m_showingTables || !showsPedalEffect();
}
