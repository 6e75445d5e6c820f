#include "console/tform_print.h"
#include "firmware/tform_firmware_upgrade.h"
#include "ir/tform_impulse_response.h"
#include "looks/tform_fx_info.h"
#include "params/tform_fx_parameters.h"
#include "shell/editor_context.h"
#include "shell/qt_dialogs.h"
#include "shell/tform_main.h"
#include "updates/tform_new_version_msg.h"
#include "usb/combined_backend.h"
#include "usb/serial_port_backend.h"
#include "usb/virtual_pedal_backend.h"

#include <QApplication>

namespace {
bool virtualPedalRequested(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--virtual-pedal")) ||
           qEnvironmentVariableIntValue(VirtualPedalBackend::EnableVariable) != 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVO_Editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvo Editor"));
    QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION));
    // Wayland desktops find the installed icon and entry through this name.
    QApplication::setDesktopFileName(QStringLiteral("korvo-editor"));
    QApplication::setQuitOnLastWindowClosed(false);

    SerialPortBackend serialPorts;
    VirtualPedalBackend virtualPedal;
    CombinedBackend bus;
    bus.add(serialPorts);
    if (virtualPedalRequested(QApplication::arguments()))
        bus.add(virtualPedal);

    QtDialogs dialogs;
    EditorContext context(bus, dialogs);
    if (!QStringLiteral(KORVO_DOWNLOAD_HOST).isEmpty())
        context.web = WebAddresses::forHost(QStringLiteral(KORVO_DOWNLOAD_HOST));

    // The windows live for the whole run; only the main window is shown.
    TformMain formMain(context);
    TformFirmwareUpgrade formFirmwareUpgrade(context, formMain, formMain.bootloader);
    formMain.setFirmwareUpgradeWindow(&formFirmwareUpgrade);
    TformPrint formPrint(context);
    formMain.setDebugConsole(&formPrint);
    TformFXParameters formFXParameters(context, formMain);
    formMain.setParameterPanel(&formFXParameters);
    TformFXInfo formFXInfo(context, &formFXParameters);
    formMain.setEffectInformation(&formFXInfo);
    TformImpulseResponse formImpulseResponse(context);
    formMain.setImpulseResponseWindow(&formImpulseResponse);
    TformNewVersionMsg formNewVersionMsg(context);
    formMain.setNewVersionNotice(&formNewVersionMsg);
    QObject::connect(&formMain, &TformMain::closed, &app, &QApplication::quit);

    formMain.show();
    return app.exec();
}
