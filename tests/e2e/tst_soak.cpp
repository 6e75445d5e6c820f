#include "editor_rig.h"
#include "process_figures.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// Upload, edit, read-back, save and load, again and again, against the
// virtual pedal: every cycle must work as the first did, and after the first
// ten, with the trace at the length it keeps, the editor's heap stays where
// it was: nothing is cleared between cycles. Built with the sanitizers (scripts/fuzz),
// LeakSanitizer checks at the end that nothing leaked. KORVO_SOAK_CYCLES sets the number of cycles.
class TestSoak : public QObject
{
    Q_OBJECT

    static int cycleCount()
    {
        return qEnvironmentVariableIsSet("KORVO_SOAK_CYCLES")
                   ? qEnvironmentVariableIntValue("KORVO_SOAK_CYCLES")
                   : 20;
    }

public:
    // A long soak outlasts Qt Test's five minutes for one function: allow
    // five seconds a cycle, more than a sanitizer build needs.
    static void allowTimeForCycles()
    {
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT",
                    QByteArray::number(std::max(300, 5 * cycleCount()) * 1000));
    }

    // Allocator slack and Qt's caches settle within this much.
    static constexpr double MaxHeapGrowthMiB = 0.5;

    // A few cycles fill it.
    static constexpr qsizetype TraceLines = 500;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cycles()
    {
        const int cycles = cycleCount();
        ScriptedDialogs dialogs;
        // A short trace, full after a few cycles, as a long session's is.
        EditorRig editor(dialogs, {.effectNumber = 2}, Resources(),
                         [](EditorContext& context) { context.log.setMaxLines(TraceLines); });
        TformMain& main = editor.main();
        TformFXParameters& panel = editor.windows.formFXParameters;
        editor.link();
        QTRY_VERIFY(panel.potBars[0] && panel.potBars[0]->isEnabled());
        editor.windows.browser.categoryClick(1); // Modulation, where Tape Echo is
        QTemporaryDir dir;
        const QString path = dir.filePath("soak.txt");

        double residentWarm = 0, heapWarm = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            // Looked up anew: the pedal's effect-number notice after an
            // upload rebuilds the list when it is read before being purged.
            const auto items =
                editor.find<QListWidget>("lstEffects")->findItems("Tape Echo", Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            editor.find<QListWidget>("lstEffects")->setCurrentItem(items.first());
            editor.windows.browser.effetto_cliccato(items.first());
            dialogs.answers.enqueue(true);
            editor.windows.upload.btnUploadClick();
            QTRY_COMPARE(editor.find<QLabel>("lblStatus")->text(), QString("Upload complete"));
            editor.timer("TimerAutoRequest")->stop(); // read back at once instead of 2 s later
            editor.windows.units.timers.doAutomaticRequest();
            QVERIFY(panel.potBars[0]->isEnabled());

            const int value = 1 + cycle % 1000;
            panel.potBars[0]->setValue(value);
            panel.multiSwitchBoxes[7]->setCurrentIndex(cycle % 6);
            QCOMPARE(editor.pedal().state().active().parameterWords[0], std::uint32_t(value) << 13);
            editor.find<QPushButton>("btnRequest")->click();
            QCOMPARE(panel.potBars[0]->value(), value);

            dialogs.files.enqueue(path);
            editor.trigger("menuSaveConfiguration");
            QCOMPARE(dialogs.shown.last(), "File saved successfully: " + path);
            panel.potBars[0]->setValue(0);
            dialogs.files.enqueue(path);
            editor.trigger("menuLoadConfiguration");
            QCOMPARE(dialogs.shown.last(), "File loaded successfully: " + path);
            QCOMPARE(editor.pedal().state().active().parameterWords[0], std::uint32_t(value) << 13);

            // The pedal's record of what it received is the test's, not the editor's.
            editor.pedal().forgetWhatWasReceived();
            dialogs.shown.clear();
            if (cycle == std::min(cycles - 1, 10))
                residentWarm = residentMiB(), heapWarm = heapInUseMiB();
        }
        const double heapEnd = heapInUseMiB();
        std::printf("soak: %d cycles; after 10 and at the end: resident memory %.1f and %.1f "
                    "MiB, heap in use %.2f and %.2f MiB\n",
                    cycles, residentWarm, residentMiB(), heapWarm, heapEnd);
        // Where the heap cannot be measured (under the sanitizers) both read 0.
        QVERIFY2(heapEnd - heapWarm < MaxHeapGrowthMiB, "the editor's heap kept growing");
        editor.trigger("menuDisconnect");
    }
};

int main(int argc, char** argv)
{
    TestSoak::allowTimeForCycles();
    QApplication app(argc, argv);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_soak.moc"
