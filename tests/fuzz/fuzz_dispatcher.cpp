// What the pedal sends unasked, through the whole editor: notices that switch
// the panel to another effect, upload status texts, parameter changes applied
// to the panel's controls, EEPROM dumps and garbage, arriving in pieces, and
// now and then the cable pulled. The first byte of the input sets the size of
// the pieces (low seven bits) and whether the cable is pulled at the end
// (high bit).

#include "fake_usb_backend.h"
#include "fuzz_support.h"
#include "scripted_dialogs.h"

#include "core/editor_context.h"
#include "shell/editor_windows.h"

#include <QApplication>

namespace {

// One editor for the whole run: making its windows for every input would
// spend the run on widgets.
struct Editor
{
    Editor() : context(dialogs), windows(context, bus)
    {
        bus.devices = {{"KVFUZZ01", "FT230X Basic UART"}};
    }
    ScriptedDialogs dialogs;
    FakeUsbBackend bus;
    EditorContext context;
    EditorWindows windows;
};

Editor& editor()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    static Editor* editor = new Editor;
    return *editor;
}

} // namespace

// The editor and the fonts its windows load are made before the first input,
// so that what they keep for the whole run is not taken for a leak of one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    editor();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Editor& e = editor();
    UsbLink& link = e.windows.link;
    if (!link.isOpen())
        link.Open_USB_Device_By_Serial_Number(QStringLiteral("KVFUZZ01"));
    e.bus.writes.clear();
    e.dialogs.shown.clear();

    const QByteArray input = bytesOf(data + 1, size - 1);
    const qsizetype piece = 1 + (data[0] & 0x7f);
    for (qsizetype at = 0; at < input.size(); at += piece) {
        e.bus.incoming += input.mid(at, piece);
        e.windows.receive.DispatchReceivedData();
    }
    e.windows.receive.DispatchReceivedData();
    if (data[0] & 0x80) {
        // The cable pulled: whatever is still open is handed on as it stands,
        // and the editor lets go of the pedal.
        e.bus.failures[FakeUsbBackend::Op::Queue] = Ft::IoError;
        e.windows.receive.DispatchReceivedData();
        // Its timers would ask the fake bus for settings and wait for them.
        e.windows.units.timers.stopPedalTimers();
        QCoreApplication::processEvents();
        e.bus.failures.remove(FakeUsbBackend::Op::Queue);
        e.bus.incoming.clear();
    }

    // The panels replaced by a notice are deleted once control returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // What the pedal reports is shown, never echoed back to it: a change
    // sent back would make the pedal report it again.
    if (!e.bus.writes.isEmpty())
        __builtin_trap();
    const int bank = e.windows.formMain.checkedBank();
    if (bank < -1 || bank > 2)
        __builtin_trap(); // only Bank I..III exist
    return 0;
}
