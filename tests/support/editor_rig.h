#pragma once

// The editor with all its windows and units, as the program makes it, on a
// bus the test chooses: by default the in-process virtual pedal running a
// catalogue effect. The set-up of every test that drives the editor.

#include "catalogue.h"
#include "core/editor_context.h"
#include "pedal_violation_check.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

struct EditorRig
{
    // What a test sets in the context before the editor starts (settings
    // folder, web addresses), as the program does in main().
    using Prepare = std::function<void(EditorContext&)>;

    // On the virtual pedal with `options`; its image is the catalogue's when none is given.
    explicit EditorRig(Dialogs& dialogs, PedalOptions options = {},
                       Resources resources = Resources(), const Prepare& prepare = {})
        : EditorRig(std::make_unique<VirtualPedalBackend>(withImage(std::move(options))), dialogs,
                    std::move(resources), prepare)
    {
    }
    // On a bus the test keeps.
    EditorRig(UsbBackend& bus, Dialogs& dialogs, Resources resources = Resources(),
              const Prepare& prepare = {})
        : violationCheck{dynamic_cast<VirtualPedalBackend*>(&bus)}, bus(bus), context(dialogs),
          windows(prepared(context, prepare), bus, std::move(resources))
    {
    }

    static PedalOptions withImage(PedalOptions options)
    {
        if (options.image.isEmpty() && options.effectNumber > 0 && options.effectNumber < 64)
            options.image = catalogueImage(options.effectNumber).value_or(QByteArray());
        return options;
    }

    TformMain& main() { return windows.formMain; }
    TformFXParameters& panel() { return windows.formFXParameters; }
    // The virtual pedal the rig made.
    VirtualPedal& pedal() { return virtualPedal->pedal(); }

    // A control (or timer) of the main window by its object name, as a user
    // finds it by its caption.
    template <typename Control = QObject> Control* find(const char* name) const
    {
        auto* control = windows.formMain.findChild<Control*>(QLatin1String(name));
        if (!control)
            qFatal("The main window has no %s", name);
        return control;
    }
    // Timer_USB_read and TimerAutoRequest belong to the units, the others to the window.
    QTimer* timer(const char* name) const
    {
        if (auto* own = windows.units.timers.findChild<QTimer*>(QLatin1String(name)))
            return own;
        return find<QTimer>(name);
    }
    void trigger(const char* menuItem) const { find<QAction>(menuItem)->trigger(); }

    // Scan and Link, until the read-back that follows it has ended.
    void link()
    {
        trigger("menuScan");
        QTRY_VERIFY(!timer("TimerAutoRequest")->isActive() && !context.guard.busy());
    }
    bool linked() const { return find<QLabel>("lblDeviceName")->text().endsWith(" linked"); }

    std::unique_ptr<VirtualPedalBackend> virtualPedal;
    PedalViolationCheck violationCheck;
    UsbBackend& bus;
    EditorContext context;
    EditorWindows windows;

private:
    EditorRig(std::unique_ptr<VirtualPedalBackend> pedal, Dialogs& dialogs, Resources resources,
              const Prepare& prepare)
        : virtualPedal(std::move(pedal)), violationCheck{virtualPedal.get()}, bus(*virtualPedal),
          context(dialogs), windows(prepared(context, prepare), bus, std::move(resources))
    {
    }
    static EditorContext& prepared(EditorContext& context, const Prepare& prepare)
    {
        if (prepare)
            prepare(context);
        return context;
    }
};
