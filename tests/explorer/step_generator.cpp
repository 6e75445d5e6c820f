#include "step_generator.h"

#include "explorer_world.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Keys a user presses in a window: moving between controls, changing them,
// and the editor's shortcuts.
const QStringList Keys{"Tab",  "Backtab", "Space", "Return",   "Escape",       "Up",
                       "Down", "Left",    "Right", "PageUp",   "PageDown",     "Home",
                       "End",  "Delete",  "F2",    "Ctrl+Z",   "Ctrl+Shift+Z", "Ctrl+B",
                       "Ctrl+L", "Ctrl+Shift+P", "Ctrl+Shift+S"};

// What a user types into a line edit.
const QStringList Texts{"", "a", "12", "05", "FF", "Tape", "../x", "1.41", "-3", "440"};

// Notices the pedal sends unasked: its effect number ("1" and hex digits) or
// its bank ("0" and its number) again, as after a restart, or the end of an
// upload. (A notice naming another effect than the pedal runs would be the
// pedal's fault, not the editor's: "effect" and "bank" name the pedal's own.)
const QStringList Notices{"effect", "bank", "Upload complete", "Upload Failed"};

// Bootloader commands a refusal can strike: Get, Get Version, Get ID, Read
// Memory, Go, Write Memory, Erase, Extended Erase.
const QStringList BootloaderCommands{"0", "1", "2", "17", "33", "49", "67", "68"};

} // namespace

Step StepGenerator::make(const QString& verb, QStringList args)
{
    return Step{verb, m_random.generate(), std::move(args)};
}

Step StepGenerator::next()
{
    // Time passes between some steps: mostly a moment, sometimes long enough
    // for the automatic settings read two seconds after a pedal change.
    if (std::exchange(m_waitNext, false))
        return waitStep();
    m_waitNext = pick(100) < 45;
    const int roll = pick(100);
    if (roll < 22)
        return pedalStep();
    return userStep();
}

Step StepGenerator::waitStep()
{
    const int roll = pick(100);
    const int ms = roll < 60 ? pick(300) : roll < 85 ? 300 + pick(1200) : 2000 + pick(1001);
    return make(QStringLiteral("wait"), {QString::number(ms)});
}

Step StepGenerator::userStep()
{
    // An unlinked editor is mostly linked next, as a user would.
    if (!m_world.rig->linked() && pick(100) < 35 && m_world.menuItem(QStringLiteral("menuScan")))
        return make(QStringLiteral("menu"), {QStringLiteral("menuScan")});
    QStringList openWindows;
    for (const QString& name : ExplorerWorld::windowNames())
        if (m_world.window(name)->isVisible())
            openWindows.append(name);
    const int roll = pick(100);
    if (roll < 30) {
        const QList<QAction*> items = m_world.reachableMenuItems();
        if (!items.isEmpty())
            return make(QStringLiteral("menu"), {ExplorerWorld::menuItemName(pickFrom(items))});
    }
    if (roll < 38)
        return make(QStringLiteral("key"), {pickFrom(openWindows), pickFrom(Keys)});
    if (roll < 46 && openWindows.size() > 1) {
        // The panel is the window users close most.
        const QString name = openWindows.contains(QLatin1String("panel")) && pick(2)
                                 ? QStringLiteral("panel")
                                 : pickFrom(openWindows);
        if (name != QLatin1String("main"))
            return make(QStringLiteral("close"), {name});
    }
    // The panel is where a user spends most time.
    if (openWindows.contains(QLatin1String("panel")) && pick(100) < 50)
        return controlStep(QStringLiteral("panel"));
    return controlStep(pickFrom(openWindows));
}

Step StepGenerator::controlStep(const QString& window)
{
    const QList<QWidget*> controls = m_world.reachableControls(window);
    if (controls.isEmpty())
        return make(QStringLiteral("key"), {window, pickFrom(Keys)});
    QWidget* control = pickFrom(controls);
    const QString where = m_world.address(window, control);
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return make(QStringLiteral("set"),
                    {where, QString::number(slider->minimum() +
                                            pick(slider->maximum() - slider->minimum() + 1))});
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->count() == 0 ? make(QStringLiteral("click"), {where})
                                 : make(QStringLiteral("set"), {where, QString::number(pick(box->count()))});
    if (qobject_cast<QLineEdit*>(control))
        return make(QStringLiteral("type"), {where, pickFrom(Texts)});
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        if (list->count() == 0)
            return make(QStringLiteral("key"), {window, pickFrom(Keys)});
        return make(pick(100) < 80 ? QStringLiteral("row") : QStringLiteral("doublerow"),
                    {where, QString::number(pick(list->count()))});
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        int count = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++count;
        if (count == 0)
            return make(QStringLiteral("key"), {window, pickFrom(Keys)});
        return make(pick(100) < 80 ? QStringLiteral("row") : QStringLiteral("doublerow"),
                    {where, QString::number(pick(count))});
    }
    return make(QStringLiteral("click"), {where});
}

Step StepGenerator::pedalStep()
{
    const int roll = pick(100);
    if (roll < 40)
        return make(QStringLiteral("knob"), {QString::number(pick(16)), QString::number(pick(1024))});
    if (roll < 50)
        return make(QStringLiteral("turn"), {QString::number(pick(16)), QString::number(pick(1024)),
                                             QString::number(2 + pick(10))});
    if (roll < 57)
        return make(QStringLiteral("bank"), {QString::number(pick(3))});
    if (roll < 70)
        return make(QStringLiteral("notice"), {pickFrom(Notices)});
    if (roll < 77)
        return make(QStringLiteral("unplug"), {});
    if (roll < 85)
        return make(QStringLiteral("plugin"), {});
    if (roll < 92)
        return make(QStringLiteral("silent"), {pick(2) ? QStringLiteral("on") : QStringLiteral("off")});
    if (roll < 96)
        return make(QStringLiteral("nack"), {pickFrom(BootloaderCommands), QString::number(pick(3))});
    // Whether the user holds B2 when the pedal is sent to its bootloader.
    if (pick(2))
        return make(QStringLiteral("b2"), {pick(2) ? QStringLiteral("held") : QStringLiteral("released")});
    return make(QStringLiteral("nack"), {QStringLiteral("off")});
}
