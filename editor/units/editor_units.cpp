#include "editor_units.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "usb/usb_backend.h"

#include <QPointer>

EditorUnits::EditorUnits(EditorContext& context, UsbBackend& bus, MainWindowView& view,
                         Resources resources)
    : link(bus, context.state, context.dialogs),
      library(std::move(resources), context.log, context.dialogs), panel(context, parameters),
      lists(context, library), timers(context), receive(context, link, view, timers),
      bootloader(context, link, receive),
      firmwareUpgrade(context, link, library.resources(), view, timers, bootloader),
      upgradeMode(context, link, view, timers, bootloader, firmwareUpgrade),
      impulseResponseLoad(context, library), settings(context, link, parameters, view, panel, lists),
      linker(context, link, view, timers), devices(context, link, view, linker),
      upload(context, link, library, view, timers, receive),
      readback(context, link, library, parameters, view, timers, receive, lists, panel, settings),
      configurations(context, link, library, parameters, view, panel, readback),
      backups(context, link, library.resources(), parameters, readback, configurations),
      m_context(context)
{
    connectUnits(view);
}

EditorUnits::~EditorUnits()
{
    m_context.guard.setLinkGoneCheck({}); // the link goes with the units
}

void EditorUnits::connectUnits(MainWindowView& view)
{
    // What a unit hands on to another that it does not know.
    linker.sendLiveOff = [this] { settings.SendLiveMode(false); };
    linker.getEffectFromPedal = [this] {
        return readback.getEffectFromPedal() != Outcome::NoAnswer;
    };
    linker.probeBootloader = [this] { upgradeMode.probeAtLink(); };
    linker.offerToFinishUpgrade = [this](const QString& serialNumber) {
        return upgradeMode.offerToFinishUpgrade(serialNumber);
    };
    upgradeMode.linkApplication = [this] { linker.linkApplication(); };
    upgradeMode.beforeUpgrading = [this] {
        return backups.backUpBefore(QStringLiteral("the firmware upgrade"));
    };
    receive.receiveEffectNumber = [this](std::uint16_t n) { readback.receive_effect_number(n); };
    receive.applyPedalParameterChange = [this](const QByteArray& bytes) {
        panel.applyPedalParameterChange(bytes);
    };
    configurations.sendAssignments = [this] { settings.sendAssignments(); };
    configurations.uploadEffect = [this](const QString& name) {
        return lists.selectEffect(name) && upload.uploadWithoutAsking();
    };
    // What the pedal holds is kept before anything overwrites it.
    configurations.beforeLoading = [this] {
        return backups.backUpBefore(QStringLiteral("loading the configuration"));
    };
    settings.beforeErasing = [this] {
        return backups.backUpBefore(QStringLiteral("erasing the settings"));
    };
    upload.beforeUploading = [this] { return backups.backUpBefore(QStringLiteral("the upload")); };
    // Until its notice is handled, the pedal's effect is asked before its settings.
    upload.imageSent = [this] { readback.pedalEffectVersionStale = true; };

    timers.dispatchReceivedData = [this] { return receive.DispatchReceivedData(); };
    timers.nextDeadline = [this] { return receive.nextDeadline(); };
    timers.automaticRequest = [this, &view] {
        m_context.state.applyingSettings = true;
        const bool read = readback.RequestSettingsFromPedal();
        m_context.state.applyingSettings = false;
        view.setControlEnabled(MainControl::LoadConfiguration, true);
        view.setControlEnabled(MainControl::SaveConfiguration, true);
        configurations.settingsReadAfterUpload(read);
    };
    link.onDataArrived = [this] { timers.dataArrived(); };

    // Whatever ended a wait for the pedal, the controls follow the link.
    QObject::connect(&m_context.guard, &ExchangeGuard::stretchEnded, &timers,
                     [&view] { view.settleControls(); });
    // A pulled cable ends the running exchange at once and is handled after it.
    m_context.guard.setLinkGoneCheck([&link = link] { return link.checkDeviceLost(); });
    pedalDisconnected = [this] { linker.pedalDisconnected(); };
    link.onDeviceLost = [this, alive = QPointer<ReceiveTimers>(&timers)] {
        m_context.guard.whenIdle([this, alive] {
            if (!alive)
                return;
            // Known as gone before the user is told: plugged in again while
            // the message is open, it is new, and Link Automatically links it.
            if (link.deviceLost())
                devices.linkLost();
            if (pedalDisconnected)
                pedalDisconnected();
        });
    };
}

void EditorUnits::followDevices(UsbBackend& bus)
{
    devices.start();
    bus.watchDevices(
        [this, alive = QPointer<ReceiveTimers>(&timers)] {
            if (alive)
                devices.devicesChanged();
        },
        [this](const QString& problem) { m_context.log.write(problem); });
}
