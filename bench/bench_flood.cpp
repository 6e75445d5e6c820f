// A pedal that floods the line: the editor linked to the in-process virtual
// pedal while it sends text at 1 MB/s or knob messages at 200 KB/s, with the
// debug console hidden (opened at the end) or open throughout. Reports the
// editor's resident memory and heap over the flood, as it starts, at its
// largest and as it ends (and their ratios), the share of one core it used,
// and the memory once the console has been opened. The flood lasts 20 s;
// KORVO_FLOOD_SECONDS sets another length (300 for five minutes). The
// figures over time go to standard error.

#include "bench_support.h"
#include "editor_rig.h"
#include "process_figures.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>

namespace {

int floodSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("KORVO_FLOOD_SECONDS");
    return seconds > 0 ? seconds : 20;
}

struct Figures
{
    double resident = residentMiB();
    double heap = heapInUseMiB();
};

void flood(benchmark::State& state, bool knobs, bool consoleOpen)
{
    SilentDialogs dialogs;
    EditorRig editor(dialogs, {.effectNumber = 2});
    editor.trigger("menuScan");
    waitWithEvents(3000); // the read-back and its settings read end
    if (!editor.linked()) {
        state.SkipWithError("not linked");
        return;
    }
    TformPrint& console = editor.windows.formPrint;
    if (consoleOpen)
        console.show();
    VirtualPedal& pedal = editor.pedal();
    const PedalFlood floodOf =
        knobs ? PedalFlood{*pedal.knobMessage(0, 1, 700), 200000} : PedalFlood{"noise ", 1000000};
    const int seconds = floodSeconds();
    const int sampleSeconds = std::max(1, seconds / 10);

    for (auto _ : state) {
        const Figures start;
        Figures largest = start;
        const double cpuBefore = processCpuSeconds();
        pedal.startFlood(floodOf);
        for (int t = sampleSeconds; t <= seconds; t += sampleSeconds) {
            waitWithEvents(sampleSeconds * 1000);
            const Figures now;
            largest.resident = std::max(largest.resident, now.resident);
            largest.heap = std::max(largest.heap, now.heap);
            std::fprintf(stderr, "%s, console %s, %3d s: resident %.1f MiB, heap %.1f MiB\n",
                         knobs ? "knobs" : "text", consoleOpen ? "open" : "hidden", t, now.resident,
                         now.heap);
        }
        pedal.stopFlood();
        const double cpu = processCpuSeconds() - cpuBefore;
        const Figures end;
        waitWithEvents(3000); // what was read is handled, the last settings read done
        console.show();
        waitWithEvents(500);
        const Figures withConsole;

        state.counters["resident_start_MiB"] = start.resident;
        state.counters["resident_max_MiB"] = largest.resident;
        state.counters["resident_end_MiB"] = end.resident;
        state.counters["resident_end_over_start"] = end.resident / start.resident;
        state.counters["heap_start_MiB"] = start.heap;
        state.counters["heap_max_MiB"] = largest.heap;
        state.counters["heap_end_MiB"] = end.heap;
        state.counters["heap_end_over_start"] = end.heap / start.heap;
        state.counters["resident_with_console_MiB"] = withConsole.resident;
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / seconds;
        state.counters["trace_characters"] = double(editor.context.log.characters());
        state.counters["console_lines"] = console.Memo1->blockCount();
    }
}

void textFlood(benchmark::State& state)
{
    flood(state, false, false);
}
BENCHMARK(textFlood)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void knobFlood(benchmark::State& state)
{
    flood(state, true, false);
}
BENCHMARK(knobFlood)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void textFloodWithTheConsoleOpen(benchmark::State& state)
{
    flood(state, false, true);
}
BENCHMARK(textFloodWithTheConsoleOpen)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
