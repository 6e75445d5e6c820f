// The parameter panel's cost: a pot dragged from one end of its track bar to
// the other (how many parameter messages it sends and what each costs the
// user interface, 1 ms pause included), and building a 16-parameter panel.

#include "bench_support.h"
#include "editor_rig.h"

#include <QAction>
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct EditorWithPanel
{
    SilentDialogs dialogs;
    EditorRig rig;
    TformFXParameters& panel = rig.panel();

    explicit EditorWithPanel(const QString& effect, Resources data = Resources())
        : rig(dialogs, PedalOptions(), std::move(data))
    {
        rig.trigger("menuScan");
        rig.timer("Timer_USB_read")->stop();
        rig.context.state.effectMatchesPedal = true;
        rig.windows.library.selectedEffectName = effect;
    }
    bool open()
    {
        return panel.open(rig.main().windowFrame(), rig.windows.library.selectedEffectName);
    }
};

// The slider's own style options, which tell where the look draws its handle.
struct StyledSlider : QSlider
{
    using QSlider::initStyleOption;
};

void potDragFromEndToEnd(benchmark::State& state)
{
    EditorWithPanel editor(QStringLiteral("Brass Fuzz"));
    editor.open();
    QSlider* bar = editor.panel.potBars[0];
    qsizetype messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        const qsizetype before = editor.rig.pedal().hostWrites().size();
        state.ResumeTiming();
        // Grab the handle where the look draws it, and pull it to the far end.
        QStyleOptionSlider option;
        static_cast<StyledSlider*>(bar)->initStyleOption(&option);
        const QPoint grip =
            bar->style()
                ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar)
                .center();
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        for (int x = grip.x() + 1; x <= bar->width(); ++x)
            QTest::mouseMove(bar, QPoint(x, grip.y()));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width(), grip.y()));
        if (bar->value() != bar->maximum()) {
            state.SkipWithError("the handle did not reach the end");
            break;
        }
        messages = editor.rig.pedal().hostWrites().size() - before;
    }
    state.counters["messages"] = double(messages);
    state.counters["time_per_message"] =
        benchmark::Counter(double(messages) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(potDragFromEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// An effect with the most parameters a panel shows: 9 pots, 6 switch lines
// (one a button), a selector, and 4 read-backs.
Resources sixteenParameterEffect(const QTemporaryDir& dir)
{
    QFile descriptor(dir.filePath("SIXTEEN_CTRLS"));
    descriptor.open(QIODevice::WriteOnly);
    descriptor.write("9614\r\n");
    for (int i = 0; i < 9; ++i)
        descriptor.write(QByteArray("Pot ") + QByteArray::number(i) + "\r\n");
    for (int i = 0; i < 5; ++i)
        descriptor.write(QByteArray("Switch ") + QByteArray::number(i) + ":OFF:ON\r\n");
    descriptor.write("Tap:Tap:Tap@\r\nMode;A;B;C;D\r\nR1\r\nR2\r\nR3\r\nR4\r\n");
    QFile image(dir.filePath("SIXTEEN"));
    image.open(QIODevice::WriteOnly);
    image.write(VirtualPedal::makeImage(0x20, 16).toHex().toUpper());
    return Resources(dir.path());
}

void buildSixteenParameterPanel(benchmark::State& state)
{
    QTemporaryDir dir;
    EditorWithPanel editor(QStringLiteral("Sixteen"), sixteenParameterEffect(dir));
    for (auto _ : state) {
        if (!editor.open())
            state.SkipWithError("panel not built");
        editor.panel.close();
    }
}
BENCHMARK(buildSixteenParameterPanel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
