/*
 * Runs the editor's units for one command: the constructor restores what earlier commands left in
 * the settings folder, choose() narrows the bus's devices to one, link() opens it, and
 * rememberBootloader() leaves a note that the next session's constructor reads. The failures of
 * choose() are reported through the dialogs and turned into an exit code, which linkChosen()
 * passes on. The units work through the event loop, so a command that waits for them must do so in
 * waitUntil(), which keeps that loop turning.
 */
#include "pedal_session.h"

#include "exit_codes.h"

#include "firmware/firmware_versions.h"
#include "usb/port_holders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

// The members are built in the order the header declares them, whatever the order here: `context`
// takes `dialogs`, and `units` takes `context` and `view`, so moving a declaration could hand out
// a reference to an unbuilt object.
PedalSession::PedalSession(UsbBackend& bus, QTextStream& err, const QString& documentsFolder)
    : dialogs(err), view(err), context(dialogs, SettingsFiles(documentsFolder)),
      units(context, bus, view), m_bus(bus)
{
    context.state.requiredFirmwareVersion = REQUIRED_FIRMWARE;
    context.state.showUsbErrors = true;
    units.linker.SetLineSettings(PedalLinker::PARITY_NONE);
    // A pedal an earlier command left in its bootloader hears no message of
    // its application: it is linked for its upgrade, or not at all.
    if (const auto serial = context.settingsFiles.read(bootloaderNote()); serial && !serial->isEmpty())
        context.state.bootloaderEntered(*serial);
    // The mode the editor last knew, until the pedal's settings say theirs.
    const auto mode = context.settingsFiles.read(context.settingsFiles.modeFile());
    // Any other content, like a missing file, leaves the mode as the units set it up.
    if (mode && (*mode == QLatin1String("PRESET") || *mode == QLatin1String("BANK")))
        units.settings.showMode(*mode == QLatin1String("BANK"));
}

QList<UsbDeviceInfo> PedalSession::devices()
{
    QList<UsbDeviceInfo> found;
    m_bus.listDevices(found);
    return found;
}

QString PedalSession::bootloaderNote() const
{
    return QDir(context.settingsFiles.productPath()).filePath(QStringLiteral("PedalInBootloader.txt"));
}

// The note holds the serial and nothing else. In the bootloader with no serial known, neither
// branch runs and an earlier note stays; it goes only once the state says that no pedal is in its
// bootloader.
void PedalSession::rememberBootloader()
{
    const EditorState& state = context.state;
    QString error;
    if (state.pedalInBootloader && !state.bootloaderDeviceSerial.isEmpty()) {
        QDir().mkpath(context.settingsFiles.productPath());
        if (!context.settingsFiles.write(bootloaderNote(), state.bootloaderDeviceSerial, &error))
            dialogs.say(error);
    } else if (!state.pedalInBootloader && QFile::exists(bootloaderNote())) {
        QFile::remove(bootloaderNote());
    }
}

QString PedalSession::portPath(const UsbDeviceInfo& device) const
{
    return m_bus.portPath(device.serialNumber);
}

// Writes `exitCode` only when it returns nothing, so the caller must give it a starting value.
// Port and serial both apply when both are given.
std::optional<UsbDeviceInfo> PedalSession::choose(const PedalChoice& choice, int* exitCode)
{
    const QList<UsbDeviceInfo> found = devices();
    QList<UsbDeviceInfo> chosen;
    // Both sides are compared as canonical paths, so a symbolic link to the port's file selects
    // the same device as the file itself.
    const QString port =
        choice.port.isEmpty() ? QString() : QFileInfo(choice.port).canonicalFilePath();
    for (const UsbDeviceInfo& device : found) {
        if (!choice.serial.isEmpty() && QString::fromLocal8Bit(device.serialNumber) != choice.serial)
            continue;
        const QString path = portPath(device);
        if (!choice.port.isEmpty() &&
            (path.isEmpty() || QFileInfo(path).canonicalFilePath() != port))
            continue;
        chosen << device;
    }
    // Of several devices, the pedals: every FTDI bridge may be one, but its
    // own description says so.
    if (chosen.size() > 1) {
        QList<UsbDeviceInfo> pedals;
        for (const UsbDeviceInfo& device : chosen) {
            if (device.description == PedalLinker::PedalBridgeDescription)
                pedals << device;
        }
        // With three bridges of which one has the pedal's description, that one is taken. With
        // none or several, `chosen` stays whole and the user is asked to choose.
        if (pedals.size() == 1)
            chosen = pedals;
    }
    if (chosen.size() == 1)
        return chosen.first();
    if (chosen.isEmpty()) {
        // The second text needs devices on the bus and a choice that matched none of them; it
        // names the port rather than the serial when both were given.
        dialogs.say(found.isEmpty() || (choice.port.isEmpty() && choice.serial.isEmpty())
                        ? QStringLiteral("No pedal found. Plug the pedal in, or see `korvo devices`.")
                        : QStringLiteral("No pedal on %1. See `korvo devices` for the pedals found.")
                              .arg(choice.port.isEmpty() ? choice.serial : choice.port));
        *exitCode = ExitCode::NoPedal;
        return std::nullopt;
    }
    QStringList serials;
    for (const UsbDeviceInfo& device : chosen)
        serials << QString::fromLocal8Bit(device.serialNumber);
    dialogs.say(QStringLiteral("%1 pedals found (%2): choose one with --serial or --port.")
                    .arg(chosen.size())
                    .arg(serials.join(QStringLiteral(", "))));
    *exitCode = ExitCode::Usage;
    return std::nullopt;
}

int PedalSession::link(const UsbDeviceInfo& device)
{
    // Two programs never share a pedal: one that holds it is named.
    const QString path = portPath(device);
    const QList<PortHolder> holders = portHolders(path);
    if (!holders.isEmpty()) {
        dialogs.say(QStringLiteral("The pedal on %1 is held by %2. Close it there, then try again.")
                        .arg(path, describeHolders(holders)));
        return ExitCode::PedalHeld;
    }
    PedalLinker& linker = units.linker;
    // mayLink() and Link() take no arguments: the device is handed over in these fields, so they
    // are set first.
    linker.deviceSerialNumber = QString::fromLocal8Bit(device.serialNumber);
    linker.deviceDescription = QString::fromLocal8Bit(device.description);
    if (!linker.mayLink())
        return ExitCode::Refused; // in its bootloader: said in the question
    const Outcome linked = linker.Link();
    if (linked == Outcome::NoPedal) {
        // Opened meanwhile by another program, or not ours to open.
        const QList<PortHolder> late = portHolders(path);
        // The holders are asked for again because the first answer may be out of date by the time
        // Link() fails.
        if (!late.isEmpty()) {
            dialogs.say(QStringLiteral("The pedal on %1 is held by %2.")
                            .arg(path, describeHolders(late)));
            return ExitCode::PedalHeld;
        }
        return ExitCode::NoPedal;
    }
    return exitCodeOf(linked);
}

int PedalSession::linkChosen(const PedalChoice& choice)
{
    int exitCode = ExitCode::Ok;
    const auto device = choose(choice, &exitCode);
    return device ? link(*device) : exitCode;
}

// `done` is called at the start, at each tick and once more at the end, so it should be quick and
// bear repeated calls.
bool PedalSession::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    // The event loop runs the receive dispatcher and the automatic read meanwhile.
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer look;
    look.setInterval(std::chrono::milliseconds(10));
    // The deadline is looked at only on a tick, so the wait can overrun `timeout` by about 10 ms.
    // The captured locals outlive the connection's use, as exec() returns before they go.
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    look.start();
    loop.exec();
    // Asked again rather than remembered, so a condition that comes true just at the deadline
    // still counts.
    return done();
}
