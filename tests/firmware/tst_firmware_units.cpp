/*
 * Runs bootloader entry, the firmware write and bootloader exit against a virtual pedal in the
 * same process, then compares results, editor state, dialogs and the bytes the pedal received. A
 * test builds a fresh bench, links the pedal and enters the bootloader where its subject needs
 * that. Faults are injected from callbacks that run inside the sequence: a progress report or a
 * shown dialog marks the moment just before the step that is to fail. Answers to questions must be
 * queued before the call that asks them. The dialogs object belongs to the test class and is
 * shared with the bench by reference.
 */
#include "hex_bytes.h"
#include "pedal_violation_check.h"
#include "recording_main_window.h"
#include "scripted_dialogs.h"

#include "core/editor_context.h"
#include "firmware/bootloader.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_mode.h"
#include "library/resources.h"
#include "protocol/effect_reply.h"
#include "protocol/messages.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "usb/usb_link.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Lets FirmwareOutcome be a column type for addColumn and QFETCH; it has to stand at global scope,
// before the first use.
Q_DECLARE_METATYPE(FirmwareOutcome)

namespace {

// The firmware units on the in-process virtual pedal, without a window: the
// link, the receive path and the bootloader client as the editor makes them,
// and a main window that only records what it is told to show.
struct UpgradeBench
{
    // Members are built in the order of their declaration below, not in the order of this list.
    // The view, the link and the context therefore have to stay declared ahead of the units that
    // take references to them.
    UpgradeBench(Dialogs& dialogs, const PedalOptions& options, Resources data = Resources())
        : bus(options), violations{&bus}, context(dialogs), resources(std::move(data)),
          link(bus, context.state, context.dialogs), receive(context, link, view, view),
          linker(context, link, view, view), bootloader(context, link, receive),
          upgrade(context, link, resources, view, view, bootloader),
          mode(context, link, view, view, bootloader, upgrade)
    {
        // These two hooks are the only path from linking to the upgrade mode: the linker calls
        // them, and the mode answers. Without the first, an armed mode would not probe when
        // ScanAndLink finds a pedal in its bootloader.
        linker.probeBootloader = [this] { mode.probeAtLink(); };
        linker.offerToFinishUpgrade = [this](const QString& serialNumber) {
            return mode.offerToFinishUpgrade(serialNumber);
        };
        // The report is stored before the test's callback runs. The callback runs inside the
        // upgrade, so a fault it sets applies to the work that follows the report.
        upgrade.progress = [this](const UpgradeProgress& report) {
            reports << report;
            if (onProgress)
                onProgress(report);
        };
    }

    VirtualPedal& pedal() { return bus.pedal(); }
    // The pedal's answer to the effect query, as the read-back asks it.
    std::optional<EffectReply> effectReply()
    {
        // Returns nothing when the query cannot be sent, so a caller has to check the optional
        // before it reads the firmware version.
        if (!sendPedalMessage(link, context.guard, PedalMessages::effectQuery()))
            return std::nullopt;
        return parseEffectReply(receive.ReceiveReply());
    }
    // Matches a whole log line exactly; a part of a line is not found.
    bool inUpgradeLog(const QString& line) const { return context.log.lines().contains(line); }

    VirtualPedalBackend bus;
    PedalViolationCheck violations;
    EditorContext context;
    Resources resources;
    RecordingMainWindow view;
    // Declared after the context because it is built from the context's state and dialogs, and
    // before the receive path and the other units that use it.
    UsbLink link;
    ReceivePath receive;
    PedalLinker linker;
    BootloaderClient bootloader;
    FirmwareUpgrade upgrade;
    UpgradeMode mode;
    QList<UpgradeProgress> reports;
    // May be left empty. A test that sets it captures its own locals by reference, so it must not
    // be called once that test has returned.
    std::function<void(const UpgradeProgress&)> onProgress;
};

// What the editor writes for an upgrade with `image` and version record
// `number`, one entry a write, from the erase to the Go: AN3155's commands
// with their complements, address frames with their XOR, data frames of at
// most 256 bytes with N and their checksum, and the flash read back.
QList<QByteArray> upgradeWrites(const QByteArray& image, int number)
{
    const auto frame = [](std::uint32_t address) {
        return BootloaderClient::addressFrame(address);
    };
    // The erase command with its complement is one write, and the global erase code FF with its
    // complement 00 is the next.
    QList<QByteArray> writes{hex("43BC"), hex("FF00")};
    // Write Memory goes out with its command byte and complement as two separate writes. The
    // length byte is the size less one: a full chunk of 256 gives FF, a last chunk of 36 gives 23
    // hex.
    for (qsizetype at = 0; at < image.size(); at += 256) {
        const QByteArray chunk = image.mid(at, 256);
        writes << hex("31") << hex("CE") << frame(0x08000000 + std::uint32_t(at))
               << QByteArray(1, char(chunk.size() - 1)) << chunk
               << QByteArray(1, char(BootloaderClient::ChunkChecksum(chunk)));
    }
    // The read-back starts only after the last chunk is written, and here the command and its
    // complement share one write. For a last chunk of 36 bytes the count is 23 hex followed by its
    // complement DC.
    for (qsizetype at = 0; at < image.size(); at += 256) {
        const int length = int(std::min<qsizetype>(256, image.size() - at));
        const char count[] = {char(length - 1), char(~(length - 1))};
        writes << hex("11EE") << frame(0x08000000 + std::uint32_t(at)) << QByteArray(count, 2);
    }
    // The version record comes after the whole read-back, so a flash that failed verification does
    // not get a new version number. Its address lies 130048 bytes above the flash start, which is
    // also the longest image the pedal takes.
    writes << hex("31") << hex("CE") << frame(0x0801FC00);
    // The record's data frame is expected one byte per write, unlike the chunks, whose data goes
    // out in one piece.
    for (char byte : BootloaderClient::firmwareRecordFrame(number))
        writes << QByteArray(1, byte);
    // Go is split into single bytes as well. The last 08 is the XOR of the address bytes 08 00 00
    // 00.
    writes << hex("21") << hex("DE");
    for (char byte : hex("0800000008"))
        writes << QByteArray(1, byte);
    return writes;
}

} // namespace

// Holds the fixture for all the tests. The private helpers build up the state step by step, start,
// then link, then the bootloader; the slots pick the helper that fits their starting point.
class TestFirmwareUnits : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    // The bench keeps a reference to the dialogs, so it is declared after them and is destroyed
    // first.
    std::unique_ptr<UpgradeBench> bench;

    // Replaces the bench with one for a new pedal. Firmware 4 is the default, so writing 5 or 1
    // gives a version number that differs from the one at the start.
    void start(PedalOptions options = {.firmwareVersion = 4}, Resources data = Resources())
    {
        bench = std::make_unique<UpgradeBench>(dialogs, options, std::move(data));
    }
    // Scan and Link: the pedal's application on the one device.
    void link()
    {
        // A failed check here returns from this helper only, not from the test that called it,
        // though the test is still counted as failed.
        bench->linker.ScanAndLink();
        QVERIFY(bench->context.state.pedalLinked);
        QVERIFY(bench->link.isOpen());
    }
    // A linked pedal with old firmware, in its bootloader.
    void intoTheBootloader()
    {
        // No answer is queued for the question asked on the way in; the scripted dialogs then let
        // it pass, as in the "linked, Yes" row.
        start();
        link();
        const FirmwareResult entered = bench->mode.enterBootloader();
        QCOMPARE(entered.outcome, FirmwareOutcome::Done);
        QVERIFY(bench->pedal().inBootloader());
    }
    QByteArray image(int number) const
    {
        // Reads through the bench's own resources, so the bytes compared are those the upgrade was
        // given; start must have run before.
        return bench->resources.read(FirmwareUpgrade::resourceName(number)).value();
    }

private slots:
    // Qt Test calls this before every data row. The new object drops queued answers, shown texts
    // and a whileShowing callback that still refers to the locals of an earlier row.
    void init() { dialogs = ScriptedDialogs(); }
    // Runs after every row, also when a check ended it early, so no pedal state or progress
    // callback reaches the next row.
    void cleanup() { bench.reset(); }

    // From the application of a linked pedal (or none) into its bootloader.
    void enteringTheBootloader_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<FirmwareOutcome>("outcome");
        QTest::addColumn<bool>("inBootloader");
        QTest::addColumn<QString>("message");
        QTest::newRow("linked, Yes")
            << "yes" << FirmwareOutcome::Done << true << UpgradeMode::EnteredText;
        QTest::newRow("no pedal linked")
            << "unlinked" << FirmwareOutcome::Refused << false << UpgradeMode::NotLinkedText;
        QTest::newRow("backup declined")
            << "no backup" << FirmwareOutcome::Refused << false << UpgradeMode::NotBackedUpText;
        QTest::newRow("question answered No")
            << "no" << FirmwareOutcome::Refused << false << UpgradeMode::NotEnteredText;
        // It takes the enter message, but its bootloader says nothing.
        QTest::newRow("silent pedal")
            << "silent" << FirmwareOutcome::NoAnswer << true << FirmwareUpgrade::ProbeFailedText;
        // Outcome and message equal those of the silent pedal, because the editor hears nothing in
        // either case. Only the pedal's own state tells them apart: here it stayed in its
        // application.
        QTest::newRow("B2 not held") << "B2 released" << FirmwareOutcome::NoAnswer << false
                                     << FirmwareUpgrade::ProbeFailedText;
    }
    void enteringTheBootloader()
    {
        QFETCH(QString, situation);
        QFETCH(FirmwareOutcome, outcome);
        QFETCH(bool, inBootloader);
        QFETCH(QString, message);
        start();
        if (situation != "unlinked")
            link();
        // The hook notes both that it was called and whether the mode was already on at that
        // moment. Returning false plays a user who declines the backup.
        bool backupAsked = false;
        bool armedForTheBackup = false;
        bench->mode.beforeUpgrading = [&] {
            backupAsked = true;
            armedForTheBackup = bench->context.state.firmwareUpgradeMode; // as the menu arms
            return situation != "no backup";
        };
        // Queued only for the No row. The backup goes through the hook and not through a dialog,
        // so this answer is left for the enter question.
        if (situation == "no")
            dialogs.answers.enqueue(false);
        // Set after linking, because a pedal that was silent from the start would not have
        // answered the link.
        if (situation == "silent")
            bench->pedal().faults.silent = true;
        if (situation == "B2 released")
            bench->pedal().faults.saveButtonReleased = true;
        // Remembers how much linking has already sent, so that the checks further down look only
        // at the writes of enterBootloader.
        const qsizetype writesBefore = bench->pedal().hostWrites().size();

        const FirmwareResult result = bench->mode.enterBootloader();
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
        QCOMPARE(bench->pedal().inBootloader(), inBootloader);
        // Without a linked pedal the refusal comes before the backup is offered, so the hook must
        // not have run.
        QCOMPARE(backupAsked, situation != "unlinked");
        // Whenever the hook ran, the mode had to be on already; in the unlinked case both values
        // are false.
        QCOMPARE(armedForTheBackup, backupAsked);
        const EditorState& state = bench->context.state;
        // The mode stays on after a probe, answered or not; a refusal gives it up.
        QCOMPARE(state.firmwareUpgradeMode, outcome != FirmwareOutcome::Refused);
        QCOMPARE(bench->view.isControlChecked(MainControl::UpgradeMode), state.firmwareUpgradeMode);
        QCOMPARE(state.pedalInBootloader, outcome == FirmwareOutcome::Done);
        // Only an answering bootloader is spoken to at its even parity.
        QCOMPARE(bench->link.line().parity, outcome == FirmwareOutcome::Done
                                                ? PedalLinker::PARITY_EVEN
                                                : PedalLinker::PARITY_NONE);
        // The index operator adds a false entry when the units never touched this control, so a
        // button that was never shown counts as hidden.
        QCOMPARE(bench->view.visible[MainControl::StartFirmwareUpgrade],
                 outcome == FirmwareOutcome::Done);

        const QList<QByteArray> sent = bench->pedal().hostWrites().mid(writesBefore);
        const QByteArray bypass = QByteArray::fromHex(PedalMessages::bypass(true).hex.toLatin1());
        if (situation == "unlinked" || situation == "no backup") {
            QVERIFY(sent.isEmpty()); // refused before anything was sent
        } else if (situation == "no") {
            QCOMPARE(sent, QList<QByteArray>{bypass}); // the bypass comes before the question
            QVERIFY(bench->view.receiveTimerRunning);
            QVERIFY(!dialogs.shown.contains(FirmwareUpgrade::ProbeFailedText));
        } else {
            // value() gives an empty array past the end of the list, so a sequence that stopped
            // too early fails the comparison instead of reading out of range. The order is bypass,
            // enter message, then 7F, the byte with which an STM32 bootloader detects the line
            // speed.
            QCOMPARE(sent.value(0), bypass);
            QCOMPARE(sent.value(1),
                     QByteArray::fromHex(PedalMessages::enterBootloader().hex.toLatin1()));
            QCOMPARE(sent.value(2), hex("7F"));
        }
        if (outcome != FirmwareOutcome::Refused)
            QCOMPARE(dialogs.shown.last(), message);
        if (situation == "no")
            QCOMPARE(dialogs.shown.last(), UpgradeMode::EnterQuestion); // nothing said after No
    }

    // The whole write, good and bad, from a pedal whose bootloader answered.
    void upgradeOutcomes_data()
    {
        // The stoppedAt column is the tail of both the result message and the last progress text.
        // Chunks are counted from 1 there, and verification is given as a byte offset.
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<FirmwareOutcome>("outcome");
        QTest::addColumn<QString>("stoppedAt");
        QTest::newRow("Firmware_5") << 5 << "" << FirmwareOutcome::Done << "";
        QTest::newRow("Firmware_4") << 4 << "" << FirmwareOutcome::Done << "";
        QTest::newRow("Firmware_1") << 1 << "" << FirmwareOutcome::Done << "";
        QTest::newRow("NACK on the erase")
            << 5 << "erase" << FirmwareOutcome::StepFailed << "the erase";
        QTest::newRow("NACK on chunk 57's address")
            << 5 << "address" << FirmwareOutcome::StepFailed << "chunk 57 of 163";
        QTest::newRow("NACK on chunk 57's data")
            << 5 << "data" << FirmwareOutcome::StepFailed << "chunk 57 of 163";
        // Byte 2560 is 10 times 256, so ten chunks have been read back correctly and the eleventh
        // is refused.
        QTest::newRow("NACK on the read-back")
            << 5 << "read" << FirmwareOutcome::StepFailed << "verification at byte 2560";
        QTest::newRow("NACK on the version record")
            << 5 << "record" << FirmwareOutcome::StepFailed << "the version record";
        QTest::newRow("NACK on Go")
            << 5 << "go" << FirmwareOutcome::StepFailed << "the start of the new firmware";
        QTest::newRow("silence at chunk 57")
            << 5 << "silence" << FirmwareOutcome::NoAnswer << "chunk 57 of 163";
        QTest::newRow("unplugged at chunk 57")
            << 5 << "unplug" << FirmwareOutcome::NoAnswer << "chunk 57 of 163";
    }
    void upgradeOutcomes()
    {
        QFETCH(int, firmware);
        QFETCH(QString, fault);
        QFETCH(FirmwareOutcome, outcome);
        QFETCH(QString, stoppedAt);
        intoTheBootloader();
        VirtualPedal& pedal = bench->pedal();
        // The erase is the first step of the write, so its fault has to be in place before the
        // upgrade is called.
        if (fault == "erase")
            pedal.setNackFault(Bootloader::NackFault{Bootloader::Erase, 0});
        bench->onProgress = [&](const UpgradeProgress& report) {
            using Step = UpgradeProgress::Step;
            // With 56 chunks done the next one is chunk 57, the number the rows expect. The second
            // value of the fault chooses what is refused: 1 is the address, 2 is the data.
            if (report.step == Step::Writing && report.done == 56) {
                if (fault == "address")
                    pedal.setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 1});
                else if (fault == "data")
                    pedal.setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2});
                else if (fault == "silence")
                    pedal.faults.silent = true;
                else if (fault == "unplug")
                    pedal.unplug();
            }
            // While verifying, done counts bytes and not chunks, hence 2560 here against 56 above.
            if (report.step == Step::Verifying && report.done == 2560 && fault == "read")
                pedal.setNackFault(Bootloader::NackFault{Bootloader::ReadMemory, 1});
            // The record uses the same Write Memory command as the chunks. Set any earlier, this
            // fault would hit a chunk and the row would stop at the wrong step.
            if (report.step == Step::WritingRecord && fault == "record")
                pedal.setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2});
        };
        // The completion text is shown before Go is sent, so this dialog is the last moment at
        // which a fault can still catch the Go.
        dialogs.whileShowing = [&](const QString& text) {
            if (text == FirmwareUpgrade::CompleteText && fault == "go")
                pedal.setNackFault(Bootloader::NackFault{Bootloader::Go, 0});
        };

        const FirmwareResult result = bench->upgrade.upgrade(firmware);
        QCOMPARE(result.outcome, outcome);
        const EditorState& state = bench->context.state;
        if (outcome == FirmwareOutcome::Done) {
            QCOMPARE(result.message, FirmwareUpgrade::CompleteText);
            // Leaving the bootloader proves that the Go was taken, and the flash comparison below
            // then proves what was written.
            QVERIFY(!pedal.inBootloader());
            QCOMPARE(int(pedal.flash().firmwareVersion()), firmware);
            // Reads exactly as many bytes as the image has, from the start of the flash, so what
            // follows the image is not compared.
            QCOMPARE(pedal.flash().read(0x08000000, std::uint32_t(image(firmware).size())),
                     image(firmware));
            QVERIFY(!state.firmwareUpgradeMode && !state.pedalInBootloader);
            QVERIFY(!bench->view.isControlChecked(MainControl::UpgradeMode));
            QVERIFY(bench->view.receiveTimerRunning);
            QCOMPARE(bench->view.editorObjects.last(), true);
            // The application is spoken to without parity. If the link stayed at the bootloader's
            // even parity, the effect query below could not be relied on.
            QCOMPARE(bench->link.line().parity, PedalLinker::PARITY_NONE);
            QVERIFY(!bench->upgrade.flashIncomplete());
            QCOMPARE(bench->reports.last().step, UpgradeProgress::Step::Idle);
            // The pedal now reports the firmware it was given.
            const auto reply = bench->effectReply();
            // Checked first because reading the version from an empty optional is undefined.
            QVERIFY(reply);
            QCOMPARE(reply->firmwareVersion, firmware);
            return;
        }
        QVERIFY2(result.message.contains("stopped at " + stoppedAt), qPrintable(result.message));
        QCOMPARE(dialogs.shown.last(), result.message);
        // In the Go row the completion text has been shown already when the failure comes; in the
        // other rows it must not appear.
        QVERIFY(!dialogs.shown.contains(FirmwareUpgrade::CompleteText) || fault == "go");
        // After an earlier failure no Go may be sent, since it would start an incomplete flash.
        QCOMPARE(bench->inUpgradeLog("SEND GO COMMAND"), fault == "go");
        QCOMPARE(bench->reports.last().step, UpgradeProgress::Step::Stopped);
        QCOMPARE(bench->reports.last().text, "Stopped at " + stoppedAt);
        // The flag is also set when the erase itself or the final Go was refused. Leaving the
        // bootloader afterwards asks the user first.
        QVERIFY(bench->upgrade.flashIncomplete());
        QVERIFY(state.firmwareUpgradeMode);
        QVERIFY(state.pedalInBootloader);
        if (fault == "unplug")
            return;
        QVERIFY(pedal.inBootloader());
        // A refused step leaves the bootloader in step with the editor: the
        // upgrade goes through on the next try. (A lost reply may not: the
        // protocol cannot resynchronise, and the pedal must be restarted.)
        if (outcome == FirmwareOutcome::StepFailed) {
            // The callbacks would set the same fault again on the second run, so they are cleared
            // together with the fault still held by the pedal.
            bench->onProgress = {};
            dialogs.whileShowing = {};
            pedal.setNackFault(std::nullopt);
            QCOMPARE(bench->upgrade.upgrade(firmware).outcome, FirmwareOutcome::Done);
            QCOMPARE(int(pedal.flash().firmwareVersion()), firmware);
            QVERIFY(!pedal.inBootloader());
        }
    }

    // Refusals of the write itself: nothing reaches the pedal.
    void upgradeRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QString>("message");
        QTest::newRow("no bootloader on the line")
            << "application" << 5 << FirmwareUpgrade::ProbeFailedText;
        // The text is filled with the number asked for and the range of images, 1 to 5; this row
        // and the next lie just outside either end.
        QTest::newRow("image 0") << "bootloader" << 0
                                 << FirmwareUpgrade::NoSuchImageText.arg(0).arg(1).arg(5);
        QTest::newRow("image 6") << "bootloader" << 6
                                 << FirmwareUpgrade::NoSuchImageText.arg(6).arg(1).arg(5);
        // One byte above the limit of 130048. The message is spelled out in full, so a change to
        // its wording or to the limit has to be made here too.
        QTest::newRow("image too long")
            << "long image" << 5
            << "Firmware_5 is 130049 bytes long; the pedal takes 1 to 130048 bytes. Nothing was "
               "written.";
    }
    void upgradeRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(int, firmware);
        QFETCH(QString, message);
        // Lives until the test returns and deletes its directory then, so the custom resources
        // stay readable for the whole upgrade call.
        QTemporaryDir data;
        if (situation == "long image") {
            // The built-in data, with a Firmware_5 that would reach the record page.
            const QDir builtIn(":/data");
            for (const QString& name : builtIn.entryList(QDir::Files))
                QVERIFY(QFile::copy(builtIn.filePath(name), data.filePath(name)));
            // QDir name filters ignore case by default, so the lower-case pattern finds the file
            // however its name is written.
            QFile file(data.filePath(QDir(data.path()).entryList({"firmware_5"}).value(0)));
            // Files copied out of Qt resources are read-only, and without this the resize would
            // fail.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(file.resize(130049));
        }
        start({.firmwareVersion = 4},
              situation == "long image" ? Resources(data.path()) : Resources());
        link();
        // The application row skips this step, so its pedal is linked but has no bootloader
        // listening.
        if (situation != "application")
            QCOMPARE(bench->mode.enterBootloader().outcome, FirmwareOutcome::Done);
        const qsizetype writes = bench->pedal().hostWrites().size();

        const FirmwareResult result = bench->upgrade.upgrade(firmware);
        QCOMPARE(result.outcome, FirmwareOutcome::Refused);
        QCOMPARE(result.message, message);
        QCOMPARE(dialogs.shown.last(), message);
        // An unchanged count shows that each refusal was decided in the editor. Even the row with
        // the probe-failed text sends no probe.
        QCOMPARE(bench->pedal().hostWrites().size(), writes);
        // A refusal comes before the erase, so the old firmware is intact and leaving must not ask
        // about a half-written flash.
        QVERIFY(!bench->upgrade.flashIncomplete());
        QCOMPARE(bench->pedal().inBootloader(), situation != "application");
    }

    // A second sequence asked for while one runs is refused, and the first
    // goes on to its end.
    void oneSequenceAtATime()
    {
        intoTheBootloader();
        std::optional<FirmwareResult> second;
        std::optional<FirmwareResult> leaving;
        bench->onProgress = [&](const UpgradeProgress& report) {
            // Fires in the middle of the write, after ten chunks; the check on second keeps it to
            // a single attempt.
            if (report.step != UpgradeProgress::Step::Writing || report.done != 10 || second)
                return;
            // Both calls run on the stack of the first upgrade, which cannot go on until they
            // return. They have to be refused at once instead of waiting for their turn.
            second = bench->upgrade.upgrade(5);
            leaving = bench->upgrade.leaveBootloader();
        };
        QCOMPARE(bench->upgrade.upgrade(5).outcome, FirmwareOutcome::Done);
        // Proves that the callback ran, and guards the dereferences below.
        QVERIFY(second && leaving);
        QCOMPARE(second->outcome, FirmwareOutcome::Refused);
        QCOMPARE(second->message, FirmwareUpgrade::BusyText);
        QCOMPARE(leaving->outcome, FirmwareOutcome::Refused);
        QCOMPARE(int(bench->pedal().flash().firmwareVersion()), 5);
    }

    // The bytes of an upgrade, write by write, from the erase to the Go.
    void theWireOfAnUpgrade_data()
    {
        QTest::addColumn<int>("firmware");
        // The two images end in short chunks of different length, so the size byte of the last
        // data frame and of the last read differ: EF and 23 hex.
        QTest::newRow("Firmware_5 (last chunk 240 bytes)") << 5;
        QTest::newRow("Firmware_1 (last chunk 36 bytes)") << 1;
    }
    void theWireOfAnUpgrade()
    {
        QFETCH(int, firmware);
        intoTheBootloader();
        // Leaves out the writes of linking and of entering the bootloader.
        const qsizetype before = bench->pedal().hostWrites().size();
        QVERIFY(bench->upgrade.upgrade(firmware).done());
        // Compares the list of writes and not only the joined bytes, so an extra write, or the
        // same bytes split differently, fails as well.
        QCOMPARE(bench->pedal().hostWrites().mid(before), upgradeWrites(image(firmware), firmware));
    }

    // The progress a bar and a terminal follow: erase, every chunk in order
    // up to all of them, the read-back, the record, and back to the start.
    void progressOfAnUpgrade()
    {
        intoTheBootloader();
        QVERIFY(bench->upgrade.upgrade(1).done());
        using Step = UpgradeProgress::Step;
        const QList<UpgradeProgress>& reports = bench->reports;
        QCOMPARE(reports.first().step, Step::Erasing);
        QList<int> written;
        // Starts below zero so that a first report of 0 percent passes.
        int lastPercent = -1;
        for (const UpgradeProgress& report : reports) {
            if (report.step != Step::Writing)
                continue;
            QCOMPARE(report.total, 162);
            QVERIFY(report.percent >= lastPercent);
            lastPercent = report.percent;
            written << report.done;
        }
        // One report comes before the first chunk and one after each of the 162, so done runs from
        // 0 to 162 and gives 163 reports.
        QCOMPARE(written.size(), 163);
        QCOMPARE(written.first(), 0);
        QCOMPARE(written.last(), 162);
        QCOMPARE(lastPercent, 100);
        // Gives the index of the first report of a step; for a step that was not reported it gives
        // the size of the list.
        const auto at = [&](Step step) {
            return std::find_if(reports.begin(), reports.end(),
                                [step](const UpgradeProgress& r) { return r.step == step; }) -
                   reports.begin();
        };
        QVERIFY(at(Step::Erasing) < at(Step::Writing));
        QVERIFY(at(Step::Writing) < at(Step::Verifying));
        QVERIFY(at(Step::Verifying) < at(Step::WritingRecord));
        // The text names the chunk about to be written, one more than done, which is 0 in this
        // report.
        QCOMPARE(reports.at(at(Step::Writing)).text, QString("Writing chunk 1 of 162"));
        QCOMPARE(reports.last().step, Step::Idle);
        QCOMPARE(bench->upgrade.chunkCount, 162);
        // The image has 41252 bytes: 161 full chunks make 41216, and 36 are left.
        QCOMPARE(bench->upgrade.chunks.last().size(), 36);
        // Chosen by its number: the trace names it, as choosing it in the window does.
        QVERIFY(bench->inUpgradeLog("Firmware Version: 1"));
        QVERIFY(bench->inUpgradeLog("Firmware_1"));
    }

    // The upgrade window closed: Go, unless the user keeps a half-written
    // flash; a pedal that does not start is said to stay in its bootloader.
    void leavingTheBootloader_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<FirmwareOutcome>("outcome");
        QTest::addColumn<bool>("inBootloader");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing written") << "" << FirmwareOutcome::Done << false << "";
        QTest::newRow("half written, No") << "failed, no" << FirmwareOutcome::Refused << true
                                          << FirmwareUpgrade::KeptInBootloaderText;
        QTest::newRow("half written, Yes") << "failed, yes" << FirmwareOutcome::Done << false << "";
        // The reason for the refusal is put into the text, so the user reads why the pedal stayed
        // in its bootloader.
        QTest::newRow("Go refused")
            << "go refused" << FirmwareOutcome::StepFailed << true
            << FirmwareUpgrade::StaysInBootloaderText.arg("Go: refused (NACK)");
        QTest::newRow("link closed") << "unlinked" << FirmwareOutcome::NoAnswer << true
                                     << FirmwareUpgrade::StaysInBootloaderUnlinkedText;
    }
    void leavingTheBootloader()
    {
        QFETCH(QString, situation);
        QFETCH(FirmwareOutcome, outcome);
        QFETCH(bool, inBootloader);
        QFETCH(QString, message);
        intoTheBootloader();
        VirtualPedal& pedal = bench->pedal();
        if (situation.startsWith("failed")) {
            // Refuses the data of the first chunk. The erase has gone through by then, so the
            // flash is left without a complete firmware.
            pedal.setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2, false});
            QCOMPARE(bench->upgrade.upgrade(5).outcome, FirmwareOutcome::StepFailed);
            // The fault is removed before leaving, so that only the answer decides the result.
            // That answer is queued after the failed upgrade and is thus left for the question
            // about starting anyway.
            pedal.setNackFault(std::nullopt);
            dialogs.answers.enqueue(situation.endsWith("yes"));
        }
        if (situation == "go refused")
            pedal.setNackFault(Bootloader::NackFault{Bootloader::Go, 0});
        // Closes the link while the pedal stays in its bootloader, so the Go cannot reach it.
        if (situation == "unlinked")
            bench->linker.menuDisconnectClick();
        bool hidden = false;
        bench->upgrade.hideWindow = [&] { hidden = true; };

        const FirmwareResult result = bench->upgrade.leaveBootloader();
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
        QCOMPARE(pedal.inBootloader(), inBootloader);
        // The question is asked only after a failed write, and it has to be shown as a risky one.
        QCOMPARE(dialogs.risky.contains(FirmwareUpgrade::StartAfterFailureQuestion),
                 situation.startsWith("failed"));
        // The window closes even when the Go fails; only a user who chose to keep the bootloader
        // keeps it open.
        QCOMPARE(hidden, outcome != FirmwareOutcome::Refused);
        const EditorState& state = bench->context.state;
        QCOMPARE(state.pedalInBootloader, inBootloader);
        // Only a link that stays open keeps the mode for another try.
        QCOMPARE(state.firmwareUpgradeMode,
                 outcome == FirmwareOutcome::Refused || outcome == FirmwareOutcome::StepFailed);
        QCOMPARE(bench->view.isControlChecked(MainControl::UpgradeMode), state.firmwareUpgradeMode);
        if (!message.isEmpty() && outcome != FirmwareOutcome::Refused)
            QCOMPARE(dialogs.shown.last(), message);
    }

    // The menu's toggle follows the editor's state, whatever its check mark shows.
    void theMenuFollowsTheState()
    {
        start();
        // The mark says on while the state is off. A toggle that went by the mark would switch off
        // here and leave the mode unarmed.
        bench->view.checked[MainControl::UpgradeMode] = true; // a stale mark
        bench->mode.menuFirmwareUpgradeModeClick();           // not linked: arms
        QVERIFY(bench->context.state.firmwareUpgradeMode);
        QVERIFY(bench->view.isControlChecked(MainControl::UpgradeMode));
        QVERIFY(bench->pedal().hostWrites().isEmpty());
        bench->view.checked[MainControl::UpgradeMode] = false; // a stale mark again
        bench->mode.menuFirmwareUpgradeModeClick();            // disarms
        QVERIFY(!bench->context.state.firmwareUpgradeMode);
        QVERIFY(!bench->view.isControlChecked(MainControl::UpgradeMode));
        // Once the mode is disarmed, USB errors have to be reported to the user again.
        QVERIFY(bench->context.state.showUsbErrors);
        QVERIFY(bench->pedal().hostWrites().isEmpty());
    }

    // Armed before linking a pedal that runs its bootloader: the link probes.
    void armedModeProbesAtLink()
    {
        // This pedal has no application answering at link time, so ScanAndLink has to reach it
        // through the probe hook.
        start({.effectNumber = 0, .startInBootloader = true});
        bool opened = false;
        bench->mode.openWindow = [&] { opened = true; };
        // Arming has to come before the link, because the probe at link time depends on the mode
        // being on.
        bench->mode.menuFirmwareUpgradeModeClick();
        bench->linker.ScanAndLink();
        QCOMPARE(dialogs.shown.last(), UpgradeMode::ReadyAtLinkText);
        QVERIFY(opened);
        // Linked means that the application answered, so it stays false here; pedalInBootloader
        // alone is enough for the upgrade below.
        QVERIFY(!bench->context.state.pedalLinked);
        QVERIFY(bench->context.state.pedalInBootloader);
        QVERIFY(bench->upgrade.upgrade(5).done());
        QCOMPARE(int(bench->pedal().flash().firmwareVersion()), 5);
        QVERIFY(!bench->pedal().inBootloader());
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestFirmwareUnits)
#include "tst_firmware_units.moc"
