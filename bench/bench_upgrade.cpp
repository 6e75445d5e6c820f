// A full Firmware_5 upgrade from the editor to korvo-pedal-sim over a
// pseudo-terminal, with the simulator taking a real pedal's time (wire time
// at 115200 8E1, flash programming, the USB bridge's latency timer).

#include "bench_support.h"
#include "firmware/tform_firmware_upgrade.h"
#include "shell/editor_context.h"
#include "shell/tform_main.h"
#include "simulator_process.h"
#include "usb/serial_port_backend.h"

#include <QAction>
#include <QTemporaryDir>

namespace {

class YesDialogs : public SilentDialogs
{
};

void firmwareUpgrade(benchmark::State& state)
{
    const QString latency = QString::number(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString link = dir.filePath("pedal");
        Simulator sim({"--realistic", "--latency", latency, "--bootloader", "--firmware", "4",
                       "--link", link});
        SerialPortBackend serial({{link, "FT230X Basic UART", "BENCH001"}});
        YesDialogs dialogs;
        EditorContext context(serial, dialogs);
        TformMain window(context);
        TformFirmwareUpgrade upgrade(context, window, window.bootloader);
        window.setFirmwareUpgradeWindow(&upgrade);
        window.menuFirmwareUpgradeMode->trigger(); // armed: the link probes
        window.menuScan->trigger();
        state.ResumeTiming();
        if (!upgrade.btnUpgradeFirmwareClick())
            state.SkipWithError("upgrade failed");
    }
}
BENCHMARK(firmwareUpgrade)->Arg(1)->Arg(16)->ArgName("latency_ms")->Iterations(1)
    ->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
