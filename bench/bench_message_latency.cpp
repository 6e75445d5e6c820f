// The time from the last byte of a pedal message on the serial line to the
// window showing it, through the pedal's USB bridge at a latency timer of
// 1 ms and of 16 ms: a knob's parameter change (taken by its length) and a
// bank notice (a text, which ends with the quiet after it). Each sample is a
// message sent at a random moment against the bridge's timer; the median and
// the 99th percentile of 200 are reported, in milliseconds.

#include "bench_support.h"
#include "editor_rig.h"
#include "process_figures.h"

#include <QEventLoop>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono;
constexpr int Samples = 200;

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[qsizetype(p * double(values.size() - 1))];
}

void messageReachesTheWindow(benchmark::State& state)
{
    const bool text = state.range(0) == 1;
    const auto latency = milliseconds(state.range(1));
    SilentDialogs dialogs;
    EditorRig editor(dialogs, {.effectNumber = 2,
                               .bankMode = text,
                               .realisticTiming = true,
                               .latencyTimer = latency,
                               .fixedLatency = true});
    editor.trigger("menuScan");
    waitWithEvents(3000); // the read-back and its settings read
    QSlider* pot = editor.panel().potBars[2];
    QRadioButton* banks[] = {editor.find<QRadioButton>("rdbtnBank1"),
                             editor.find<QRadioButton>("rdbtnBank2"),
                             editor.find<QRadioButton>("rdbtnBank3")};
    if (!pot || !pot->isEnabled()) {
        state.SkipWithError("not linked");
        return;
    }
    QList<double> delays;
    for (auto _ : state) {
        for (int i = 0; i < Samples; ++i) {
            // Quiet on the line, and a new phase against the bridge's timer.
            waitWithEvents(70 + QRandomGenerator::global()->bounded(20));
            QEventLoop loop;
            steady_clock::time_point shown{};
            auto seen = [&] {
                shown = steady_clock::now();
                loop.quit();
            };
            const int bank = (i + 1) % 3;
            const auto connection =
                text ? QObject::connect(banks[bank], &QRadioButton::toggled, &loop, seen)
                     : QObject::connect(pot, &QSlider::valueChanged, &loop, seen);
            const bool sent = text ? editor.pedal().selectBank(bank)
                                   : editor.pedal().moveControl(0, 2, 100 + i % 2 * 800);
            const auto lastByte = editor.pedal().lastByteOnWire();
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(connection);
            editor.timer("TimerAutoRequest")->stop(); // no settings read in between
            if (!sent || shown == steady_clock::time_point{}) {
                state.SkipWithError("the message never reached the window");
                return;
            }
            delays << duration<double, std::milli>(shown - lastByte).count();
        }
    }
    state.counters["median_ms"] = percentile(delays, 0.5);
    state.counters["p99_ms"] = percentile(delays, 0.99);
}
BENCHMARK(messageReachesTheWindow)
    ->ArgsProduct({{0, 1}, {1, 16}})
    ->ArgNames({"text", "latency_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
