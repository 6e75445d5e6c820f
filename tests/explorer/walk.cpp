#include "walk.h"

#include "explorer_world.h"
#include "invariants.h"
#include "step_actions.h"
#include "step_generator.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

constexpr int HangExitCode = 4;

// How long one step may take, wall clock, before it counts as a hang: far
// above the longest bounded wait of the editor (a firmware upgrade included).
int hangSeconds()
{
    return qEnvironmentVariableIsSet("KORVO_EXPLORE_HANG_SECONDS")
               ? qEnvironmentVariableIntValue("KORVO_EXPLORE_HANG_SECONDS")
               : 30;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The step under way, for the watchdog and the crash report.
std::atomic<std::int64_t> stepStarted{0};
char stepLine[512];

void reportAndExit(const char* what, int code)
{
    char text[700];
    const int n = std::snprintf(text, sizeof text, "explorer-%s in step: %s\n", what, stepLine);
    if (n > 0)
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text, size_t(std::min(n, 699)));
    _exit(code);
}

// A crash names its step before the process dies (the sanitizers report
// their own, with the stack).
#if defined(__SANITIZE_ADDRESS__)
#define KORVO_EXPLORER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVO_EXPLORER_ASAN 1
#endif
#endif
#ifndef KORVO_EXPLORER_ASAN
void onCrash(int signal)
{
    char text[700];
    const int n = std::snprintf(text, sizeof text, "explorer-crash (signal %d) in step: %s\n",
                                signal, stepLine);
    if (n > 0)
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text, size_t(std::min(n, 699)));
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
void catchCrashes()
{
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onCrash);
}
#else
void catchCrashes() {}
#endif

void startWatchdog()
{
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::int64_t started = stepStarted.load();
            if (started != 0 && nowMs() - started > hangSeconds() * 1000LL)
                reportAndExit("hang", HangExitCode);
        }
    }).detach();
}

} // namespace

int latencyForSeed(std::uint32_t seed)
{
    return seed % 2 ? 16 : 1;
}

int runWalk(const WalkOptions& options)
{
    QFile log(options.logPath);
    if (!options.logPath.isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "explorer: cannot write %s\n", qPrintable(options.logPath));
        return 2;
    }
    const auto record = [&](const Step& step) {
        const QByteArray line = step.toLine().toUtf8();
        qstrncpy(stepLine, line.constData(), sizeof stepLine);
        if (log.isOpen()) {
            log.write(line + '\n');
            log.flush();
        }
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };
    catchCrashes();
    startWatchdog();

    // The first line of every sequence sets the bridge's latency.
    QList<Step> replay = options.replay;
    Step setup{QStringLiteral("latency"), 0, {QString::number(latencyForSeed(options.seed))}};
    if (options.replaying && !replay.isEmpty() && replay.first().verb == QLatin1String("latency"))
        setup = replay.takeFirst();
    record(setup);
    ExplorerWorld world{std::chrono::milliseconds(setup.intArg(0))};
    Invariants invariants(world);
    if (qEnvironmentVariableIsSet("KORVO_EXPLORE_TRACE")) {
        world.rig->context.log.setMaxLines(1 << 22);
        world.rig->context.log.setMaxCharacters(qsizetype(1) << 34);
    }
    StepGenerator generator(options.seed, world);

    const int count = options.replaying ? int(replay.size()) : options.steps;
    for (int i = 0; i < count; ++i) {
        const Step step = options.replaying ? replay.at(i) : generator.next();
        record(step);
        stepStarted = nowMs();
        const bool done = performStep(world, step);
        // The events the step set off run before anything is checked.
        ExplorerWorld::letTimePass(20);
        const auto breach = invariants.check();
        stepStarted = 0;
        if (!done)
            std::printf("  (not possible here: skipped)\n");
        if (breach) {
            std::printf("explorer-breach %s: %s\n", qPrintable(breach->kind),
                        qPrintable(breach->detail));
            // The editor's own trace shows what led there.
            if (qEnvironmentVariableIsSet("KORVO_EXPLORE_TRACE")) {
                for (const QString& line : world.rig->context.log.lines())
                    std::printf("  trace: %s\n", qPrintable(line));
            }
            std::fflush(stdout);
            _exit(1); // the windows are left as they are: the breach is the finding
        }
    }
    std::printf("explorer-clean after %d steps\n", count);
    return 0;
}
