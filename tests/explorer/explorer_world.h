#pragma once

#include "editor_rig.h"
#include "explorer_dialogs.h"

#include <QTemporaryDir>

#include <memory>

// The editor under exploration: its windows on the in-process virtual pedal
// (realistic timing, the bridge's latency fixed at 1 ms or 16 ms), the user's
// dialogs and a folder of files to load. It finds windows and controls by the
// names the step lines use:
//   <window>/<objectName>     a control with a name of its own in its window
//   <window>/<Class>#<n>      the n-th control of that class in its window
class ExplorerWorld
{
public:
    explicit ExplorerWorld(std::chrono::milliseconds latency);

    static const QStringList& windowNames();
    QWidget* window(const QString& name);

    // The controls a user can reach now in `window`: shown, enabled, of a kind
    // a user works with (buttons, sliders, combo boxes, line edits, lists).
    QList<QWidget*> reachableControls(const QString& window);
    QString address(const QString& window, QWidget* control);
    // The control at `address` if a user can reach it now; null otherwise.
    QWidget* control(const QString& address);

    // The enabled menu items of the main window a user can reach, by name:
    // their object name, or their menu's name and their caption.
    QList<QAction*> reachableMenuItems();
    static QString menuItemName(QAction* action);
    QAction* menuItem(const QString& name);

    // No exchange runs, no automatic read is due, the pedal sends nothing.
    bool quiet();
    // Lets the editor run for `milliseconds` of wall clock time.
    static void letTimePass(int milliseconds);

    VirtualPedal& pedal() { return rig->pedal(); }

    QTemporaryDir folder;
    ExplorerDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

private:
    static bool userControl(QWidget* widget);
};
