// What a linked editor costs while nobody touches it: the share of one core
// its process uses over ten seconds of its own event loop, linked to the
// in-process virtual pedal and to korvo-pedal-sim over a pseudo-terminal.

#include "bench_support.h"
#include "editor_rig.h"
#include "process_figures.h"
#include "simulator_process.h"

#include "usb/serial_port_backend.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int IdleSeconds = 10;

void measureIdle(benchmark::State& state, UsbBackend& backend)
{
    SilentDialogs dialogs;
    EditorRig editor(backend, dialogs);
    editor.trigger("menuScan");
    if (!editor.timer("Timer_USB_read")->isActive()) {
        state.SkipWithError("not linked");
        return;
    }
    waitWithEvents(3000); // the read-back and its settings read end
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        waitWithEvents(IdleSeconds * 1000);
        state.counters["cpu_percent_of_one_core"] =
            100.0 * (processCpuSeconds() - cpuBefore) / IdleSeconds;
    }
}

void idleLinkedToTheVirtualPedal(benchmark::State& state)
{
    VirtualPedalBackend pedal;
    measureIdle(state, pedal);
}
BENCHMARK(idleLinkedToTheVirtualPedal)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void idleLinkedOverAPseudoTerminal(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("pedal");
    Simulator sim({"--effect", "2", "--link", link});
    SerialPortBackend serial({{link, "FT230X Basic UART", "BENCH001"}});
    measureIdle(state, serial);
}
BENCHMARK(idleLinkedOverAPseudoTerminal)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
