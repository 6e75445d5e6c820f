// Uploading the largest effect image: the time from the click to the last
// byte written to the virtual pedal, less the pauses the protocol asks for
// (the bypass message's own pause and the pedal's settle time in bypass).
// What remains is what the editor itself adds. Before an upload the editor
// backs up the pedal's settings, which reads them from the pedal: one run
// leaves that backup out (the upload alone), one keeps it and reports its
// own time apart (backup_ms).

#include "bench_support.h"
#include "editor_rig.h"
#include "process_figures.h"

#include "protocol/messages.h"

#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <chrono>

namespace {

bool selectEffect(EditorRig& editor, const QString& name)
{
    QListWidget* effects = editor.find<QListWidget>("lstEffects");
    for (int category = 0; category < editor.find<QListWidget>("lstCategory")->count();
         ++category) {
        editor.windows.browser.categoryClick(category);
        const auto items = effects->findItems(name, Qt::MatchExactly);
        if (!items.isEmpty()) {
            effects->setCurrentItem(items.first());
            editor.windows.browser.effetto_cliccato(items.first());
            return true;
        }
    }
    return false;
}

void uploadOfTheLargestImage(benchmark::State& state)
{
    const bool withBackup = state.range(0) != 0;
    QTemporaryDir documents; // where the backups go, not the user's documents
    SilentDialogs dialogs;
    EditorRig editor(dialogs, {}, Resources(), [&documents](EditorContext& context) {
        context.settingsFiles = SettingsFiles(documents.path());
    });
    TformMain& main = editor.main();
    EffectUpload& upload = editor.windows.upload;
    double backupMs = 0;
    if (withBackup) {
        upload.beforeUploading = [&backupMs, backUp = upload.beforeUploading] {
            QElapsedTimer clock;
            clock.start();
            const bool ok = backUp();
            backupMs += double(clock.nsecsElapsed()) / 1e6;
            return ok;
        };
    } else {
        upload.beforeUploading = {};
    }
    editor.trigger("menuScan");
    waitWithEvents(3000);
    if (!selectEffect(editor, QStringLiteral("Shimmer Reverb"))) {
        state.SkipWithError("no Shimmer Reverb");
        return;
    }
    const auto required = PedalMessages::bypass(true).pauseAfter + EffectUpload::BypassSettleTime;
    double overheadMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        upload.btnUploadClick();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        overheadMs += ms - double(std::chrono::milliseconds(required).count());
        state.PauseTiming();
        if (editor.pedal().hostWrites().last().size() != 9472)
            state.SkipWithError("the image was not written whole");
        editor.timer("TimerAutoRequest")->stop();
        waitWithEvents(300); // the pedal's answer reaches the window
        editor.timer("TimerAutoRequest")->stop();
        main.EnableEditorObjects(true);
        state.ResumeTiming();
    }
    state.counters["overhead_ms"] =
        benchmark::Counter(overheadMs, benchmark::Counter::kAvgIterations);
    if (withBackup)
        state.counters["backup_ms"] =
            benchmark::Counter(backupMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(uploadOfTheLargestImage)
    ->ArgName("backup")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
