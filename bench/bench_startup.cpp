// Start-up and memory: the time from starting the program to its main window
// painted (a fresh process each time, the editor's windows made as the
// program makes them), the resident memory then; the first opening of the
// effect information window, which loads the web engine; and the resident
// memory before and after 1000 settings reads from the virtual pedal.

#include "bench_support.h"
#include "process_figures.h"
#include "core/editor_context.h"
#include "editor_rig.h"
#include "looks/ui/page_view.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* ChildArgument = "--start-once";
constexpr const char* OpenInformationArgument = "--open-information";

// The child: the editor's windows over the virtual pedal, as the program
// starts them; it prints its resident memory once the main window has been
// painted. With `then`, it runs that next and lets it end the program.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<void()> then) : m_then(std::move(then)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [this] {
                std::printf("shown %.1f\n", residentMiB());
                std::fflush(stdout);
                if (m_then)
                    m_then();
                else
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
    std::function<void()> m_then;
};

// Opens the information window for an effect with a built-in description
// (no server named), and prints the time until its text shows and the
// resident memory then.
void openInformation(EditorWindows& windows)
{
    static QElapsedTimer clock;
    clock.start();
    windows.library.selectedEffectName = QStringLiteral("Basic IR Loader");
    windows.formFXInfo.showDescription();
    static QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&windows] {
        windows.formFXInfo.view()->readText([](const QString& text) {
            if (text.isEmpty() || !poll.isActive())
                return;
            poll.stop();
            std::printf("information %.1f %.1f\n", double(clock.nsecsElapsed()) / 1e6,
                        residentMiB());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    poll.start(5);
}

int startOnce(int argc, char** argv, bool thenOpenInformation)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does, for the web engine that may be loaded later.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    VirtualPedalBackend pedal;
    SilentDialogs dialogs;
    EditorContext context(dialogs);
    EditorWindows windows(context, pedal);
    FirstPaint firstPaint(thenOpenInformation ? std::function<void()>([&windows] {
        openInformation(windows);
    })
                                              : std::function<void()>());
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

// The first opening of the information window in a fresh editor: the time
// from the click to its text shown (the web engine loaded and started), and
// the resident memory before and after.
void firstOpeningOfTheInformationWindow(benchmark::State& state)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (geteuid() == 0) // the web engine's sandbox refuses root
        environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {ChildArgument, OpenInformationArgument});
        if (!child.waitForFinished(30000)) {
            state.SkipWithError("the window did not show its text");
            return;
        }
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        const QList<QByteArray> opened = lines.value(1).split(' ');
        if (!lines.value(0).startsWith("shown ") || opened.value(0) != "information") {
            state.SkipWithError("no information window");
            return;
        }
        state.SetIterationTime(opened.value(1).toDouble() / 1e3);
        state.counters["resident_MiB_before"] = lines.value(0).mid(6).trimmed().toDouble();
        state.counters["resident_MiB_after"] = opened.value(2).toDouble();
    }
}
BENCHMARK(firstOpeningOfTheInformationWindow)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
        return startOnce(argc, argv,
                         argc > 2 && std::strcmp(argv[2], OpenInformationArgument) == 0);
    return runBenchmarks(argc, argv);
}
