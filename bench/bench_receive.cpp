// The receive path's cost: the 1 ms idle tick of a linked editor, and an
// EEPROM dump from the pedal until its 16 384 lines stand in the console.

#include "bench_support.h"
#include "console/tform_print.h"
#include "shell/editor_context.h"
#include "shell/tform_main.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>


namespace {

// An editor linked to the virtual pedal, its receive timer left to the benchmark.
struct LinkedEditor
{
    VirtualPedalBackend pedal;
    SilentDialogs dialogs;
    EditorContext context{pedal, dialogs};
    TformMain window{context};
    TformPrint console{context};

    LinkedEditor()
    {
        window.menuScan->trigger();
        window.Timer_USB_read.stop();
        context.log.flush();
    }
};

void idleReceiveTick(benchmark::State& state)
{
    LinkedEditor editor;
    for (auto _ : state)
        editor.window.receive.DispatchReceivedData();
}
BENCHMARK(idleReceiveTick);

void eepromDumpIntoTheConsole(benchmark::State& state)
{
    LinkedEditor editor;
    const QByteArray request = QByteArray::fromHex("0C5000000000");
    for (auto _ : state) {
        editor.pedal.pedal().hostWrite(request);
        editor.window.receive.DispatchReceivedData();
        editor.context.log.flush(); // the console shows the lines
        state.PauseTiming();
        editor.console.Memo1->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(eepromDumpIntoTheConsole)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
