// The receive path's cost: the 1 ms idle tick of a linked editor, an EEPROM
// dump from the pedal until its 16 384 lines stand in the console, and the
// console with 100 000 lines in it.

#include "bench_support.h"
#include "editor_rig.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>

namespace {

// An editor linked to the virtual pedal, its receive timer left to the benchmark.
struct LinkedEditor
{
    SilentDialogs dialogs;
    EditorRig rig{dialogs};
    EditorContext& context = rig.context;
    ReceivePath& receive = rig.windows.receive;
    TformPrint& console = rig.windows.formPrint;

    LinkedEditor()
    {
        rig.trigger("menuScan");
        rig.timer("Timer_USB_read")->stop();
        context.log.flush();
    }
};

void idleReceiveTick(benchmark::State& state)
{
    LinkedEditor editor;
    for (auto _ : state)
        editor.receive.DispatchReceivedData();
}
BENCHMARK(idleReceiveTick);

void eepromDumpIntoTheConsole(benchmark::State& state)
{
    LinkedEditor editor;
    const QByteArray request = QByteArray::fromHex("0C5000000000");
    for (auto _ : state) {
        editor.rig.pedal().hostWrite(request);
        editor.receive.DispatchReceivedData();
        editor.context.log.flush(); // the console shows the lines
        state.PauseTiming();
        editor.console.Memo1->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(eepromDumpIntoTheConsole)->Unit(benchmark::kMillisecond);

// The console with 100 000 lines in it: filling it, then what one more
// traced line costs the user interface (its view update and scroll).
void consoleFilledWith100000Lines(benchmark::State& state)
{
    LinkedEditor editor;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            editor.context.log.write(QStringLiteral("%1: FF").arg(i));
        editor.context.log.flush();
        state.PauseTiming();
        editor.console.Memo1->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(consoleFilledWith100000Lines)->Unit(benchmark::kMillisecond);

void oneMoreLineWith100000InTheConsole(benchmark::State& state)
{
    LinkedEditor editor;
    editor.console.show();
    for (int i = 0; i < 100000; ++i)
        editor.context.log.write(QStringLiteral("%1: FF").arg(i));
    editor.context.log.flush();
    QApplication::processEvents();
    for (auto _ : state) {
        editor.context.log.write(QStringLiteral("data sent pot 0: 010AE2004C4000"));
        editor.context.log.flush();
        QApplication::processEvents(); // repaint
    }
}
BENCHMARK(oneMoreLineWith100000InTheConsole)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
