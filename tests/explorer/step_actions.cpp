/*
 * Turns one parsed step into real input on the running editor or its virtual pedal. performStep
 * seeds the dialog answers, handles the window verbs itself through the small helpers for rows,
 * sliders, boxes and keys, and hands what is left to pedalStep. Controls and windows are looked up
 * again at each step, so a step whose target has gone reports false instead of acting. The pedal's
 * fault switches outlive the step that sets them and decide whether later pedal steps can run.
 */
#include "step_actions.h"

#include "explorer_world.h"

#include "params/ui/tform_fx_parameters.h"
#include "params/value_scale.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// In the widget's own coordinates, which QTest's mouse calls expect.
QPoint centre(QWidget* widget)
{
    return widget->rect().center();
}

bool clickRow(QAbstractItemView* view, const QModelIndex& index, bool twice)
{
    if (!index.isValid())
        return false;
    // Scrolling comes first: visualRect is relative to the viewport, so a row out of view would
    // give a point the click cannot land on.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    return true;
}

bool rowStep(QWidget* control, int row, bool twice)
{
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        QListWidgetItem* item = list->item(row);
        return item && clickRow(list, list->indexFromItem(item), twice);
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            // Counts down through the tree in the iterator's order, nested items included, the
            // same order in which the generator counts rows. For row 2 the test sees 2, 1, 0 and
            // clicks the third item; a row past the end runs out of items and gives false.
            if (row-- == 0)
                return clickRow(tree, tree->indexFromItem(*it), twice);
        }
    }
    return false;
}

bool setStep(QWidget* control, int value)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
        // As a drag ends: the value moves, then the slider is let go.
        slider->setSliderDown(true);
        // QAbstractSlider clips the value to its own range, so a recorded value is still usable if
        // the range has since changed.
        slider->setValue(value);
        slider->setSliderDown(false);
        return true;
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        if (value >= box->count())
            return false;
        // As a pick from the box's list.
        box->setCurrentIndex(value);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so slots that
        // listen for a pick would otherwise miss it.
        emit box->activated(value);
        return true;
    }
    return false;
}

bool keyStep(ExplorerWorld& world, const QString& windowName, const QString& keyName)
{
    QWidget* top = world.window(windowName);
    if (!top || !top->isVisible())
        return false;
    const QKeySequence sequence = QKeySequence::fromString(keyName);
    if (sequence.isEmpty())
        return false;
    // Only the first chord of the sequence is sent.
    const QKeyCombination combination = sequence[0];
    // The key goes to the control that has the focus in that window.
    QWidget* target = top->focusWidget();
    if (!target || !target->isVisible())
        target = top;
    // The text a key types, given here: QTest cannot tell it for every key.
    QString text;
    if (combination.keyboardModifiers() == Qt::NoModifier) {
        switch (combination.key()) {
        case Qt::Key_Space: text = QStringLiteral(" "); break;
        case Qt::Key_Return: text = QStringLiteral("\r"); break;
        case Qt::Key_Tab: text = QStringLiteral("\t"); break;
        default: break;
        }
    }
    // A click here is a press followed by a release, both to the target chosen above.
    QTest::sendKeyEvent(QTest::Click, target, combination.key(), text,
                        combination.keyboardModifiers());
    return true;
}

// The control a pedal's parameter is moved by: the one assigned to it, else
// a knob, or the foot switch for a parameter the editor shows as a switch.
std::uint8_t sourceFor(ExplorerWorld& world, int index)
{
    // The caller must have checked index against the effect's numParameters.
    const EffectSlot& slot = world.pedal().state().active();
    const std::uint8_t assigned = slot.assignments[size_t(index)];
    if (assigned != PedalProtocol::NoAssignment && assigned <= 11)
        return assigned;
    TformFXParameters& panel = world.rig->panel();
    // The panel's switch table is consulted only when the state says it matches the pedal's effect
    // and controls exist; the order of the tests keeps the lookup from running otherwise. An
    // unassigned parameter thus gets source 8 as a switch and 0 in other cases.
    const bool aSwitch = world.rig->context.state.effectMatchesPedal && panel.hasControls() &&
                         panel.switchControls[size_t(index)];
    return aSwitch ? 8 : 0;
}

// A pedal whose answers are lost cannot tell the editor of its knobs either:
// its knobs stay still while it is silent.
bool pedalTalks(ExplorerWorld& world)
{
    VirtualPedal& pedal = world.pedal();
    return pedal.connected() && !pedal.inBootloader() && !pedal.faults.silent;
}

bool pedalStep(ExplorerWorld& world, const Step& step)
{
    VirtualPedal& pedal = world.pedal();
    const QString& verb = step.verb;
    if (verb == QLatin1String("knob") || verb == QLatin1String("turn")) {
        const int index = step.intArg(0);
        if (!pedalTalks(world) || index >= pedal.state().active().numParameters)
            return false;
        const std::uint8_t source = sourceFor(world, index);
        // Sources 5 to 10 take only the two ends: 511 becomes 0 and 512 becomes 1023. This covers
        // the fallback source 8 too.
        int value = step.intArg(1);
        if (source >= 5 && source <= 10)
            value = value < 512 ? 0 : 1023; // a switch is off or on
        if (verb == QLatin1String("knob"))
            return pedal.moveControl(source, index, value);
        // A turn starts from the value the pedal holds now, capped at 1023, so the same line can
        // sweep differently after other steps.
        const int from = ValueScale::fromWord(pedal.state().active().parameterWords[size_t(index)]);
        return pedal.turnControl(source, index, std::min(from, 1023), value, step.intArg(2),
                                 std::chrono::milliseconds(40));
    }
    if (verb == QLatin1String("bank"))
        return pedalTalks(world) && pedal.selectBank(step.intArg(0));
    if (verb == QLatin1String("notice")) {
        if (!pedalTalks(world))
            return false;
        const PedalState& state = pedal.state();
        QByteArray notice = step.arg(0).toLatin1();
        // The pedal's own state fills these in at the moment of sending: effect number 26 gives
        // "11A", bank 2 gives "02", and "00" goes out when bank mode is off. Other notices go out
        // as written.
        if (notice == "effect")
            notice = "1" + QByteArray::number(state.active().effectNumber, 16).toUpper();
        else if (notice == "bank")
            notice = "0" + QByteArray::number(state.bankMode ? state.bank : 0);
        pedal.sendUnasked(notice);
        return true;
    }
    // Unplugging twice, or plugging in twice, is refused, so a shortened sequence that lost one of
    // the pair still replays.
    if (verb == QLatin1String("unplug")) {
        if (!pedal.connected())
            return false;
        pedal.unplug();
        return true;
    }
    if (verb == QLatin1String("plugin")) {
        if (pedal.connected())
            return false;
        pedal.plugIn();
        return true;
    }
    // Stays in force until another such step: while it is on, knob, turn, bank and notice steps
    // return false through pedalTalks.
    if (verb == QLatin1String("silent")) {
        pedal.faults.silent = step.arg(0) == QLatin1String("on");
        return true;
    }
    if (verb == QLatin1String("b2")) {
        pedal.faults.saveButtonReleased = step.arg(0) == QLatin1String("released");
        return true;
    }
    if (verb == QLatin1String("nack")) {
        // The arguments are a command number in decimal and a count, so "67" and "2" become
        // NackFault{67, 2}; "off" clears the fault.
        if (step.arg(0) == QLatin1String("off"))
            pedal.setNackFault(std::nullopt);
        else
            pedal.setNackFault(Bootloader::NackFault{std::uint8_t(step.intArg(0)), step.intArg(1)});
        return true;
    }
    return false;
}

} // namespace

bool performStep(ExplorerWorld& world, const Step& step)
{
    // Must come before the action, which may itself bring up a message box or file chooser that
    // needs its answer from this seed.
    world.dialogs.startStep(step.seed);
    const QString& verb = step.verb;
    if (verb == QLatin1String("wait")) {
        ExplorerWorld::letTimePass(step.intArg(0));
        return true;
    }
    if (verb == QLatin1String("menu")) {
        QAction* item = world.menuItem(step.arg(0));
        if (!item)
            return false;
        item->trigger();
        return true;
    }
    if (verb == QLatin1String("key"))
        return keyStep(world, step.arg(0), step.arg(1));
    if (verb == QLatin1String("close")) {
        QWidget* top = world.window(step.arg(0));
        // The main window is never closed by this step, since the rest of the walk needs it.
        if (!top || !top->isVisible() || top == &world.rig->main())
            return false;
        top->close();
        return true;
    }
    if (verb == QLatin1String("click") || verb == QLatin1String("set") ||
        verb == QLatin1String("type") || verb == QLatin1String("row") ||
        verb == QLatin1String("doublerow")) {
        QWidget* control = world.control(step.arg(0));
        if (!control)
            return false;
        if (verb == QLatin1String("click")) {
            QTest::mouseClick(control, Qt::LeftButton, {}, centre(control));
            return true;
        }
        if (verb == QLatin1String("set"))
            return setStep(control, step.intArg(1));
        if (verb == QLatin1String("type")) {
            auto* edit = qobject_cast<QLineEdit*>(control);
            if (!edit)
                return false;
            edit->setFocus();
            // With the old text selected, the first typed character replaces it; Return then
            // confirms the entry as a user would.
            edit->selectAll();
            QTest::keyClicks(edit, step.arg(1));
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        }
        return rowStep(control, step.intArg(1), verb == QLatin1String("doublerow"));
    }
    // A verb that pedalStep does not know either ends as false, like a step that cannot be done.
    return pedalStep(world, step);
}
