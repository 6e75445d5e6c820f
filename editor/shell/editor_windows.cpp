/*
 * Makes the main window, the units and the other windows, then joins them with callbacks and
 * signals. The constructor attaches the parameter panel and the effect browser to the units and
 * sets the callbacks before FormCreate fills the main window. It follows devices on the bus last,
 * when the windows that react to them are in place.
 */
#include "editor_windows.h"

#include "core/dialogs.h"
#include "core/editor_context.h"

#include <QPointer>

// formMain gets a reference to an object still being built and may not use its other members yet.
// The resources are moved into units, so later windows take them from library.resources().
EditorWindows::EditorWindows(EditorContext& context, UsbBackend& bus, Resources resources)
    : formMain(context, *this), units(context, bus, formMain, std::move(resources)),
      formFirmwareUpgrade(firmwareUpgrade, upgradeMode, formMain), formPrint(context, link),
      formFXParameters(context, link, library, parameters, formMain),
      formFXInfo(context, library, &formFXParameters),
      formImpulseResponse(context, impulseResponseLoad, library), formNewVersionMsg(context),
      browser(context, library, formMain, formMain.categoryList(), formMain.effectList()),
      formPresetLibrary(context, library.resources(), configurations),
      looks(context, library.resources(), formMain, settings)
{
    units.panel.attach(&formFXParameters);
    units.lists.attach(&browser);
    connectWindows(context);
    formMain.FormCreate();
    units.followDevices(bus);
}

EditorWindows::~EditorWindows() = default;

void EditorWindows::connectWindows(EditorContext& context)
{
    browser.sendLiveOff = [this] { settings.SendLiveMode(false); };
    browser.openParameterPanel = [this] {
        // Clicked again, the effect shown keeps its panel and the values in it.
        if (formFXParameters.isVisible() &&
            formFXParameters.shownEffect == library.selectedEffectName)
            return;
        formFXParameters.open(formMain.windowFrame(), library.selectedEffectName);
    };
    browser.closeParameterPanel = [this] { formFXParameters.close(); };
    browser.refreshInformation = [this] {
        if (formFXInfo.isVisible())
            formFXInfo.showDescription();
    };
    formImpulseResponse.openingBelow = [this] { return formMain.windowFrame(); };
    formPresetLibrary.openingBelow = [this] { return formMain.windowFrame(); };
    formNewVersionMsg.releaseNotes = context.web.releaseNotes;
    // The guarded pointer turns null once the main window is destroyed; a call after that does
    // nothing.
    units.pedalDisconnected = [window = QPointer<TformMain>(&formMain)] {
        if (window)
            window->pedalDisconnected();
    };

    QObject::connect(&versionCheck, &VersionCheck::answered, &formMain,
                     &TformMain::WebRequestCompleted);
    // The context is captured by reference and has to outlive the version check.
    QObject::connect(&versionCheck, &VersionCheck::failed, &formMain,
                     [&context](const QString& message) { context.dialogs.showMessage(message); });
}
