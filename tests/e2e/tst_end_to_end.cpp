#include "editor_rig.h"
#include "line_telling_backend.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"
#include "wav_file.h"

#include "params/parameter_tables.h"
#include "params/ui/switch_button.h"
#include "protocol/pedal_linker.h"
#include "usb/serial_port_backend.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Whole flows as a user meets them: korvo-pedal-sim on a pseudo-terminal, the
// editor's real windows on the serial-port path. Every step is checked on the
// pedal's side as well: its state and the messages it received.
namespace {

// The simulator as a real pedal is met: taking its time on the wire and in
// flash, behind the USB bridge at the latency timer of the run's row.
QStringList bridged(QStringList simArguments)
{
    QFETCH_GLOBAL(int, latencyMs);
    return simArguments << "--realistic"
                        << "--latency" << QString::number(latencyMs);
}

// A pedal on a pseudo-terminal and an editor with every window, linked over it.
struct Rig
{
    Rig(ScriptedDialogs& dialogs, QStringList simArguments)
        : sim(bridged(simArguments) << "--link" << linkPath),
          serial({{linkPath, "FT230X Basic UART", "KVE2E001"}}), bus(serial, sim), app(bus, dialogs)
    {
    }

    TformFXParameters& panel() { return app.panel(); }
    QJsonObject effect() { return sim.state()["effect"].toObject(); }
    int received() { return sim.state()["messagesReceived"].toInt(); }
    // The messages the pedal received from the from-th on, in hex.
    QStringList receivedSince(int from)
    {
        QStringList messages;
        const QJsonArray all =
            QJsonDocument::fromJson(sim.command("received " + QByteArray::number(from)).toUtf8())
                .array();
        for (const QJsonValue& m : all)
            messages << m.toString();
        return messages;
    }
    void selectEffect(const QString& name)
    {
        for (int category = 0; category < app.find<QListWidget>("lstCategory")->count();
             ++category) {
            windows.browser.categoryClick(category);
            const auto items =
                app.find<QListWidget>("lstEffects")->findItems(name, Qt::MatchExactly);
            if (!items.isEmpty()) {
                app.find<QListWidget>("lstEffects")->setCurrentItem(items.first());
                windows.browser.effetto_cliccato(items.first());
                return;
            }
        }
        QFAIL(qPrintable("no effect " + name));
    }
    QString storedImageHex(const QString& name)
    {
        return windows.library.resources()
            .readLines(EffectLibrary::format_resource_name(name))
            ->first();
    }
    // Scan and Link, and the read-back that follows it.
    void link()
    {
        app.trigger("menuScan");
        settle();
    }
    // Waits until the editor has taken in what the pedal sent and read its
    // settings back, as a user would before the next click.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!app.timer("TimerAutoRequest")->isActive() &&
                                     !context.guard.busy() && !context.state.applyingSettings,
                                 5000);
    }
    // The upload messages received from the from-th on, in hex.
    QStringList uploadsSince(int from)
    {
        QStringList uploads = receivedSince(from);
        uploads.removeIf([](const QString& m) { return m.size() < 1000; });
        return uploads;
    }
    QList<int> potValues()
    {
        QList<int> values;
        for (QSlider* pot : panel().potBars)
            values << (pot ? pot->value() : -1);
        return values;
    }
    bool linked() const { return app.linked(); }

    QTemporaryDir dir;
    QString linkPath = dir.filePath("pedal");
    Simulator sim;
    SerialPortBackend serial;
    LineTellingBackend bus;
    EditorRig app;
    EditorContext& context = app.context;
    EditorWindows& windows = app.windows;
};

quint32 word(const QJsonObject& effect, int i)
{
    return quint32(effect["words"].toArray()[i].toInteger());
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;

    // The upload is confirmed, then the pedal's status reaches the window.
    void upload(Rig& rig)
    {
        dialogs.answers.enqueue(true);
        rig.app.find<QPushButton>("btnUpload")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(rig.app.find<QLabel>("lblStatus")->text() != "Uploading...",
                                  qPrintable(dialogs.shown.join(" | ")), 10000);
        QCOMPARE(rig.app.find<QLabel>("lblStatus")->text(), QString("Upload complete"));
        rig.settle(); // the pedal's notices and the settings read that follow
    }

private slots:
    void initTestCase_data()
    {
        // A pseudo-terminal cannot carry the editor's request for a timer:
        // the pedal keeps its own.
        QTest::addColumn<int>("latencyMs");
        QTest::newRow("bridge at 1 ms") << 1;
        QTest::newRow("bridge at 16 ms") << 16;
    }
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { dialogs = ScriptedDialogs(); }

    void linkReadsThePedalBack()
    {
        Rig rig(dialogs, {"--effect", "2"}); // Tape Echo
        rig.link();
        QVERIFY(rig.linked());
        QCOMPARE(rig.app.find<QLabel>("lblDeviceName")->text(),
                 QString("FT230X Basic UART linked"));
        QCOMPARE(rig.app.find<QListWidget>("lstEffects")->currentItem()->text(),
                 QString("Tape Echo"));
        QTRY_VERIFY(rig.panel().isVisible());
        // The effect query, then the settings request for its nine parameters.
        QTRY_VERIFY(rig.receivedSince(0).contains("0208"));
        QCOMPARE(rig.receivedSince(0).first(), QString("0600"));
        QVERIFY(rig.app.find<QPushButton>("btnAssign")->isEnabled());
        QVERIFY(dialogs.shown.isEmpty());
    }

    void uploadInPresetModeAndIntoEachBank()
    {
        Rig rig(dialogs, {});
        rig.link();
        rig.selectEffect("Tape Echo");
        int before = rig.received();
        upload(rig);
        QCOMPARE(rig.uploadsSince(before), QStringList{rig.storedImageHex("Tape Echo")});
        QCOMPARE(rig.effect()["number"].toInt(), 2);
        QVERIFY(!rig.sim.state()["bankMode"].toBool());

        rig.app.trigger("menuModeBank");
        const QList<QPair<QRadioButton*, QString>> banks = {
            {rig.app.find<QRadioButton>("rdbtnBank1"), "Auto Wah"},
            {rig.app.find<QRadioButton>("rdbtnBank2"), "Noise Gate"},
            {rig.app.find<QRadioButton>("rdbtnBank3"), "Ring Modulator"}};
        for (int bank = 0; bank < 3; ++bank) {
            banks[bank].first->setChecked(true);
            rig.selectEffect(banks[bank].second);
            before = rig.received();
            upload(rig);
            // The bank's upload code replaces the image's first byte.
            const QStringList uploads = rig.uploadsSince(before);
            QCOMPARE(uploads.size(), 1);
            const QString& sent = uploads.first();
            QCOMPARE(sent.left(2), QString("%1").arg(0xE + bank, 2, 16, QChar('0')).toUpper());
            QCOMPARE(sent.mid(2), rig.storedImageHex(banks[bank].second).mid(2));
            QCOMPARE(rig.sim.state()["bank"].toInt(), bank);
            QVERIFY(rig.sim.state()["bankMode"].toBool());
        }
        QCOMPARE(rig.effect()["number"].toInt(), 0x1A);
    }

    void everyKindOfControlReachesThePedal()
    {
        Rig rig(dialogs, {"--effect", "2"}); // pots, a tap button, a multi-switch
        rig.link();
        QTRY_VERIFY(rig.panel().potBars[0]->isEnabled());
        TformFXParameters& panel = rig.panel();

        panel.potBars[1]->setValue(700);
        QTRY_COMPARE(word(rig.effect(), 1), 700u << 13);
        panel.buttonControls[6]->click();
        QTRY_COMPARE(word(rig.effect(), 6), 0x00800000u);
        panel.buttonControls[6]->click();
        QTRY_COMPARE(word(rig.effect(), 6), 0u);
        panel.multiSwitchBoxes[7]->setCurrentIndex(3);
        QTRY_VERIFY(word(rig.effect(), 7) != 0);
        // Read back from the pedal, every control shows what was set.
        rig.app.find<QPushButton>("btnRequest")->click();
        QCOMPARE(panel.potBars[1]->value(), 700);
        QCOMPARE(panel.multiSwitchBoxes[7]->currentIndex(), 3);

        // A switch, on another effect.
        rig.selectEffect("Amber Overdrive");
        upload(rig);
        QTRY_VERIFY(panel.switchControls[4] && panel.switchControls[4]->isEnabled());
        const bool was = panel.switchControls[4]->isChecked();
        panel.switchControls[4]->click();
        QTRY_COMPARE(word(rig.effect(), 4), was ? 0u : 0x00800000u);
        QCOMPARE(panel.stateLabels[4]->text(), QString(was ? "SILICON" : "LED"));
    }

    void aKnobOnThePedalMovesThePanel()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.panel().potBars[2]->isEnabled());
        QCOMPARE(rig.sim.command("move 0 2 500"), QString("ok"));
        QTRY_COMPARE(rig.panel().potBars[2]->value(), 500);
        QCOMPARE(rig.app.find<QLabel>("lblStatus")->text(), QString("Upload Status Unknown"));
        QCOMPARE(word(rig.effect(), 2), 500u << 13);
    }

    // With the panel closed a knob on the pedal is still read back, and the
    // panel shows it when the effect is opened again.
    void aKnobWithThePanelClosed()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        rig.panel().close();
        QCOMPARE(rig.sim.command("move 0 2 500"), QString("ok"));
        QTRY_COMPARE(rig.windows.parameters.parameterValues.value(2), 500);
        rig.settle();
        rig.selectEffect("Tape Echo");
        QCOMPARE(rig.panel().potBars[2]->value(), 500);
        QVERIFY(rig.panel().potBars[2]->isEnabled());
    }

    // A knob turned on the pedal sends a stream of parameter changes, which
    // the bridge cuts and glues: every one is applied once and in order, the
    // panel ends on the knob's last value, and one settings read follows.
    void aKnobTurnedOnThePedal_data()
    {
        QTest::addColumn<QByteArray>("turn");
        QTest::addColumn<int>("last");
        QTest::newRow("100 values in a second") << QByteArray("turn 0 2 0 1000 100 10") << 1000;
        QTest::newRow("50 moves, 2 ms apart") << QByteArray("turn 0 2 1000 0 50 2") << 0;
    }
    void aKnobTurnedOnThePedal()
    {
        QFETCH(QByteArray, turn);
        QFETCH(int, last);
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.panel().potBars[2]->isEnabled());
        const int received = rig.received();
        const qsizetype traced = rig.context.log.lines().size();
        const int steps = turn.split(' ').at(5).toInt();
        QCOMPARE(rig.sim.command(turn), QString("ok"));
        auto handled = [&] {
            return rig.context.log.lines().mid(traced).filter("Data(ASCII): ").size();
        };
        QTRY_VERIFY(handled() >= steps);
        rig.settle(); // the settings read two seconds after the first change
        const QStringList trace = rig.context.log.lines().mid(traced);
        QCOMPARE(handled(), steps); // no message cut or glued
        QVERIFY(trace.filter("ignored").isEmpty());
        QCOMPARE(rig.panel().potBars[2]->value(), last);
        QCOMPARE(rig.receivedSince(received).filter(QRegularExpression("^02")).size(), 1);
        QCOMPARE(word(rig.effect(), 2), std::uint32_t(last) << 13);
    }

    void assignReverseAndStore()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.app.find<QPushButton>("btnAssign")->isEnabled());
        TformFXParameters& panel = rig.panel();
        panel.assignBoxes[1]->setCurrentIndex(5);
        const std::uint32_t code = rig.windows.parameters.parameterAssignments[1];
        rig.app.find<QPushButton>("btnAssign")->click();
        QTRY_COMPARE(rig.effect()["assignments"].toArray()[1].toInt(), int(code));
        panel.reverseCheckBoxes[1]->click();
        QTRY_COMPARE(rig.effect()["reverse"].toArray()[1].toInt(), 1);

        QVERIFY(rig.sim.state()["storedSettings"].toString().startsWith("FFFFFFFF"));
        rig.app.find<QPushButton>("btnStoreSettingsOnPedal")->click();
        QTRY_COMPARE(rig.sim.state()["storedSettings"].toString(),
                     rig.sim.state()["settings"].toString());
    }

    void configurationSavedChangedAndLoadedBack()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.app.find<QPushButton>("btnAssign")->isEnabled());
        TformFXParameters& panel = rig.panel();
        panel.potBars[0]->setValue(321);
        panel.assignBoxes[2]->setCurrentIndex(3);
        rig.app.find<QPushButton>("btnAssign")->click();
        panel.reverseCheckBoxes[2]->click();
        QTRY_COMPARE(word(rig.effect(), 0), 321u << 13);
        const QJsonObject saved = rig.effect();

        const QString path = rig.dir.filePath("live set.txt");
        dialogs.files.enqueue(path);
        rig.app.trigger("menuSaveConfiguration");
        QCOMPARE(dialogs.shown.last(), "File saved successfully: " + path);

        panel.potBars[0]->setValue(900);
        panel.multiSwitchBoxes[7]->setCurrentIndex(5);
        panel.assignBoxes[2]->setCurrentIndex(7);
        rig.app.find<QPushButton>("btnAssign")->click();
        QTRY_VERIFY(rig.effect() != saved);

        dialogs.files.enqueue(path);
        rig.app.trigger("menuLoadConfiguration");
        QCOMPARE(dialogs.shown.last(), "File loaded successfully: " + path);
        rig.app.find<QPushButton>("btnAssign")
            ->click(); // loaded assignments reach the pedal with "Assign"
        QTRY_COMPARE(rig.effect(), saved);
        QCOMPARE(panel.potBars[0]->value(), 321);
    }

    // A sound dialled in, the settings erased (the editor backs them up
    // first), the sound lost, and brought back from the backup.
    void restoredFromTheBackupOfAnErase()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.app.find<QPushButton>("btnAssign")->isEnabled());
        TformFXParameters& panel = rig.panel();
        panel.potBars[0]->setValue(444);
        panel.assignBoxes[1]->setCurrentIndex(2);
        rig.app.find<QPushButton>("btnAssign")->click();
        QTRY_COMPARE(word(rig.effect(), 0), 444u << 13);
        const QJsonObject dialledIn = rig.effect();

        rig.app.trigger("menuEraseSettings");
        const QString backup = rig.app.windows.backups.lastBackup;
        QVERIFY(QFile::exists(backup));
        panel.potBars[0]->setValue(10);
        panel.assignBoxes[1]->setCurrentIndex(5);
        rig.app.find<QPushButton>("btnAssign")->click();
        QTRY_VERIFY(rig.effect() != dialledIn);

        dialogs.files.enqueue(backup);
        rig.app.trigger("menuLoadConfiguration");
        QCOMPARE(dialogs.shown.last(), "File loaded successfully: " + backup);
        rig.app.find<QPushButton>("btnAssign")->click();
        QTRY_COMPARE(rig.effect(), dialledIn);
    }

    void impulseResponseFromAWavFile()
    {
        Rig rig(dialogs, {});
        rig.link();
        rig.selectEffect("Basic IR Loader");
        QByteArray samples;
        for (int i = 0; i < 1200; ++i)
            put(samples, quint32(qint16(i % 2 ? -1000 + i : 20000 - 15 * i)), 2);
        const QString path = rig.dir.filePath("cabinet.wav");
        QFile wav(path);
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(wavFile(1, 1, 48000, 16, samples));
        wav.close();
        dialogs.files.enqueue(path);
        rig.app.trigger("menuLoadIR");
        QVERIFY2(dialogs.shown.last().startsWith("Selected file data:"),
                 qPrintable(dialogs.shown.last()));
        const QString merged = rig.windows.library.irEffectImage;
        QVERIFY(merged != rig.storedImageHex("Basic IR Loader"));

        const int before = rig.received();
        upload(rig);
        QCOMPARE(rig.uploadsSince(before), QStringList{merged});
        QCOMPARE(rig.effect()["imageSize"].toInt(), merged.size() / 2);
    }

    void eraseSettings()
    {
        Rig rig(dialogs, {"--effect", "2"});
        rig.link();
        QTRY_VERIFY(rig.app.find<QPushButton>("btnStoreSettingsOnPedal")->isEnabled());
        rig.app.find<QPushButton>("btnStoreSettingsOnPedal")->click();
        QTRY_VERIFY(!rig.sim.state()["storedSettings"].toString().startsWith("FFFF"));
        dialogs.answers.enqueue(true);
        rig.app.trigger("menuEraseSettings");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.last(), QString("Memory Erased"), 15000);
        QVERIFY(!rig.sim.state()["storedSettings"].toString().contains(QRegularExpression("[^F]")));
    }

    void firmwareUpgradeAndRelink()
    {
        Rig rig(dialogs, {"--firmware", "4"});
        rig.link();
        QVERIFY(dialogs.shown.last().contains("select Firmware Upgrade Mode"));
        dialogs.answers.enqueue(true);
        rig.app.trigger("menuFirmwareUpgradeMode");
        QCOMPARE(rig.sim.state()["mode"].toString(), QString("bootloader"));
        QVERIFY(rig.windows.formFirmwareUpgrade.isVisible());
        QVERIFY(rig.windows.formFirmwareUpgrade.btnUpgradeFirmwareClick());
        QCOMPARE(rig.sim.state()["firmwareVersion"].toInt(), 5);
        QCOMPARE(rig.sim.state()["mode"].toString(), QString("application"));
        // A terminal carries no parity: that is no lost pedal, and no box.
        QVERIFY(!dialogs.shown.contains(QString(PedalLinker::DisconnectedText)));
        QVERIFY(dialogs.shown.filter("FT_").isEmpty());

        rig.app.trigger("menuDisconnect");
        QVERIFY(!rig.linked());
        const qsizetype shown = dialogs.shown.size();
        rig.link();
        QVERIFY(rig.linked());
        QCOMPARE(dialogs.shown.size(), shown); // the new firmware is accepted silently
        QTRY_VERIFY(rig.panel().isVisible());
    }

    // The cable is pulled at some step: the editor says so, goes back to its
    // unlinked state keeping its files and windows, and links again when the
    // pedal is back.
    void pulledCable_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("idle") << "idle";
        QTest::newRow("upload") << "upload";
        QTest::newRow("settings read") << "settings read";
        QTest::newRow("firmware upgrade") << "firmware upgrade";
    }
    void pulledCable()
    {
        QFETCH(QString, step);
        const bool upgrade = step == "firmware upgrade";
        Rig rig(dialogs, upgrade ? QStringList{"--effect", "2", "--firmware", "4"}
                                 : QStringList{"--effect", "2"});
        rig.link();
        QVERIFY(rig.linked());
        // A configuration saved before the pull stays as it was.
        QFile file(rig.dir.filePath("kept.txt"));
        QByteArray savedFile;
        if (!upgrade) {
            QTRY_VERIFY(rig.panel().potBars[0]->isEnabled());
            rig.panel().potBars[3]->setValue(640);
            QTRY_COMPARE(word(rig.effect(), 3), 640u << 13);
            dialogs.files.enqueue(file.fileName());
            rig.app.trigger("menuSaveConfiguration");
            QVERIFY(file.open(QIODevice::ReadOnly));
            savedFile = file.readAll();
            file.close();
        }

        QList<int> panelBefore = rig.potValues();
        if (step == "idle") {
            rig.sim.command("unplug");
        } else if (step == "upload") {
            rig.selectEffect("Tape Echo"); // a save leaves "Upload" off until the next click
            panelBefore = rig.potValues();
            rig.sim.command("disconnect-after 1");
            dialogs.answers.enqueue(true);
            rig.app.find<QPushButton>("btnUpload")->click();
        } else if (step == "settings read") {
            rig.sim.command("disconnect-after 1");
            rig.app.find<QPushButton>("btnRequest")->click();
        } else {
            dialogs.answers.enqueue(true);
            rig.app.trigger("menuFirmwareUpgradeMode");
            QVERIFY(rig.windows.formFirmwareUpgrade.isVisible());
            rig.sim.command("disconnect-after 40");
            QVERIFY(!rig.windows.formFirmwareUpgrade.btnUpgradeFirmwareClick());
            QVERIFY(dialogs.shown.last().startsWith("The firmware upgrade stopped at"));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(dialogs.shown.contains(PedalLinker::DisconnectedText),
                                  qPrintable(rig.context.log.lines().join('\n').right(2000)), 5000);
        QCOMPARE(dialogs.shown.count(PedalLinker::DisconnectedText), 1);
        QVERIFY(rig.context.log.lines().contains("the pedal was disconnected"));

        // Unlinked, with everything the user had still in place.
        QVERIFY(!rig.linked());
        QVERIFY(rig.app.find<QAction>("menuScan")->isEnabled());
        QVERIFY(!rig.app.find<QAction>("menuDisconnect")->isEnabled());
        QVERIFY(!rig.app.find<QPushButton>("btnUpload")->isEnabled());
        QVERIFY(!rig.app.find<QPushButton>("btnAssign")->isEnabled());
        QVERIFY(!rig.app.timer("Timer_USB_read")->isActive());
        QVERIFY(rig.app.find<QListWidget>("lstCategory")->isEnabled());
        if (!upgrade) {
            QCOMPARE(rig.app.find<QListWidget>("lstEffects")->currentItem()->text(),
                     QString("Tape Echo"));
            QVERIFY(rig.panel().isVisible());
            QCOMPARE(rig.potValues(), panelBefore);
            QVERIFY(!rig.panel().potBars[3]->isEnabled());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), savedFile);
            file.close();
        }
        // Nothing more is shown while the pedal is away.
        const qsizetype shown = dialogs.shown.size();
        QTest::qWait(300);
        QCOMPARE(dialogs.shown.size(), shown);

        // Plugged in again: "Scan and Link" works without a restart.
        QVERIFY(rig.sim.command("plug").startsWith("ok"));
        rig.app.trigger("menuScan");
        QVERIFY(rig.linked());
        if (upgrade) {
            // The erase had left no application: the pedal waits in its bootloader.
            QCOMPARE(dialogs.shown.last(),
                     QString("Connection to bootloader succeeded, ready for firmware upgrade"));
            QVERIFY(rig.windows.formFirmwareUpgrade.btnUpgradeFirmwareClick());
            QCOMPARE(rig.sim.state()["firmwareVersion"].toInt(), 5);
            return;
        }
        QCOMPARE(dialogs.shown.size(), shown);
        QTRY_VERIFY(rig.panel().potBars[3]->isEnabled());
        QVERIFY(rig.app.timer("Timer_USB_read")->isActive());
        rig.panel().potBars[4]->setValue(100);
        QTRY_COMPARE(word(rig.effect(), 4), 100u << 13);
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
