// A full Firmware_5 upgrade to korvo-pedal-sim over a pseudo-terminal, with
// the simulator taking a real pedal's time (wire time at 115200 8E1, flash
// programming, the USB bridge's latency timer): the editor's upgrade, and
// stm32flash, a standard AN3155 host tool, writing the same image to the same
// simulator, with and without reading it back.

#include "bench_support.h"
#include "editor_rig.h"
#include "line_telling_backend.h"
#include "simulator_process.h"

#include "usb/serial_port_backend.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QStringList simulatorArguments(benchmark::State& state, const QString& link)
{
    return {"--realistic",  "--latency",  QString::number(state.range(0)),
            "--bootloader", "--firmware", "4",
            "--link",       link};
}

// The editor's whole upgrade (erase, write, read-back verification, version
// record, start); the write phase (erase and write) is reported beside it.
void editorUpgrade(benchmark::State& state)
{
    double writePhase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString link = dir.filePath("pedal");
        Simulator sim(simulatorArguments(state, link));
        SerialPortBackend serial({{link, "FT230X Basic UART", "BENCH001"}});
        LineTellingBackend bus(serial, sim);
        SilentDialogs dialogs;
        EditorRig editor(bus, dialogs);
        TformFirmwareUpgrade& upgrade = editor.windows.formFirmwareUpgrade;
        editor.trigger("menuFirmwareUpgradeMode"); // armed: the link probes
        editor.trigger("menuScan");
        QElapsedTimer clock;
        QObject::connect(upgrade.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
            if (value == upgrade.chunkCount && value > 0)
                writePhase = double(clock.nsecsElapsed()) / 1e9;
        });
        state.ResumeTiming();
        clock.start();
        if (!upgrade.btnUpgradeFirmwareClick())
            state.SkipWithError("upgrade failed");
    }
    state.counters["write_phase_s"] = writePhase;
}
BENCHMARK(editorUpgrade)
    ->Arg(1)
    ->Arg(16)
    ->ArgName("latency_ms")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// `korvo`, as a script runs it, against the simulator's terminal.
QProcess* startKorvo(QProcess& korvo, const QTemporaryDir& dir, const QString& link,
                     const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("KORVO_EXTRA_PORTS", link + "|FT230X Basic UART|BENCH001");
    korvo.setProcessEnvironment(env);
    korvo.start(QStringLiteral(KORVO_PROGRAM), arguments);
    return &korvo;
}

// `korvo upgrade --yes` from the pedal's application: backup, the way into the
// bootloader, then the same write, read-back, record and start as the window.
void commandLineUpgrade(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString link = dir.filePath("pedal");
        Simulator sim({"--realistic", "--latency", QString::number(state.range(0)), "--firmware",
                       "4", "--link", link});
        QProcess korvo;
        state.ResumeTiming();
        startKorvo(korvo, dir, link, {"upgrade", "--firmware", "5", "--yes"});
        if (!korvo.waitForFinished(240000) || korvo.exitCode() != 0)
            state.SkipWithError("korvo upgrade failed");
    }
}
BENCHMARK(commandLineUpgrade)
    ->Arg(1)
    ->Arg(16)
    ->ArgName("latency_ms")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// From `korvo effect`'s start to its exit: the program's start, the link, the
// effect and settings read back, the answer printed.
void commandLineEffect(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("pedal");
    Simulator sim({"--realistic", "--latency", QString::number(state.range(0)), "--link", link});
    for (auto _ : state) {
        QProcess korvo;
        startKorvo(korvo, dir, link, {"effect"});
        if (!korvo.waitForFinished(30000) || korvo.exitCode() != 0)
            state.SkipWithError("korvo effect failed");
    }
}
BENCHMARK(commandLineEffect)
    ->Arg(1)
    ->Arg(16)
    ->ArgName("latency_ms")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// stm32flash -w, with -v when state.range(1) is set.
void standardToolUpgrade(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    if (tool.isEmpty()) {
        state.SkipWithError("stm32flash is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("Firmware_5.bin");
    {
        QFile image(imagePath);
        const auto bytes = Resources().read(QStringLiteral("Firmware_5"));
        if (!bytes || !image.open(QIODevice::WriteOnly) || image.write(*bytes) != bytes->size()) {
            state.SkipWithError("cannot write the image");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        const QString link = dir.filePath("pedal");
        Simulator sim(simulatorArguments(state, link));
        QStringList arguments{"-m", "8n1", "-b", "115200", "-w", imagePath};
        if (state.range(1))
            arguments << "-v";
        arguments << link;
        QProcess flash;
        state.ResumeTiming();
        flash.start(tool, arguments);
        flash.waitForFinished(120000);
        if (flash.exitCode() != 0)
            state.SkipWithError("stm32flash failed");
        state.PauseTiming();
        if (sim.state()["mode"].toString() != "bootloader")
            state.SkipWithError("the simulator left its bootloader");
        state.ResumeTiming();
    }
}
BENCHMARK(standardToolUpgrade)
    ->ArgsProduct({{1, 16}, {0, 1}})
    ->ArgNames({"latency_ms", "verify"})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
