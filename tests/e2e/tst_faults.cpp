#include "editor_rig.h"
#include "scripted_dialogs.h"

#include "protocol/settings_block.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

// Faults of the pedal and its cable at every step of every flow, through the
// in-process virtual pedal: each ends in a clear message and a consistent
// window, loses no file, and the pedal can be used again afterwards.
namespace {

using Editor = EditorRig;

const QStringList Flows = {"link", "upload", "read-back", "save", "load", "upgrade"};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    QTemporaryDir dir;

    QString configurationPath() const { return dir.filePath("kept.txt"); }

    // Brings the editor to the flow's start; returns the action of the flow.
    std::function<void()> prepare(Editor& editor, const QString& flow)
    {
        if (flow == "link")
            return [&] { editor.trigger("menuScan"); };
        editor.link();
        if (flow == "upload") {
            editor.windows.browser.categoryClick(0);
            editor.find<QListWidget>("lstEffects")->setCurrentRow(1);
            editor.windows.browser.effetto_cliccato(
                editor.find<QListWidget>("lstEffects")->item(1));
            return [&] {
                dialogs.answers.enqueue(true);
                editor.find<QPushButton>("btnUpload")->click();
            };
        }
        if (flow == "read-back")
            return [&] { editor.find<QPushButton>("btnRequest")->click(); };
        if (flow == "save" || flow == "load") {
            dialogs.files.enqueue(configurationPath());
            editor.trigger("menuSaveConfiguration");
            // A load sends only what differs from the panel.
            editor.windows.formFXParameters.potBars[0]->setValue(777);
            editor.windows.formFXParameters.potBars[1]->setValue(555);
            return [&, flow] {
                dialogs.files.enqueue(configurationPath());
                (flow == "save" ? editor.find<QAction>("menuSaveConfiguration")
                                : editor.find<QAction>("menuLoadConfiguration"))
                    ->trigger();
            };
        }
        dialogs.answers.enqueue(true);
        editor.trigger("menuFirmwareUpgradeMode");
        return [&] { editor.windows.formFirmwareUpgrade.btnUpgradeFirmwareClick(); };
    }

    static QByteArray settingsRequest(int parameters)
    {
        return QByteArray(1, char(0x02)) + char(parameters);
    }

    // The panel of the pedal's running effect, enabled, at the values the pedal holds.
    static void showsWhatThePedalHolds(Editor& editor)
    {
        const EffectSlot& slot = editor.pedal().state().active();
        TformFXParameters& panel = editor.windows.formFXParameters;
        QVERIFY(editor.context.state.effectMatchesPedal);
        QVERIFY(panel.potBars[0] && panel.potBars[0]->isEnabled());
        for (int i = 0; i < 2; ++i)
            QCOMPARE(std::uint32_t(panel.potBars[size_t(i)]->value()) << 13,
                     slot.parameterWords[size_t(i)]);
    }

    // How many writes the flow makes when nothing goes wrong.
    int writesOf(const QString& flow)
    {
        ScriptedDialogs quiet;
        std::swap(dialogs, quiet);
        Editor editor(dialogs, {.effectNumber = 2, .firmwareVersion = 4});
        editor.context.state.requiredFirmwareVersion = 0;
        const auto run = prepare(editor, flow);
        const qsizetype before = editor.pedal().hostWrites().size();
        run();
        const int writes = int(editor.pedal().hostWrites().size() - before);
        std::swap(dialogs, quiet);
        return writes;
    }

    // The pedal with `options`, behind the USB bridge of the run's row: none
    // (every message whole), or the bridge at its latency timer, taking a
    // real pedal's time.
    static PedalOptions bridged(PedalOptions options)
    {
        QFETCH_GLOBAL(int, latencyMs);
        QFETCH_GLOBAL(bool, hostSetsLatency);
        if (latencyMs > 0) {
            options.realisticTiming = true;
            options.latencyTimer = std::chrono::milliseconds(latencyMs);
            options.fixedLatency = !hostSetsLatency;
        }
        return options;
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<bool>("hostSetsLatency");
        QTest::newRow("whole messages") << 0 << false;
        // Everything at 1 ms, the bootloader as well.
        QTest::newRow("bridge at 1 ms") << 1 << false;
        // The timer the editor asks for: 16 ms for the pedal's application,
        // 1 ms for its bootloader.
        QTest::newRow("bridge at 16 ms") << 16 << true;
    }
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        dialogs = ScriptedDialogs();
        QFile::remove(configurationPath());
    }

    // The cable pulled after each write of each flow (every write of the
    // short flows, a spread of them in the long upgrade).
    void disconnectAtEveryStep_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<int>("after");
        for (const QString& flow : Flows) {
            const int writes = writesOf(flow);
            QVERIFY2(writes > 0, qPrintable(flow));
            for (int n = 1; n <= writes; n = n < 8 ? n + 1 : n * 3)
                QTest::addRow("%s, write %d of %d", qPrintable(flow), n, writes) << flow << n;
        }
    }
    void disconnectAtEveryStep()
    {
        QFETCH(QString, flow);
        QFETCH(int, after);
        Editor editor(dialogs, bridged({.effectNumber = 2, .firmwareVersion = 4}));
        editor.context.state.requiredFirmwareVersion = 0;
        const auto run = prepare(editor, flow);
        QFile file(configurationPath());
        if (flow == "save") {
            // The user's file the save would replace: a save of the same
            // values as before would not show that it was written.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own file\n");
            file.close();
        }
        const QByteArray savedBefore = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
        file.close();

        editor.pedal().faults.disconnectAfterWrites = after;
        run();
        QTRY_VERIFY2_WITH_TIMEOUT(dialogs.shown.contains(PedalLinker::DisconnectedText),
                                  qPrintable(dialogs.shown.join(" | ")), 5000);
        QCOMPARE(dialogs.shown.count(PedalLinker::DisconnectedText), 1);
        QVERIFY(!editor.linked());
        QVERIFY(editor.find<QAction>("menuScan")->isEnabled());
        QVERIFY(!editor.find<QAction>("menuDisconnect")->isEnabled());
        QVERIFY(!editor.timer("Timer_USB_read")->isActive());
        QVERIFY(editor.find<QListWidget>("lstCategory")->isEnabled());
        QVERIFY(file.open(QIODevice::ReadOnly) || savedBefore.isEmpty());
        QCOMPARE(file.readAll(), savedBefore); // a save cut short writes nothing
        file.close();

        // Back again: it links without a restart.
        editor.pedal().plugIn();
        editor.trigger("menuScan");
        QVERIFY(editor.linked());
    }

    // A pedal that stops answering at one exchange: a message, and the
    // controls come back.
    void silenceAtEachExchange_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("message");
        QTest::newRow("link") << "link" << ReceivePath::NoAnswerText;
        QTest::newRow("upload") << "upload" << EffectUpload::NoConfirmationText;
        QTest::newRow("read-back") << "read-back" << ReceivePath::NoAnswerText;
        QTest::newRow("save") << "save" << ReceivePath::NoAnswerText;
        QTest::newRow("upgrade") << "upgrade"
                                 << "The firmware upgrade stopped at the erase";
    }
    void silenceAtEachExchange()
    {
        QFETCH(QString, flow);
        QFETCH(QString, message);
        Editor editor(dialogs, bridged({.effectNumber = 2, .firmwareVersion = 4}));
        editor.context.state.requiredFirmwareVersion = 0;
        editor.windows.upload.confirmationTimeout = std::chrono::milliseconds(300);
        const auto run = prepare(editor, flow);
        editor.pedal().faults.silent = true;
        run();
        QTRY_VERIFY2_WITH_TIMEOUT(!dialogs.shown.filter(message.left(40)).isEmpty(),
                                  qPrintable(dialogs.shown.join(" | ")), 8000);
        QVERIFY(!editor.context.guard.busy());
        if (flow != "link" && flow != "upgrade") {
            QVERIFY(editor.find<QListWidget>("lstEffects")->isEnabled());
            // Request Settings acts on the pedal's effect: not while another is previewed.
            QTRY_COMPARE(editor.find<QPushButton>("btnRequest")->isEnabled(),
                         editor.context.state.effectMatchesPedal);
        }
        QVERIFY(!QFile::exists(configurationPath()) || flow != "save" ||
                dialogs.shown.contains(ConfigurationCommands::NoFreshSettingsText));
        editor.pedal().faults.silent = false;
    }

    // Replies in pieces, and garbage the pedal sends unasked: the link and
    // its read-back still work, and nothing is taken for what it is not.
    void splitRepliesAndGarbage()
    {
        Editor editor(dialogs, bridged({.effectNumber = 2}));
        editor.pedal().faults.splitPieces = 4;
        editor.pedal().faults.splitGap = std::chrono::milliseconds(20);
        editor.link();
        QVERIFY(editor.linked());
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(editor.windows.formFXParameters.potBars[0]->isEnabled());

        const int bank = editor.main().checkedBank();
        editor.pedal().faults.splitPieces = 1;
        for (const QByteArray& garbage :
             {QByteArray("\x00\xFF\x13garbage", 10), QByteArray("0"), QByteArray("1Z"),
              QByteArray::fromHex("AA"), QByteArray::fromHex("AB0102")})
            editor.pedal().sendUnasked(garbage);
        QTRY_VERIFY_WITH_TIMEOUT(
            dialogs.shown.contains("The EEPROM dump is incomplete: only 2 of 16384 bytes arrived."),
            3000);
        QCOMPARE(editor.main().checkedBank(), bank);
        QVERIFY(editor.context.log.lines().contains("parameter change of 1 bytes ignored"));
        QVERIFY(editor.context.log.lines().contains("notice without a number ignored"));
        QTRY_VERIFY(editor.windows.formFXParameters.potBars[0]->isEnabled());
    }

    // A notice the pedal sends right behind an answer, arriving with it in
    // one read: the answer is still understood, the notice taken for nothing
    // else, and the window goes on as before.
    void mergedReplies_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QByteArray>("notice");
        const QByteArray knobMoved = QByteArray::fromHex("AA00010203");
        for (const QString flow : {"link", "read-back", "save"}) {
            QTest::addRow("%s, bank notice", qPrintable(flow)) << flow << QByteArray("02");
            QTest::addRow("%s, knob moved", qPrintable(flow)) << flow << knobMoved;
        }
        // A blank line after the settings reply is no part of a refused one.
        for (const QString flow : {"read-back", "save"})
            QTest::addRow("%s, blank line", qPrintable(flow)) << flow << QByteArray("\r\n");
    }
    void mergedReplies()
    {
        QFETCH(QString, flow);
        QFETCH(QByteArray, notice);
        Editor editor(dialogs, bridged({.effectNumber = 2}));
        const auto run = prepare(editor, flow);
        editor.pedal().faults.mergeIntoNextAnswer = notice;
        run();
        QTRY_VERIFY(!editor.timer("TimerAutoRequest")->isActive() && !editor.context.guard.busy());
        QVERIFY(editor.pedal().faults.mergeIntoNextAnswer.isEmpty()); // it went out
        QVERIFY(editor.linked());
        QVERIFY2(dialogs.shown.filter("successfully").size() == dialogs.shown.size(),
                 qPrintable(dialogs.shown.join(" | ")));
        const QSlider* pot = editor.windows.formFXParameters.potBars[0];
        QVERIFY(pot->isEnabled());
        QCOMPARE(std::uint32_t(pot->value()) << 13,
                 editor.pedal().state().active().parameterWords[0]);
        // The knob moved parameter 1 to 0x0203 after the answer: the panel shows it.
        if (notice.startsWith(char(0xAA)))
            QTRY_COMPARE(editor.windows.formFXParameters.potBars[1]->value(), 0x0203);
    }

    // Effect 2, Bank II and effect 2 again, written by the pedal in one
    // write: three notices, never one effect number the editor does not know.
    void threeNoticesInOneWrite()
    {
        Editor editor(dialogs, bridged({.effectNumber = 2, .bankMode = true, .bank = 1}));
        editor.link();
        QVERIFY(dialogs.shown.isEmpty());
        editor.main().checkBank(0);
        const qsizetype before = editor.pedal().hostWrites().size();
        editor.pedal().sendUnasked("12"
                                   "01"
                                   "12");
        // The bank notice, before the settings read the effect notice asks for.
        QTRY_COMPARE_WITH_TIMEOUT(editor.main().checkedBank(), 1, 1000);
        QVERIFY(editor.context.state.effectMatchesPedal);
        // That read goes out for the running effect's parameters, and its answer fills the panel.
        const int n = editor.windows.parameters.numParameters();
        QCOMPARE(n, int(editor.pedal().state().active().numParameters));
        QTRY_VERIFY(editor.pedal().hostWrites().mid(before).contains(settingsRequest(n)));
        QTRY_VERIFY(!editor.context.guard.busy() && !editor.timer("TimerAutoRequest")->isActive());
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        showsWhatThePedalHolds(editor);
    }

    // The pedal wrote its bank notice in the same write just ahead of its
    // settings reply: the reply's first number is still its own.
    void aNoticeGluedBeforeTheSettingsReply()
    {
        Editor editor(dialogs, bridged({.effectNumber = 2, .bankMode = true, .bank = 1}));
        editor.link();
        editor.pedal().state().active().parameterWords[0] = 11u << 13;
        editor.pedal().faults.noticeBeforeSettingsReply = "01";
        editor.find<QPushButton>("btnRequest")->click();
        QVERIFY(editor.pedal().faults.noticeBeforeSettingsReply.isEmpty()); // it went out
        QCOMPARE(editor.windows.formFXParameters.potBars[0]->value(), 11);
        // The notice is the pedal's message of its own.
        QTRY_VERIFY(editor.context.log.lines().contains("Data(ASCII): 01"));
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        showsWhatThePedalHolds(editor);
    }

    // Every settings reply stops short in its last number: each read is
    // refused, its tail taken for no notice, and the refusal said once
    // until the user asks again.
    void everySettingsReplyCutShort_data()
    {
        QTest::addColumn<int>("midiChannel"); // the last number, whose line end is lost
        QTest::newRow("tail 10, no empty pedal") << 10;
        QTest::newRow("tail 12, no effect 2") << 12;
    }
    void everySettingsReplyCutShort()
    {
        QFETCH(int, midiChannel);
        Editor editor(dialogs, bridged({.effectNumber = 2}));
        VirtualPedal& pedal = editor.pedal();
        pedal.state().midiChannel = std::uint8_t(midiChannel);
        pedal.faults.cutSettingsReplies = 2;
        editor.link();
        const QByteArray request = settingsRequest(pedal.state().active().numParameters);
        const auto requests = [&] { return pedal.hostWrites().count(request); };
        const auto idle = [&] {
            return !editor.context.guard.busy() && !editor.timer("TimerAutoRequest")->isActive();
        };
        QCOMPARE(requests(), 1);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("incomplete or damaged"));
        // Nothing asks again on its own.
        QTest::qWait(editor.timer("TimerAutoRequest")->interval() + 500);
        QCOMPARE(requests(), 1);

        // A knob turned on the pedal: the read it brings is refused without another box.
        pedal.moveControl(0, 0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 2, 5000);
        QTRY_VERIFY(idle());
        QCOMPARE(dialogs.shown.size(), 1);

        // The user asks: told again.
        editor.find<QPushButton>("btnRequest")->click();
        QTRY_VERIFY(idle());
        QCOMPARE(requests(), 3);
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown.last(), dialogs.shown.first());
    }

    // A pedal that floods the line, with knob messages or text: a read
    // finds its reply between knob messages, a refusal is said once at most,
    // and once the pedal is quiet the panel shows what it holds.
    void aPedalThatFloods_data()
    {
        QTest::addColumn<bool>("knobs");
        QTest::newRow("knob messages at 200 KB/s") << true;
        QTest::newRow("text at 1 MB/s") << false;
    }
    void aPedalThatFloods()
    {
        QFETCH(bool, knobs);
        Editor editor(dialogs, bridged({.effectNumber = 2}));
        editor.link();
        VirtualPedal& pedal = editor.pedal();
        const SettingsBlockLayout layout(pedal.state().active().numParameters);
        const QByteArray& block = editor.context.state.settingsBlock;
        const auto stop = qScopeGuard([&] { pedal.stopFlood(); }); // also when a check fails
        // Changed on the pedal without a word: only a read shows it.
        pedal.state().midiChannel = 7;
        if (knobs) {
            pedal.startFlood({*pedal.knobMessage(0, 1, 700), 200000});
            QTRY_VERIFY_WITH_TIMEOUT(
                block.size() == layout.size() && block[layout.midiChannel()] == 7, 8000);
        } else {
            pedal.startFlood({"noise ", 1000000});
            QTest::qWait(3000);
        }
        pedal.stopFlood();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.context.guard.busy() &&
                                     !editor.timer("TimerAutoRequest")->isActive() &&
                                     !editor.windows.receive.nextDeadline(),
                                 15000);
        QVERIFY2(dialogs.shown.size() <= 1 &&
                     dialogs.shown.filter("incomplete or damaged").size() == dialogs.shown.size(),
                 qPrintable(dialogs.shown.join(" | ")));
        showsWhatThePedalHolds(editor);
    }

    // A NACK at each step of the bootloader's protocol stops the upgrade
    // with a message; the pedal stays in its bootloader for another try.
    void nackAtEveryBootloaderStep_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("where");
        QTest::newRow("erase command") << int(Bootloader::Erase) << 0 << "the erase";
        QTest::newRow("erase parameter") << int(Bootloader::Erase) << 1 << "the erase";
        QTest::newRow("write command") << int(Bootloader::WriteMemory) << 0 << "chunk 1 of";
        QTest::newRow("write address") << int(Bootloader::WriteMemory) << 1 << "chunk 1 of";
        QTest::newRow("write data") << int(Bootloader::WriteMemory) << 2 << "chunk 1 of";
        QTest::newRow("read command") << int(Bootloader::ReadMemory) << 0 << "";
        QTest::newRow("read address") << int(Bootloader::ReadMemory) << 1 << "verification";
        QTest::newRow("read count") << int(Bootloader::ReadMemory) << 2 << "verification";
        QTest::newRow("go command") << int(Bootloader::Go) << 0 << "the start";
        QTest::newRow("go address") << int(Bootloader::Go) << 1 << "the start";
    }
    void nackAtEveryBootloaderStep()
    {
        QFETCH(int, command);
        QFETCH(int, stage);
        QFETCH(QString, where);
        QFETCH_GLOBAL(int, latencyMs);
        if (latencyMs > 0)
            QSKIP("Each bootloader answer is one byte: the bridge changes only when it comes, "
                  "and the end-to-end suite upgrades through the bridge at both latencies.");
        Editor editor(dialogs, {.effectNumber = 2, .firmwareVersion = 4});
        const auto run = prepare(editor, "upgrade");
        editor.pedal().setNackFault(Bootloader::NackFault{std::uint8_t(command), stage, false});
        run();
        if (where.isEmpty()) {
            // A refused Read Memory command means a protected flash: said, and
            // the upgrade goes on to the end.
            QVERIFY2(dialogs.shown.filter("could not be verified").size() == 1,
                     qPrintable(dialogs.shown.join(" | ")));
            QCOMPARE(int(editor.pedal().flash().firmwareVersion()), 5);
            QVERIFY(!editor.pedal().inBootloader());
            return;
        }
        QVERIFY2(dialogs.shown.last().contains("stopped at " + where),
                 qPrintable(dialogs.shown.last()));
        QVERIFY(editor.windows.formFirmwareUpgrade.btnUpgradeFirmware->isEnabled());
        QVERIFY(!editor.windows.formFirmwareUpgrade.isHidden());
        if (command != int(Bootloader::Go)) {
            editor.pedal().setNackFault(std::nullopt);
            QVERIFY(editor.windows.formFirmwareUpgrade.btnUpgradeFirmwareClick());
            QCOMPARE(int(editor.pedal().flash().firmwareVersion()), 5);
        }
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
