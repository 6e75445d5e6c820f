/*
 * Runs the editor on a virtual pedal and translates between its live widgets or menu actions and
 * the strings that name them in step lines. The listing functions collect what is shown and
 * enabled at the moment of the call. Resolving a name searches those lists afresh, so a target
 * that has since been hidden or disabled gives null instead of a stale pointer. The quiet test and
 * the timed wait let a caller hold off until an exchange has ended.
 */
#include "explorer_world.h"

#include "wav_file.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

namespace {

// Files the file choosers offer: none fits every command, so that each
// command's refusal is walked as well.
void fillFolder(const QString& folder)
{
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    // The chooser sorts the folder by name and draws an index, so the set of names here decides
    // which file a given seed picks: index 0 is empty.txt, index 1 garbage.txt.
    write("garbage.txt", "not a configuration\r\n");
    write("empty.txt", "");
    write("hex.txt", "0102030405");
    write("room.wav", wavFile(1, 1, 48000, 24, QByteArray(3000, 1)));
}

} // namespace

// The folder is declared before the dialogs, so its path exists when they are built. The rig,
// declared last, is destroyed first, while the dialogs it was given still exist.
ExplorerWorld::ExplorerWorld(std::chrono::milliseconds latency) : dialogs(folder.path())
{
    fillFolder(folder.path());
    PedalOptions options{.effectNumber = 2};
    options.realisticTiming = true;
    options.latencyTimer = latency;
    options.fixedLatency = true;
    rig = std::make_unique<EditorRig>(dialogs, options);
    // Without this the main window would count as unreachable and offer neither controls nor menu
    // items.
    rig->main().show();
}

const QStringList& ExplorerWorld::windowNames()
{
    // The position of a name selects the window in window(), so both lists must keep the same
    // order and length: "presets" is index 2, the preset library.
    static const QStringList names{"main", "panel", "presets", "console", "upgrade", "ir"};
    return names;
}

QWidget* ExplorerWorld::window(const QString& name)
{
    EditorWindows& w = rig->windows;
    const QList<QWidget*> windows{&w.formMain,          &w.formFXParameters, &w.formPresetLibrary,
                                  &w.formPrint,         &w.formFirmwareUpgrade,
                                  &w.formImpulseResponse};
    const qsizetype at = windowNames().indexOf(name);
    return at < 0 ? nullptr : windows.at(at);
}

bool ExplorerWorld::userControl(QWidget* widget)
{
    // The effect information button opens the web view, which this test leaves out.
    if (widget->objectName() == QLatin1String("btnGetFXInfo"))
        return false;
    // A scroll bar passes as a slider here; reachableControls() drops it.
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractItemView*>(widget);
}

QList<QWidget*> ExplorerWorld::reachableControls(const QString& name)
{
    QList<QWidget*> controls;
    QWidget* top = window(name);
    if (!top || !top->isVisible())
        return controls;
    // The search is recursive and also finds widgets in separate windows parented to this one;
    // comparing window() keeps those out.
    for (QWidget* child : top->findChildren<QWidget*>()) {
        // A combo box's line edit and a view's scroll bars belong to their owner.
        if (child->window() != top || !userControl(child) || !child->isVisible() ||
            !child->isEnabled() || qobject_cast<QAbstractItemView*>(child->parentWidget()) ||
            qobject_cast<QComboBox*>(child->parentWidget()) || qobject_cast<QScrollBar*>(child))
            continue;
        controls.append(child);
    }
    return controls;
}

QString ExplorerWorld::address(const QString& name, QWidget* control)
{
    QWidget* top = window(name);
    const QString own = control->objectName();
    // A name shared by two widgets would resolve to whichever is found first, so it falls back to
    // the class form below.
    if (!own.isEmpty() &&
        top->findChildren<QWidget*>(own).size() == 1)
        return name + QLatin1Char('/') + own;
    const char* className = control->metaObject()->className();
    // Counts earlier children of exactly this class, reachable or not, so hiding one does not
    // renumber the rest. The third QPushButton in "main" becomes "main/QPushButton#2".
    int n = 0;
    for (QWidget* child : top->findChildren<QWidget*>()) {
        if (child == control)
            break;
        n += qstrcmp(child->metaObject()->className(), className) == 0;
    }
    return name + QLatin1Char('/') + QLatin1String(className) + QLatin1Char('#') +
           QString::number(n);
}

QWidget* ExplorerWorld::control(const QString& address)
{
    const QString name = address.section(QLatin1Char('/'), 0, 0);
    const QString path = address.section(QLatin1Char('/'), 1);
    QWidget* top = window(name);
    if (!top)
        return nullptr;
    QWidget* found = nullptr;
    if (!path.contains(QLatin1Char('#'))) {
        found = top->findChild<QWidget*>(path);
    } else {
        const QString className = path.section(QLatin1Char('#'), 0, 0);
        int n = path.section(QLatin1Char('#'), 1).toInt();
        for (QWidget* child : top->findChildren<QWidget*>()) {
            // The countdown runs only on a class match: with #2 the matches see 2, 1 and 0, and
            // the third is taken.
            if (QLatin1String(child->metaObject()->className()) == className && n-- == 0) {
                found = child;
                break;
            }
        }
    }
    return found && reachableControls(name).contains(found) ? found : nullptr;
}

QList<QAction*> ExplorerWorld::reachableMenuItems()
{
    QList<QAction*> items;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        // A disabled or hidden menu takes its whole subtree out of the list.
        if (!menu->menuAction()->isEnabled() || !menu->menuAction()->isVisible())
            return;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
                continue;
            if (action->menu())
                walk(action->menu());
            else
                items.append(action);
        }
    };
    if (!rig->main().isVisible())
        return items;
    for (QAction* top : rig->main().findChild<QMenuBar*>(QStringLiteral("MenuBar1"))->actions())
        if (top->menu())
            walk(top->menu());
    return items;
}

QString ExplorerWorld::menuItemName(QAction* action)
{
    if (!action->objectName().isEmpty())
        return action->objectName();
    QString menu;
    // Takes the nearest named ancestor: an unnamed "Open" under "menuFile" becomes
    // "menuFile:Open".
    for (QObject* parent = action->parent(); parent && menu.isEmpty(); parent = parent->parent())
        menu = parent->objectName();
    return menu + QLatin1Char(':') + action->text();
}

QAction* ExplorerWorld::menuItem(const QString& name)
{
    for (QAction* action : reachableMenuItems())
        if (menuItemName(action) == name)
            return action;
    return nullptr;
}

bool ExplorerWorld::quiet()
{
    VirtualPedal& p = pedal();
    // An unconnected pedal is not asked for waiting bytes or coming events.
    return !rig->context.guard.busy() && !rig->timer("TimerAutoRequest")->isActive() &&
           (!p.connected() || (p.available() == 0 && !p.nextEvent()));
}

void ExplorerWorld::letTimePass(int milliseconds)
{
    // Keeps the event loop running, which a plain sleep would block along with the editor's
    // timers.
    QTest::qWait(milliseconds);
}
