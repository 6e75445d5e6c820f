/*
 * Drives the editor's upgrade window through menu actions, scripted answers and button clicks,
 * then checks the dialogs shown, the trace and the simulated pedal's flash and mode. Most tests
 * build a rig with start() or intoTheBootloader(), queue the answers a dialog will need, and then
 * trigger the action that asks. Faults are planted from a slot on the progress bar's valueChanged
 * signal, which runs inside the upgrade call and so can hit a chosen chunk. One test talks to a
 * simulator process over a pseudo terminal instead. The dialogs and the rig are renewed for each
 * test run, data rows included.
 */
#include "editor_rig.h"
#include "hex_bytes.h"
#include "line_telling_backend.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"

#include "firmware/bootloader.h"
#include "firmware/ui/tform_firmware_upgrade.h"
#include "protocol/pedal_linker.h"
#include "usb/serial_port_backend.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// The firmware upgrade against the virtual pedal's bootloader, in process.
class TestFirmwareUpgrade : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    // Declared after dialogs, so it is destroyed first: the rig reports its dialogs there as long
    // as it lives.
    std::unique_ptr<EditorRig> rig;
    // These two point into the rig and are good only while it lives; start() sets both again for
    // each new rig.
    TformFXParameters* panel = nullptr;
    TformFirmwareUpgrade* upgrade = nullptr;

    VirtualPedal& pedal() { return rig->pedal(); }
    // Any test that uses panel or upgrade must come through here or set the pointers itself, as
    // lastChunkIsTraced() does for upgrade.
    void start(PedalOptions options)
    {
        rig = std::make_unique<EditorRig>(dialogs, options);
        panel = &rig->panel();
        upgrade = &rig->windows.formFirmwareUpgrade;
    }
    // A linked pedal with old firmware, brought into its bootloader from the menu.
    void intoTheBootloader()
    {
        start({.firmwareVersion = 4});
        rig->trigger("menuScan");
        QCOMPARE(dialogs.shown.size(), 2); // the read-back sent the user here
        // The menu action asks its question before it returns, so the answer has to be in the
        // queue beforehand.
        dialogs.answers.enqueue(true);
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(pedal().inBootloader());
        QVERIFY(upgrade->isVisible());
        QCOMPARE(upgrade->cmbFirmwareChoose->currentText(), QString("Firmware_5"));
        QVERIFY(rig->find<QAction>("menuStartFirmwareUpgrade")->isVisible());
        // The periodic read stops while the bootloader has the line; upgradeWithEachImage() checks
        // that it starts again afterwards.
        QVERIFY(!rig->timer("Timer_USB_read")->isActive());
    }
    // The bytes of built-in image k, read through the same library the editor uses, to compare
    // with what ended up in the flash.
    QByteArray image(int k)
    {
        return rig->windows.library.resources().read(QString("firmware_%1").arg(k)).value();
    }

private slots:
    // Starts the count of shown dialogs from zero, which the size check in intoTheBootloader()
    // depends on. It is safe to replace the object here because cleanup() has already dropped the
    // rig that used it.
    void init() { dialogs = ScriptedDialogs(); }
    void cleanup() { rig.reset(); }

    // Pins the checksums by hand-worked values. An address is four bytes, high byte first, then
    // their XOR: 08 ^ 01 ^ FC ^ 00 = F5. The firmware record is 07, seven zeros and the number,
    // closed the same way: 07 ^ 05 = 02. A chunk's checksum also takes in its length less one, so
    // 256 zero bytes give FF, and the two bytes 01 02 give 01 ^ 01 ^ 02 = 02.
    void frames()
    {
        QCOMPARE(BootloaderClient::addressFrame(0x08000000), hex("0800000008"));
        QCOMPARE(BootloaderClient::addressFrame(0x0801FC00), hex("0801FC00F5"));
        QCOMPARE(BootloaderClient::firmwareRecordFrame(5), hex("07000000000000000502"));
        QCOMPARE(BootloaderClient::firmwareRecordFrame(1), hex("07000000000000000106"));
        QCOMPARE(BootloaderClient::ChunkChecksum(QByteArray(256, char(0))), std::uint8_t(0xFF));
        QCOMPARE(BootloaderClient::ChunkChecksum(hex("0102")), std::uint8_t(0x01 ^ 0x01 ^ 0x02));
    }

    // The older images stay in the list for the tests, out of the user's reach.
    void olderImagesCannotBeChosen()
    {
        start({});
        QComboBox* box = upgrade->cmbFirmwareChoose;
        // An index is the firmware number less one, so 3 is Firmware_4. Code may select it; keys
        // and wheel must not move further up from there.
        box->setCurrentIndex(3);
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp}) {
            QTest::keyClick(box, key);
            QCOMPARE(box->currentIndex(), 3);
        }
        // An angle delta of 120 is one wheel notch away from the user, which would normally step a
        // combo box to the previous entry.
        QWheelEvent up(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &up);
        QCOMPARE(box->currentIndex(), 3);
        // The way down stays open. This also proves that the box does react to keys, so the
        // unchanged index above means a refused move.
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(box->currentIndex(), 4);
    }

    // Chunks hold 256 bytes and the last one takes the rest: 163 chunks ending in 240 bytes make
    // an image of 162 * 256 + 240 = 41712 bytes. A changed image needs new numbers here.
    void upgradeWithEachImage_data()
    {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("lastChunk");
        QTest::newRow("Firmware_5") << 5 << 163 << 240;
        QTest::newRow("Firmware_4") << 4 << 162 << 140;
        QTest::newRow("Firmware_1 (hidden)") << 1 << 162 << 36;
    }
    void upgradeWithEachImage()
    {
        QFETCH(int, firmware);
        QFETCH(int, chunks);
        QFETCH(int, lastChunk);
        intoTheBootloader();
        upgrade->cmbFirmwareChoose->setCurrentIndex(firmware - 1);
        QCOMPARE(upgrade->firmwareNumber, firmware);
        QVERIFY(upgrade->btnUpgradeFirmwareClick());
        QCOMPARE(upgrade->chunkCount, chunks);
        QCOMPARE(upgrade->chunks.last().size(), lastChunk);
        // The bar counts chunks, one step each; faultsStopTheSequence() and oneSequenceAtATime()
        // rely on this to pick their moment.
        QCOMPARE(upgrade->ProgressBar1->maximum(), chunks);
        QCOMPARE(dialogs.shown.last(), TformFirmwareUpgrade::CompleteText);
        QVERIFY(!pedal().inBootloader());
        QCOMPARE(int(pedal().flash().firmwareVersion()), firmware);
        // Compares the flash from its start address over the image's exact length, so a lost,
        // shifted or badly cut chunk shows up even when the version number is right.
        QCOMPARE(pedal().flash().read(0x08000000, std::uint32_t(image(firmware).size())),
                 image(firmware));
        QVERIFY(!upgrade->isVisible());
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        QVERIFY(!rig->find<QAction>("menuFirmwareUpgradeMode")->isChecked());
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
        // The line must be back at no parity once the application runs again.
        QCOMPARE(rig->windows.link.line().parity, std::uint8_t(0));

        // The pedal now runs the new firmware; the required one is accepted.
        const qsizetype shown = dialogs.shown.size();
        rig->windows.readback.btnOpenEffectClick();
        // Writing an older image succeeds, but the editor works only with Firmware_5: the next
        // read-back then sends the user to the upgrade again, while version 5 brings no further
        // dialog and opens the panel.
        if (firmware == 5) {
            QCOMPARE(dialogs.shown.size(), shown);
            QVERIFY(panel->isVisible());
        } else {
            QVERIFY(dialogs.shown.last().contains("select Firmware Upgrade Mode"));
        }
    }

    // The trace names the bytes of the last chunk before it and before the
    // chunks, 0 when the image ends with a whole chunk.
    void lastChunkIsTraced_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lastChunk");
        // The sizes are 41508 and 41472 bytes, both shorter than the built-in Firmware_5, because
        // the test makes its file by cutting that one down.
        QTest::newRow("a short last chunk") << 162 * 256 + 36 << 36;
        QTest::newRow("whole chunks only") << 162 * 256 << 0;
    }
    void lastChunkIsTraced()
    {
        QFETCH(int, size);
        QFETCH(int, lastChunk);
        // The built-in data, with a Firmware_5 of the row's length.
        QTemporaryDir data;
        const QDir builtIn(":/data");
        for (const QString& name : builtIn.entryList(QDir::Files))
            QVERIFY(QFile::copy(builtIn.filePath(name), data.filePath(name)));
        // QDir's name filters ignore case by default, so this yields the file's name as it is
        // really spelled, which matters on a case-sensitive file system.
        const QString firmware =
            data.filePath(QDir(data.path()).entryList({"firmware_5"}).value(0));
        QFile file(firmware);
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // copied read-only
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Guards the resize below: growing the file would pad it instead of cutting it.
        QVERIFY(file.size() > size);
        QVERIFY(file.resize(size));
        file.close();

        // Built here and not by start(), since the rig has to read its resources from the
        // temporary directory. panel is not set.
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.firmwareVersion = 4},
                                          Resources(data.path()));
        upgrade = &rig->windows.formFirmwareUpgrade;
        rig->trigger("menuScan");
        dialogs.answers.enqueue(true);
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(pedal().inBootloader());
        upgrade->cmbFirmwareChoose->setCurrentIndex(4);
        QVERIFY(upgrade->btnUpgradeFirmwareClick());
        // Rounds up: 41508 / 256 is 162 with 36 left over, so 163 chunks; 41472 / 256 is exactly
        // 162, so none is added.
        const int chunks = size / 256 + (lastChunk > 0 ? 1 : 0);
        QCOMPARE(upgrade->chunkCount, chunks);

        const QStringList& log = rig->context.log.lines();
        const QString line = QString("num of bytes last chunk: %1").arg(lastChunk);
        QCOMPARE(log.count(line), 2);
        // Chunks are numbered from 0 in the trace, so the last is 162 or 161. The pattern has to
        // match a whole line, with the chunk's bytes in hex after the colon.
        const qsizetype last = log.indexOf(
            QRegularExpression(QString("chunk from string %1: [0-9A-F]*").arg(chunks - 1)));
        // Rules out both -1 for a missing line and 0, which would leave no line before it to look
        // at.
        QVERIFY(last > 0);
        QCOMPARE(log.at(last - 1), line);
        // The traced number of chunks counts whole ones only, 162 in both rows, unlike chunkCount,
        // which includes a short last chunk.
        QCOMPARE(log.at(log.indexOf(QString("num of chunks: %1").arg(size / 256)) + 1), line);
    }

    void faultsStopTheSequence_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("where");
        QTest::newRow("NACK on the erase") << "erase"
                                           << "the erase";
        QTest::newRow("NACK on chunk 57's address") << "address"
                                                    << "chunk 57 of 163";
        QTest::newRow("NACK on chunk 57's data") << "data"
                                                 << "chunk 57 of 163";
        QTest::newRow("silence") << "silence"
                                 << "chunk 57 of 163";
        QTest::newRow("unplugged") << "unplug"
                                   << "chunk 57 of 163";
    }
    void faultsStopTheSequence()
    {
        QFETCH(QString, fault);
        QFETCH(QString, where);
        intoTheBootloader();
        // The erase comes before any chunk, so its fault has to be in place before the sequence
        // starts; the others wait for the progress bar.
        if (fault == "erase")
            pedal().setNackFault(Bootloader::NackFault{Bootloader::Erase, 0});
        const auto injection =
            connect(upgrade->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
                // At 56 that many chunks are done and the next one is chunk 57, the place the data
                // rows expect in the message.
                if (value != 56)
                    return;
                // The second number picks the step of the write command that is refused: 1 for the
                // address, 2 for the data.
                if (fault == "address")
                    pedal().setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 1});
                else if (fault == "data")
                    pedal().setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2});
                else if (fault == "silence")
                    pedal().faults.silent = true;
                else if (fault == "unplug")
                    pedal().unplug();
            });
        QVERIFY(!upgrade->btnUpgradeFirmwareClick());
        QVERIFY2(dialogs.shown.last().contains("stopped at " + where),
                 qPrintable(dialogs.shown.last()));
        QVERIFY(!dialogs.shown.contains(TformFirmwareUpgrade::CompleteText));
        // A stopped sequence must not go on to start the application, as the flash may hold only
        // part of an image.
        QVERIFY(!rig->context.log.lines().contains("SEND GO COMMAND"));
        QVERIFY(upgrade->isVisible());
        QVERIFY(upgrade->btnUpgradeFirmware->isEnabled());
        if (fault != "unplug")
            QVERIFY(pedal().inBootloader());
        // After a refused step the bootloader is still in step with the
        // editor: trying again works. (After a lost reply it may not be: its
        // protocol cannot resynchronise, and the pedal must be restarted.)
        if (fault == "erase" || fault == "address" || fault == "data") {
            // Has to come before the retry, which passes 56 again and would otherwise plant the
            // address or data fault a second time.
            disconnect(injection);
            pedal().faults.silent = false;
            pedal().setNackFault(std::nullopt);
            QVERIFY(upgrade->btnUpgradeFirmwareClick());
            QCOMPARE(int(pedal().flash().firmwareVersion()), 5);
        }
    }

    // Calls back into the window from inside the running sequence: a second start and a close must
    // both be turned down, and the outer upgrade must still finish. Both flags begin as false, so
    // the test also fails if the bar never reaches 10.
    void oneSequenceAtATime()
    {
        intoTheBootloader();
        bool secondRefused = false;
        bool stillShown = false;
        connect(upgrade->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
            if (value != 10)
                return;
            secondRefused = !upgrade->btnUpgradeFirmwareClick();
            upgrade->close();
            stillShown = upgrade->isVisible();
        });
        QVERIFY(upgrade->btnUpgradeFirmwareClick());
        QVERIFY(secondRefused);
        QVERIFY(stillShown);
    }

    void answeringNoKeepsThePedalRunning()
    {
        start({.firmwareVersion = 5});
        rig->trigger("menuScan");
        dialogs.answers.enqueue(false);
        rig->trigger("menuFirmwareUpgradeMode");
        QCOMPARE(dialogs.shown.last(), TformFirmwareUpgrade::EnterQuestion);
        QVERIFY(!pedal().inBootloader());
        QVERIFY(pedal().state().bypass);
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        QVERIFY(!rig->find<QAction>("menuFirmwareUpgradeMode")->isChecked());
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
    }

    void armedModeProbesAtLink()
    {
        // The pedal is already in its bootloader when the editor first meets it, so there is no
        // application to link to.
        start({.effectNumber = 0, .startInBootloader = true});
        rig->trigger("menuFirmwareUpgradeMode"); // not linked: only arms
        QVERIFY(rig->context.state.firmwareUpgradeMode);
        // Arming the mode sends nothing; the bootloader is looked for only when the scan opens the
        // device.
        QVERIFY(pedal().hostWrites().isEmpty());
        rig->trigger("menuScan");
        QCOMPARE(dialogs.shown.last(),
                 QString("Connection to bootloader succeeded, ready for firmware upgrade"));
        QVERIFY(upgrade->isVisible());
        // A pedal found in its bootloader does not count as linked, though the upgrade can run.
        QVERIFY(!rig->context.state.pedalLinked);
        QVERIFY(upgrade->btnUpgradeFirmwareClick());
        QCOMPARE(int(pedal().flash().firmwareVersion()), 5);
    }

    // The simulator told each line setting, and as the README starts it,
    // told nothing: a terminal without parity is no lost pedal either way.
    void upgradeOverAPseudoTerminal_data()
    {
        QTest::addColumn<bool>("tellLine");
        QTest::newRow("line told") << true;
        QTest::newRow("as a user starts it") << false;
    }
    void upgradeOverAPseudoTerminal()
    {
        QFETCH(bool, tellLine);
        QTemporaryDir dir;
        const QString linkPath = dir.filePath("pedal");
        Simulator sim({"--firmware", "4", "--link", linkPath});
        SerialPortBackend serial({{linkPath, "FT230X Basic UART", "SIMPTY01"}});
        LineTellingBackend telling(serial, sim);
        // The cast gives both branches a common type; the two backends are otherwise unrelated to
        // the conditional operator. The editor is declared after both and the simulator, so it is
        // destroyed before them.
        UsbBackend& bus = tellLine ? static_cast<UsbBackend&>(telling) : serial;
        EditorRig editor(bus, dialogs);
        TformFirmwareUpgrade& upgradeWindow = editor.windows.formFirmwareUpgrade;
        editor.trigger("menuScan");
        QVERIFY(dialogs.shown.last().contains("select Firmware Upgrade Mode"));
        dialogs.answers.enqueue(true);
        editor.trigger("menuFirmwareUpgradeMode");
        QVERIFY(upgradeWindow.isVisible());
        QVERIFY(upgradeWindow.btnUpgradeFirmwareClick());
        QCOMPARE(upgradeWindow.chunkCount, 163);
        // Asked of the simulator process itself, so the result does not rest on what the editor
        // believes it wrote.
        QCOMPARE(sim.state()["firmwareVersion"].toInt(), 5);
        QCOMPARE(sim.state()["mode"].toString(), QString("application"));
        QVERIFY(!dialogs.shown.contains(QString(PedalLinker::DisconnectedText)));
        // The same pedal is accepted now.
        const qsizetype shown = dialogs.shown.size();
        editor.windows.readback.btnOpenEffectClick();
        QCOMPARE(dialogs.shown.size(), shown);
        editor.trigger("menuDisconnect");
        editor.main().close();
        QVERIFY(dialogs.shown.filter("FT_").isEmpty()); // nothing about a handle it closed itself
    }

    // After a failed upgrade the flash is half written: closing the window
    // starts it only when the user says so.
    void closingAfterAFailedUpgradeAsksFirst()
    {
        intoTheBootloader();
        pedal().setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2, false});
        QVERIFY(!upgrade->btnUpgradeFirmwareClick());
        // Cleared before closing, so that the pedal's later replies are not affected by the
        // planted refusal.
        pedal().setNackFault(std::nullopt);
        dialogs.answers.enqueue(false);
        upgrade->close();
        QCOMPARE(dialogs.shown.last(), TformFirmwareUpgrade::StartAfterFailureQuestion);
        QCOMPARE(dialogs.risky.last(), TformFirmwareUpgrade::StartAfterFailureQuestion);
        // Answering no still hides the window, but pedal and editor both stay in upgrade mode,
        // which lets the menu bring the window back below.
        QVERIFY(upgrade->isHidden());
        QVERIFY(pedal().inBootloader());
        QVERIFY(rig->context.state.firmwareUpgradeMode);

        rig->trigger("menuStartFirmwareUpgrade");
        QVERIFY(upgrade->isVisible());
        dialogs.answers.enqueue(true);
        upgrade->close();
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
    }

    // Without a failed upgrade before it, closing needs no scripted answer and leaves upgrade mode
    // at once. The start action then stays in the menu but is disabled.
    void closingTheWindowStartsTheApplication()
    {
        intoTheBootloader();
        upgrade->close();
        QVERIFY(!pedal().inBootloader());
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        QVERIFY(rig->find<QAction>("menuStartFirmwareUpgrade")->isVisible());
        QVERIFY(!rig->find<QAction>("menuStartFirmwareUpgrade")->isEnabled());
    }
};

// Supplies main() with the application object that widgets need and runs the private slots as
// tests, pairing each with its _data slot by name. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFirmwareUpgrade)
#include "tst_firmware_upgrade.moc"
