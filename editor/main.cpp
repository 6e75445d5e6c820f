#include "core/editor_context.h"
#include "shell/editor_windows.h"
#include "shell/qt_dialogs.h"
#include "usb/combined_backend.h"
#include "usb/serial_port_backend.h"
#include "usb/virtual_pedal_backend.h"

#include "pty_server.h"
#include "release_check.h"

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
    // The web view of the information window is loaded later, as a module;
    // the web engine needs this set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVO_Editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Korvo Editor"));
    QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION));
    // Wayland desktops find the installed icon and entry through this name.
    QApplication::setDesktopFileName(QStringLiteral("korvo-editor"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A korvo-pedal-sim started without --link is found like a plugged-in pedal.
    QList<ExtraPort> extraPorts = SerialPortBackend::parseExtraPorts(
        qEnvironmentVariable(SerialPortBackend::ExtraPortsVariable));
    extraPorts.append({PtyServer::defaultLinkPath(), PedalLinker::PedalBridgeDescription,
                       PtyServer::DefaultLinkSerialNumber});
    SerialPortBackend serialPorts(extraPorts);
    VirtualPedalBackend virtualPedal;
    CombinedBackend bus;
    bus.add(serialPorts);
    if (virtualPedalRequested(QApplication::arguments()))
        bus.add(virtualPedal);

    QtDialogs dialogs;
    EditorContext context(dialogs);
    if (!QStringLiteral(KORVO_DOWNLOAD_HOST).isEmpty())
        context.web = WebAddresses::forHost(QStringLiteral(KORVO_DOWNLOAD_HOST));

    EditorWindows windows(context, bus);
    dialogs.setMainWindow(&windows.formMain);
    windows.versionCheck.setReleaseTrust(builtInTrust());
    QObject::connect(&windows.formMain, &TformMain::closed, &app, &QApplication::quit);
    windows.formMain.show();
    return app.exec();
}
