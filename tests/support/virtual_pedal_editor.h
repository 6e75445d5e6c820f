#pragma once

// The editor with all its windows, linked to the in-process virtual pedal
// running a catalogue effect: the rig of the whole-flow fault and soak tests.

#include "scripted_dialogs.h"

#include "catalogue.h"
#include "shell/editor_context.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QLabel>
#include <QTest>

struct VirtualPedalEditor
{
    explicit VirtualPedalEditor(ScriptedDialogs& dialogs, PedalOptions options = {})
        : bus(withImage(options)), context(bus, dialogs), windows(context)
    {
    }
    static PedalOptions withImage(PedalOptions options)
    {
        options.image = catalogueImage(options.effectNumber).value_or(QByteArray());
        return options;
    }
    TformMain& main() { return windows.formMain; }
    VirtualPedal& pedal() { return bus.pedal(); }
    // Scan and Link, until the read-back that follows it has ended.
    void link()
    {
        main().menuScan->trigger();
        QTRY_VERIFY(!main().TimerAutoRequest.isActive() && !context.guard.busy());
    }
    bool linked() const { return windows.formMain.lblDeviceName->text().endsWith(" linked"); }

    VirtualPedalBackend bus;
    EditorContext context;
    EditorWindows windows;
};
