// Start-up and memory: the time from starting the program to its main window
// painted (a fresh process each time, the editor's windows made as the
// program makes them), the resident memory then, and the resident memory
// before and after 1000 settings reads from the virtual pedal.

#include "bench_support.h"
#include "process_figures.h"
#include "core/editor_context.h"
#include "editor_rig.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

constexpr const char* ChildArgument = "--start-once";

// The child: the editor's windows over the virtual pedal, as the program
// starts them; it prints its resident memory once the main window has been
// painted, and ends.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::printf("shown %.1f\n", residentMiB());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int startOnce(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VirtualPedalBackend pedal;
    SilentDialogs dialogs;
    EditorContext context(dialogs);
    EditorWindows windows(context, pedal);
    FirstPaint firstPaint;
    windows.formMain.installEventFilter(&firstPaint);
    windows.formMain.show();
    return app.exec();
}

void startUpToTheMainWindow(benchmark::State& state)
{
    double resident = 0;
    for (auto _ : state) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {ChildArgument});
        if (!child.waitForFinished(10000)) {
            state.SkipWithError("the editor did not start");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QByteArray out = child.readAllStandardOutput();
        if (!out.startsWith("shown ")) {
            state.SkipWithError("no main window");
            return;
        }
        resident = out.mid(6).trimmed().toDouble();
    }
    state.counters["resident_MiB"] = resident;
}
BENCHMARK(startUpToTheMainWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void residentMemoryAcrossSettingsReads(benchmark::State& state)
{
    const int reads = qEnvironmentVariableIsSet("BENCH_SETTINGS_READS")
                          ? qEnvironmentVariableIntValue("BENCH_SETTINGS_READS")
                          : 1000;
    SilentDialogs dialogs;
    EditorRig editor(dialogs);
    EditorContext& context = editor.context;
    EditorWindows& windows = editor.windows;
    editor.trigger("menuScan");
    waitWithEvents(3000);
    // Two equal rounds of reads, the console cleared after each: the first
    // warms the allocator and the caches, so any growth from the first
    // cleared figure to the second is the editor's.
    for (auto _ : state) {
        malloc_trim(0);
        state.counters["resident_MiB_before"] = residentMiB();
        for (int round = 1; round <= 2; ++round) {
            for (int i = 0; i < reads; ++i) {
                if (!windows.readback.RequestSettingsFromPedal()) {
                    state.SkipWithError("a settings read failed");
                    return;
                }
                context.log.flush();
            }
            const std::string suffix = "_round" + std::to_string(round);
            state.counters["resident_MiB_after" + suffix] = residentMiB();
            // The trace keeps every line for the debug console: its share of
            // the growth, given back when the console is cleared.
            state.counters["trace_lines" + suffix] = double(context.log.lines().size());
            windows.formPrint.btnClearClick();
            malloc_trim(0);
            state.counters["resident_MiB_cleared" + suffix] = residentMiB();
        }
        state.counters["reads_per_round"] = reads;
    }
}
BENCHMARK(residentMemoryAcrossSettingsReads)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], ChildArgument) == 0)
        return startOnce(argc, argv);
    return runBenchmarks(argc, argv);
}
