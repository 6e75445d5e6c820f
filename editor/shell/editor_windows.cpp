#include "editor_windows.h"

#include "core/dialogs.h"
#include "core/editor_context.h"

#include <QPointer>

EditorWindows::EditorWindows(EditorContext& context, UsbBackend& bus, Resources resources)
    : link(bus, context.state, context.dialogs),
      library(std::move(resources), context.log, context.dialogs), formMain(context, *this),
      receive(context, link, formMain), bootloader(context, link, receive),
      firmwareUpgrade(context, link, library.resources(), formMain, bootloader),
      upgradeMode(context, link, formMain, bootloader, firmwareUpgrade),
      formFirmwareUpgrade(firmwareUpgrade, upgradeMode, formMain), formPrint(context, link),
      formFXParameters(context, link, library, parameters, formMain),
      formFXInfo(context, library, &formFXParameters), impulseResponseLoad(context, library),
      formImpulseResponse(context, impulseResponseLoad, library), formNewVersionMsg(context),
      browser(context, library, formMain, formMain.categoryList(), formMain.effectList()),
      settings(context, link, parameters, formMain, formFXParameters, browser),
      linker(context, link, formMain), devices(context, link, formMain, linker),
      upload(context, link, library, formMain, receive),
      readback(context, link, library, parameters, formMain, receive, browser, formFXParameters,
               settings),
      configurations(context, link, library, parameters, formMain, formFXParameters, readback),
      backups(context, link, library.resources(), parameters, readback, configurations),
      formPresetLibrary(context, library.resources(), configurations),
      looks(context, library.resources(), formMain, settings), m_context(context)
{
    connectUnits(context);
    formMain.FormCreate();
    followDevices(context, bus);
}

EditorWindows::~EditorWindows()
{
    m_context.guard.setLinkGoneCheck({}); // the link goes with the windows
}

void EditorWindows::connectUnits(EditorContext& context)
{
    // What a unit hands on to another that it does not know.
    linker.sendLiveOff = [this] { settings.SendLiveMode(false); };
    linker.getEffectFromPedal = [this] { return readback.getEffectFromPedal(); };
    linker.probeBootloader = [this] { upgradeMode.probeAtLink(); };
    linker.offerToFinishUpgrade = [this](const QString& serialNumber) {
        return upgradeMode.offerToFinishUpgrade(serialNumber);
    };
    upgradeMode.linkApplication = [this] { linker.linkApplication(); };
    receive.receiveEffectNumber = [this](std::uint16_t n) { readback.receive_effect_number(n); };
    receive.applyPedalParameterChange = [this](const QByteArray& bytes) {
        formFXParameters.applyPedalParameterChange(bytes);
    };
    browser.sendLiveOff = [this] { settings.SendLiveMode(false); };
    browser.openParameterPanel = [this] {
        // Clicked again, the effect shown keeps its panel and the values in it.
        if (formFXParameters.isVisible() &&
            formFXParameters.shownEffect == library.selectedEffectName)
            return;
        formFXParameters.open(formMain.windowFrame(), library.selectedEffectName);
    };
    browser.closeParameterPanel = [this] { formFXParameters.close(); };
    configurations.sendAssignments = [this] { settings.sendAssignments(); };
    configurations.uploadEffect = [this](const QString& name) {
        return browser.selectEffect(name) && upload.uploadWithoutAsking();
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
    upgradeMode.beforeUpgrading = [this] {
        return backups.backUpBefore(QStringLiteral("the firmware upgrade"));
    };
    formImpulseResponse.openingBelow = [this] { return formMain.windowFrame(); };
    formPresetLibrary.openingBelow = [this] { return formMain.windowFrame(); };
    browser.refreshInformation = [this] {
        if (formFXInfo.isVisible())
            formFXInfo.showDescription();
    };
    formNewVersionMsg.releaseNotes = context.web.releaseNotes;

    link.onDataArrived = [this] { formMain.dataArrived(); };
    // Whatever ended a wait for the pedal, the controls follow the link.
    QObject::connect(&context.guard, &ExchangeGuard::stretchEnded, &formMain,
                     &TformMain::settleControls);
    // A pulled cable ends the running exchange at once and is handled after it.
    context.guard.setLinkGoneCheck([&link = link] { return link.checkDeviceLost(); });
    link.onDeviceLost = [this, window = QPointer<TformMain>(&formMain), &guard = context.guard] {
        guard.whenIdle([this, window] {
            if (!window)
                return;
            // Known as gone before the user is told: plugged in again while
            // the message is open, it is new, and Link Automatically links it.
            if (link.deviceLost())
                devices.linkLost();
            window->pedalDisconnected();
        });
    };
    QObject::connect(&versionCheck, &VersionCheck::answered, &formMain,
                     &TformMain::WebRequestCompleted);
    QObject::connect(&versionCheck, &VersionCheck::failed, &formMain,
                     [&context](const QString& message) { context.dialogs.showMessage(message); });
}

void EditorWindows::followDevices(EditorContext& context, UsbBackend& bus)
{
    devices.start();
    bus.watchDevices(
        [window = QPointer<TformMain>(&formMain), this] {
            if (window)
                devices.devicesChanged();
        },
        [&context](const QString& problem) { context.log.write(problem); });
}
