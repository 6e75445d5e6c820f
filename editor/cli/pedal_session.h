#pragma once

#include "cli_dialogs.h"
#include "cli_view.h"

#include "core/editor_context.h"
#include "units/editor_units.h"
#include "usb/usb_backend.h"

#include <optional>

class QTextStream;

// Which pedal a command talks to.
struct PedalChoice
{
    QString port;   // --port: the serial port's file
    QString serial; // --serial: the bridge's USB serial number
};

// The editor's units on a bus, as the windows run them, for one command of
// the command line: its questions answered by CliDialogs, its window a
// CliView. Settings files and backups are the editor's own (the same
// Documents folder), so that a backup made here is pruned there and back.
class PedalSession
{
public:
    PedalSession(UsbBackend& bus, QTextStream& err, const QString& documentsFolder = {});

    CliDialogs dialogs;
    CliView view;
    EditorContext context;
    EditorUnits units;

    // The devices on the bus, and the file of a device's serial port.
    QList<UsbDeviceInfo> devices();
    QString portPath(const UsbDeviceInfo& device) const;
    // The device `choice` names, or the only pedal when it names none; the
    // exit code and the reason (said already) when there is none.
    std::optional<UsbDeviceInfo> choose(const PedalChoice& choice, int* exitCode);
    // Links `device` and reads back its effect and settings, as Scan and Link
    // does. ExitCode::Ok, or the reason it failed (said already).
    int link(const UsbDeviceInfo& device);
    // choose() and link().
    int linkChosen(const PedalChoice& choice);

    // Notes, for the next command, which pedal stays in its bootloader (a
    // firmware upgrade cut short), or that none does.
    void rememberBootloader();

    // Runs the event loop until `done` holds or `timeout` has passed; false on time-out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    QString bootloaderNote() const;

    UsbBackend& m_bus;
};
