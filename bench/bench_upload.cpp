// Uploading the largest effect image: the time from the click to the last
// byte written to the virtual pedal, less the pauses the protocol asks for
// (the bypass message's own pause and the pedal's settle time in bypass).
// What remains is what the editor itself adds.

#include "bench_support.h"
#include "process_figures.h"
#include "protocol/messages.h"
#include "shell/editor_context.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>

#include <chrono>

namespace {

bool selectEffect(TformMain& main, const QString& name)
{
    for (int category = 0; category < main.lstCategory->count(); ++category) {
        main.browser->categoryClick(category);
        const auto items = main.lstEffects->findItems(name, Qt::MatchExactly);
        if (!items.isEmpty()) {
            main.lstEffects->setCurrentItem(items.first());
            main.browser->effetto_cliccato(items.first());
            return true;
        }
    }
    return false;
}

void uploadOfTheLargestImage(benchmark::State& state)
{
    VirtualPedalBackend pedal;
    SilentDialogs dialogs;
    EditorContext context(pedal, dialogs);
    EditorWindows windows(context);
    TformMain& main = windows.formMain;
    main.menuScan->trigger();
    waitWithEvents(3000);
    if (!selectEffect(main, QStringLiteral("Shimmer Reverb"))) {
        state.SkipWithError("no Shimmer Reverb");
        return;
    }
    const auto required = PedalMessages::bypass(true).pauseAfter + EffectUpload::BypassSettleTime;
    double overheadMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        main.upload.btnUploadClick();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        overheadMs += ms - double(std::chrono::milliseconds(required).count());
        state.PauseTiming();
        if (pedal.pedal().hostWrites().last().size() != 9472)
            state.SkipWithError("the image was not written whole");
        main.TimerAutoRequest.stop();
        waitWithEvents(300); // the pedal's answer reaches the window
        main.TimerAutoRequest.stop();
        main.EnableEditorObjects(true);
        state.ResumeTiming();
    }
    state.counters["overhead_ms"] =
        benchmark::Counter(overheadMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(uploadOfTheLargestImage)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
