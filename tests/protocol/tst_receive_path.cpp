/*
 * Runs the editor's receive path against a scripted bus, where a test lays down the exact bytes,
 * or against a virtual pedal that answers requests itself. Each test links a fresh EditorRig,
 * whose periodic timers are then stopped, and drives the dispatcher by hand through tick() or
 * calls the exchanges' own reads directly. Bytes flow from the bus into ReceivePath and come out
 * as status text, bank buttons, log lines, dialogs, the settings block, or calls to two hooks that
 * record effect numbers and parameter changes. Several tests leave bytes behind after an exchange
 * and tick once more, to show which side takes them.
 */
#include "editor_rig.h"
#include "read_back_replies.h"
#include "scripted_dialogs.h"

#include "protocol/messages.h"
#include "protocol/received_block.h"
#include "protocol/settings_block.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {
const UsbDeviceInfo Pedal{"KV000001", "FT230X Basic UART"};

// The pedal's reply to a settings request: each byte of the block as a
// decimal number and CR LF.
QByteArray replyOf(const QByteArray& block)
{
    // Bytes 00 01 60 00 become "0", "1", "96", "0", each followed by CR LF. The cast matters where
    // char is signed: 0xFF would otherwise be written as -1 and not 255.
    QByteArray reply;
    for (const char b : block)
        reply += QByteArray::number(std::uint8_t(b)) + "\r\n";
    return reply;
}

// The settings block of an 8-parameter effect whose parameter 0 stands at 11.
QByteArray eightParameterBlock()
{
    // Eight parameters make 4 * 8 + 41 = 73 bytes. The first word is 0x00016000, and shifted down
    // by 13 bits it gives 11. Its first byte is 0, so the reply text starts with the line "0",
    // which the tests with a notice glued in front depend on.
    QByteArray block(SettingsBlockLayout(8).size(), char(0));
    block.replace(0, 4, QByteArray::fromHex("00016000"));
    return block;
}
} // namespace

// The receive path in the main window: the dispatcher on every kind of block,
// and the exchanges' own reads, against a scripted bus and the virtual pedal.
class TestReceivePath : public QObject
{
    Q_OBJECT

    FakeUsbBackend bus;
    // The bytes of the request that linking sends to read the effect back; kept so that a test can
    // count how often the same request goes out again.
    QByteArray settingsRequest;
    ScriptedDialogs dialogs;
    // Declared after the bus and the dialogs it is built on, so it is destroyed before them.
    std::unique_ptr<EditorRig> rig;
    // Filled by the hooks that link() installs and emptied by init(), so both lists hold what
    // arrived in the current test, in order of arrival.
    QList<std::uint16_t> effectNumbers;
    QList<QByteArray> parameterChanges;

    void linkTo(UsbBackend& backend) { link(std::make_unique<EditorRig>(backend, dialogs)); }
    // The virtual pedal, set up by `prepare` before the link.
    void linkToVirtualPedal(const std::function<void(VirtualPedal&)>& prepare = {})
    {
        // The pedal has to be prepared between building the rig and link(), because link() already
        // talks to it. Faults that would spoil the linking are set by the tests afterwards.
        auto virtualPedal = std::make_unique<EditorRig>(dialogs);
        if (prepare)
            prepare(virtualPedal->pedal());
        link(std::move(virtualPedal));
    }
    void link(std::unique_ptr<EditorRig> editor)
    {
        rig = std::move(editor);
        // Both hooks replace the editor's own handling with a record. They are set before the scan
        // is triggered, so nothing received while linking can get past them.
        rig->windows.receive.receiveEffectNumber = [this](std::uint16_t n) { effectNumbers << n; };
        rig->windows.receive.applyPedalParameterChange = [this](const QByteArray& m) {
            parameterChanges << m;
        };
        rig->trigger("menuScan");
        rig->timer("Timer_USB_read")->stop(); // the test runs the ticks itself
        rig->timer("TimerAutoRequest")->stop();
        rig->context.log.flush();
    }
    TformMain& form() { return rig->main(); }
    UsbLink& link() { return rig->windows.link; }
    // The dispatcher's look at these bytes and, when they leave a text open,
    // its look once the line has stayed quiet long enough to end it.
    void tick(const QByteArray& bytes = {})
    {
        ReceivePath& receive = rig->windows.receive;
        bus.incoming += bytes;
        receive.DispatchReceivedData();
        // A text without a fixed length is complete only when the line has been quiet until the
        // deadline, so the second look has to come after it. A deadline half of DumpStalledTimeout
        // or more away is not slept out: the wait for the rest of a dump stays in the hands of the
        // test.
        const auto deadline = receive.nextDeadline();
        if (deadline &&
            *deadline < ReceivePath::Clock::now() + MessageFramer::DumpStalledTimeout / 2) {
            std::this_thread::sleep_until(*deadline);
            receive.DispatchReceivedData();
        }
    }
    QString status() const { return rig->find<QLabel>("lblStatus")->text(); }

private slots:
    void init()
    {
        // The old editor goes first, while the bus it was linked to is still in the state it
        // knows. The bus is then replaced as a whole, which also drops failures, writes and
        // answers scripted earlier, so the device and the read-back answer must be set after that.
        rig.reset();
        bus = FakeUsbBackend();
        bus.devices = {Pedal};
        // Linking reads the pedal's effect back: this pedal runs effect 1.
        settingsRequest = answerTheReadBack(bus);
        dialogs = ScriptedDialogs();
        effectNumbers.clear();
        parameterChanges.clear();
    }
    // Runs after a failed check as well, since a failing QCOMPARE only leaves the test function.
    void cleanup() { rig.reset(); }

    void idleTickTouchesNothing()
    {
        linkTo(bus);
        const qsizetype lines = rig->context.log.lines().size();
        // Sets a known text, so that any change made by the idle tick shows.
        form().setStatusText("Status: ");
        tick();
        QCOMPARE(rig->context.log.lines().size(), lines);
        QCOMPARE(status(), QString("Status: "));
        QVERIFY(!rig->timer("TimerAutoRequest")->isActive());
        QVERIFY(rig->context.state.showUsbErrors);
    }

    // The notices leave the status alone and start no timer, while every other text ends in a
    // status and a request for the settings. The match on the two status texts is exact: with CR
    // LF behind it "Upload complete" counts as unknown. A parameter change also ends as unknown,
    // because its bytes match neither text.
    void blocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("autoRequest");
        QTest::addColumn<int>("bankChecked"); // -1: none
        QTest::newRow("bank III") << QByteArray("02") << "Status: " << false << 2;
        QTest::newRow("bank 3 changes nothing") << QByteArray("03") << "Status: " << false << -1;
        QTest::newRow("effect number") << QByteArray("11F") << "Status: " << false << -1;
        QTest::newRow("upload complete")
            << QByteArray("Upload complete") << "Upload complete" << true << -1;
        QTest::newRow("upload failed")
            << QByteArray("Upload Failed") << "Upload Failed" << true << -1;
        QTest::newRow("status with a line end")
            << QByteArray("Upload complete\r\n") << "Upload Status Unknown" << true << -1;
        QTest::newRow("anything else")
            << QByteArray("hello") << "Upload Status Unknown" << true << -1;
        QTest::newRow("parameter change")
            << QByteArray::fromHex("AA000203FF") << "Upload Status Unknown" << true << -1;
        QTest::newRow("notice without a number")
            << QByteArray("0\r\n") << "Status: " << false << -1;
    }
    void blocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, status);
        QFETCH(bool, autoRequest);
        QFETCH(int, bankChecked);
        linkTo(bus);
        // Disabled beforehand, so that finding the list enabled below proves the dispatcher did
        // it.
        form().EnableEditorObjects(false);
        tick(block);
        QCOMPARE(this->status(), status);
        QCOMPARE(rig->timer("TimerAutoRequest")->isActive(), autoRequest);
        QRadioButton* banks[] = {rig->find<QRadioButton>("rdbtnBank1"),
                                 rig->find<QRadioButton>("rdbtnBank2"),
                                 rig->find<QRadioButton>("rdbtnBank3")};
        // With bankChecked at -1 the comparison is false for each b, so all three buttons must be
        // unchecked.
        for (int b = 0; b < 3; ++b)
            QCOMPARE(banks[b]->isChecked(), b == bankChecked);
        QVERIFY(
            rig->find<QListWidget>("lstEffects")->isEnabled()); // every block enables the controls
        QVERIFY(rig->context.log.lines().contains("Data(ASCII): " + asciiText(block)));
    }

    // Notices and status texts the pedal sent so close together that one read took them.
    void gluedMessages_data()
    {
        // The cut decides the outcome: "1201" is effect 2 and then the bank button with index 1.
        // In "0102" both banks are applied and the later one stays checked. "120112" could also be
        // read as effects 0x20 and 0x12, but the cut into three messages wins.
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QList<int>>("effects");
        QTest::addColumn<int>("bankChecked"); // -1: none
        QTest::addColumn<QString>("status");
        const QByteArray complete = "Upload complete";
        QTest::newRow("effect and bank") << QByteArray("1201") << QList<int>{2} << 1 << "Status: ";
        QTest::newRow("two banks") << QByteArray("0102") << QList<int>{} << 2 << "Status: ";
        QTest::newRow("effect and status")
            << "12" + complete << QList<int>{2} << -1 << "Upload complete";
        QTest::newRow("status and effect")
            << complete + "12" << QList<int>{2} << -1 << "Upload complete";
        QTest::newRow("effect, bank II, effect")
            << QByteArray("120112") << QList<int>{2, 2} << 1 << "Status: ";
        QTest::newRow("several cuts: the most messages")
            << QByteArray("111111") << QList<int>{1, 1, 1} << -1 << "Status: ";
    }
    void gluedMessages()
    {
        QFETCH(QByteArray, block);
        QFETCH(QList<int>, effects);
        QFETCH(int, bankChecked);
        QFETCH(QString, status);
        linkTo(bus);
        form().setStatusText("Status: ");
        tick(block);
        // The hook records 16-bit numbers and the data column holds int, so they are copied over
        // before the lists are compared.
        QList<int> announced;
        for (const std::uint16_t number : effectNumbers)
            announced << number;
        QCOMPARE(announced, effects);
        const char* banks[] = {"rdbtnBank1", "rdbtnBank2", "rdbtnBank3"};
        for (int b = 0; b < 3; ++b)
            QCOMPARE(rig->find<QRadioButton>(banks[b])->isChecked(), b == bankChecked);
        QCOMPARE(this->status(), status);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void handsOnNoticesAndParameterChanges()
    {
        linkTo(bus);
        // The leading 1 marks an effect number and the rest is hex, so "11F" is 0x1F.
        tick("11F");
        QCOMPARE(effectNumbers, QList<std::uint16_t>{0x1F});
        // Two changes in one read: each is applied, in order.
        tick(QByteArray::fromHex("AA000203FFAA01010000"));
        const QList<QByteArray> both{QByteArray::fromHex("AA000203FF"),
                                     QByteArray::fromHex("AA01010000")};
        QCOMPARE(parameterChanges, both);
        // A change cut short waits for its rest; one that never comes is given up.
        tick(QByteArray::fromHex("AA0002"));
        QCOMPARE(parameterChanges, both);
        // The wait alone gives nothing up here: the read timer is stopped, so the look that finds
        // the gap too long is the tick that follows.
        QTest::qWait(int(ReceivePath::DumpGapTimeout.count()) + 100);
        tick();
        QCOMPARE(parameterChanges, both);
        QVERIFY(rig->context.log.lines().contains("parameter change of 3 bytes ignored"));
    }

    // A dump is the byte AB and 16384 data bytes, 16385 in all. Reads of 4095 take it in four full
    // pieces and a last one of 5 bytes, so the end falls in a read of its own. At 20000 the test
    // adds "extra" behind the dump, and all 16390 bytes arrive in one read.
    void eepromDump_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("in one read") << 16385;
        QTest::newRow("in reads of 4 KB") << 4095;
        QTest::newRow("with bytes after it") << 20000;
    }
    void eepromDump()
    {
        QFETCH(int, pieceSize);
        linkTo(bus);
        QByteArray dump = char(0xAB) + QByteArray(16384, char(0xFF));
        if (pieceSize > dump.size())
            dump += "extra";
        for (qsizetype at = 0; at < dump.size(); at += pieceSize)
            tick(dump.mid(at, pieceSize));
        const QStringList& lines = rig->context.log.lines();
        // The log counts from the byte after AB, so the data runs from 0 to 16383.
        QVERIFY(lines.contains("0: FF"));
        QVERIFY(lines.contains("16383: FF"));
        // What follows the dump is a message of its own.
        if (pieceSize > 16385)
            QCOMPARE(lines.last(), QString("Data(ASCII): extra"));
        else
            QCOMPARE(lines.last(), QString("16383: FF"));
        // The exact count shows that no byte is lost or logged twice where two reads meet.
        QCOMPARE(lines.filter(QRegularExpression("^\\d+: FF$")).size(), 16384);
        // Every data byte is FF, which is reported as erased memory, and only once however many
        // reads the dump took.
        QCOMPARE(dialogs.shown, QStringList{"Memory Erased"});
        QCOMPARE(status(), QString("Upload Status Unknown"));
    }

    void shortDumpIsReportedNotReadPast()
    {
        linkTo(bus);
        QByteArray part = char(0xAB) + QByteArray(1000, char(0x12));
        tick(part);
        QVERIFY(dialogs.shown.isEmpty()); // still waiting for the rest
        QTest::qWait(int(ReceivePath::DumpGapTimeout.count()) + 100);
        tick();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("only 1000 of 16384"));
        // What did arrive is still logged, one line for each of the 1000 bytes, and nothing is
        // made up for the missing ones.
        QCOMPARE(rig->context.log.lines().filter(QRegularExpression("^\\d+: 12$")).size(), 1000);
    }

    // Two separate reasons to leave the bytes on the bus: an exchange holds the guard, or asking
    // for the queue length fails. The first scope must close before the failure is set, or the
    // guard would hide what the failure does. Neither case may open a dialog, since a tick comes
    // round again and again.
    void unpluggedOrBusyReadsNothing()
    {
        linkTo(bus);
        bus.incoming = "Upload complete";
        {
            ExchangeGuard::Scope exchange(rig->context.guard);
            tick();
            QCOMPARE(bus.incoming, QByteArray("Upload complete"));
        }
        bus.failures[FakeUsbBackend::Op::Queue] = Ft::IoError;
        tick();
        QCOMPARE(bus.incoming, QByteArray("Upload complete"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void automaticRequestWaitsForARunningExchange()
    {
        linkTo(bus);
        auto requests = [&] { return bus.writes.count(settingsRequest); };
        // Linking has already sent this request once; the record is emptied so that the counts
        // start at 0.
        bus.writes.clear();
        rig->timer("TimerAutoRequest")->setInterval(20);
        rig->windows.units.timers.startAutoRequest();
        rig->windows.units.timers.startAutoRequest(); // a second start changes nothing
        {
            ExchangeGuard::Scope exchange(rig->context.guard);
            // At an interval of 20 ms the 100 ms pause leaves room for several firings, and none
            // of them may send while the guard is held.
            rig->context.guard.pause(100ms); // the timer fires inside the exchange
            QCOMPARE(requests(), 0);
        }
        QTRY_COMPARE(requests(), 1);
        // Five more intervals pass to show that the held-back request is sent once and does not
        // repeat.
        QTest::qWait(100);
        QCOMPARE(requests(), 1);
        QVERIFY(rig->find<QAction>("menuSaveConfiguration")->isEnabled());
    }

    // The answer comes in two pieces 30 ms apart, and the read must not take the gap for the end.
    // Four lines of one digit with CR LF make the 12 bytes the log reports.
    void receiveReplyReadsTheWholeAnswer()
    {
        linkToVirtualPedal([](VirtualPedal& pedal) {
            pedal.faults.splitPieces = 2;
            pedal.faults.splitGap = 30ms;
        });
        sendPedalMessage(link(), rig->context.guard, PedalMessages::effectQuery());
        QCOMPARE(rig->windows.receive.ReceiveReply(), QString("1\r\n1\r\n1\r\n5\r\n"));
        QVERIFY(rig->context.log.lines().contains("num of bytes received: 12"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // In upgrade mode the answer is raw bytes and not text: of 79 1F the caller gets the first as
    // hex digits, "79", while the log shows both.
    void receiveReplyInUpgradeModeKeepsTheFirstByte()
    {
        linkTo(bus);
        rig->context.state.firmwareUpgradeMode = true;
        bus.incoming = QByteArray::fromHex("791F");
        QCOMPARE(rig->windows.receive.ReceiveReply(), QString("79"));
        QVERIFY(rig->context.log.lines().contains("stringa_totale: 791F"));
    }

    void silentPedalEndsTheWaitWithAMessage()
    {
        linkToVirtualPedal();
        // Set after linking, because the link itself needs the pedal's answers.
        rig->pedal().faults.silent = true;
        sendPedalMessage(link(), rig->context.guard, PedalMessages::effectQuery());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig->windows.receive.ReceiveReply(), QString());
        // The second on top of ReplyTimeout allows for a slow machine. The check is on the upper
        // bound alone, so that a wait without an end is caught.
        QVERIFY(clock.elapsed() < ReceivePath::ReplyTimeout.count() + 1000);
        QCOMPARE(dialogs.shown, QStringList{ReceivePath::NoAnswerText});
        // The guard must be free again after a timeout, or later exchanges and ticks would find
        // the editor busy for good.
        QVERIFY(!rig->context.guard.busy());
    }

    void unpluggedPedalEndsTheWaitAtOnce()
    {
        linkToVirtualPedal();
        const QByteArray before = rig->context.state.settingsBlock; // what the link read back
        // An empty block would make the comparison at the end pass without proving anything.
        QVERIFY(!before.isEmpty());
        rig->pedal().unplug();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(rig->windows.receive.ReceiveReply(), QString());
        QCOMPARE(rig->windows.receive.ReceiveSettingsReply(before.size()), false);
        // Both reads together stay under a second, so neither may sit out a timeout on a device
        // that is gone.
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(rig->context.state.settingsBlock, before); // left as it was
    }

    void settingsReplyBecomesTheBlock()
    {
        linkToVirtualPedal();
        // The channel is changed first, so that the 7 in the reply can only come from the pedal
        // and not from the block read while linking.
        sendPedalMessage(link(), rig->context.guard, PedalMessages::midiChannel(7));
        sendPedalMessage(link(), rig->context.guard, PedalMessages::settingsRequest(8));
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(4 * 8 + 41));
        const QByteArray& block = rig->context.state.settingsBlock;
        QCOMPARE(block.size(), 73);
        // The channel is the last byte of the block: index 72 of 73 with 8 parameters, the same
        // byte the log shows as "72: 07".
        QCOMPARE(block[SettingsBlockLayout(8).midiChannel()], char(7));
        QVERIFY(rig->context.log.lines().contains("receive array size: 73"));
        QVERIFY(rig->context.log.lines().contains("72: 07"));
        // The request named 8 parameters of a 4-parameter effect on purpose.
        rig->pedal().clearViolations();
    }

    void surplusNumbersBelongToTheSettingsReply()
    {
        linkTo(bus);
        form().setStatusText("Status: ");
        // An effect without parameters has 41 values; four more follow. All 45 must be taken into
        // the block, because numbers left on the line would reach the dispatcher and count as an
        // unknown text, which starts another automatic request.
        bus.incoming = QByteArray("7\r\n").repeated(41 + 4);
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(41));
        QCOMPARE(rig->context.state.settingsBlock, QByteArray(45, char(7)));
        // Nothing of the answer is left for the dispatcher to take as a message.
        const int handled = rig->windows.receive.blocksHandled();
        tick();
        QCOMPARE(rig->windows.receive.blocksHandled(), handled);
        QCOMPARE(status(), QString("Status: "));
        QVERIFY(!rig->timer("TimerAutoRequest")->isActive());
    }

    void aKnobTurnedRightAfterTheSettingsReplyIsItsOwnMessage()
    {
        linkTo(bus);
        // Here 43 numbers are followed directly by AA, which cannot belong to a decimal line. It
        // ends the reply at once, and the five bytes from there on have to reach the dispatcher
        // untouched.
        bus.incoming = QByteArray("7\r\n").repeated(41 + 2) + QByteArray::fromHex("AA000203FF");
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(41));
        QCOMPARE(rig->context.state.settingsBlock, QByteArray(43, char(7)));
        tick();
        QCOMPARE(parameterChanges, QList<QByteArray>{QByteArray::fromHex("AA000203FF")});
    }

    // A notice the pedal wrote in the same write just ahead of its settings
    // reply: the reply is read from its first number, and the notice is
    // handled as the pedal's message once the exchange has ended.
    void aNoticeGluedBeforeTheSettingsReply_data()
    {
        // The notice has no line end, so it runs into the reply's first line "0": bank II gives
        // "010" and effect 2 gives "120". The latter would pass as a byte value, yet it has to be
        // split into "12" and "0".
        QTest::addColumn<QByteArray>("notice");
        QTest::addColumn<QList<int>>("effects");
        QTest::addColumn<int>("bankChecked"); // -1: none
        QTest::newRow("bank II") << QByteArray("01") << QList<int>{} << 1;
        QTest::newRow("effect 2") << QByteArray("12") << QList<int>{2} << -1;
        QTest::newRow("effect 0x3F") << QByteArray("13F") << QList<int>{0x3F} << -1;
        QTest::newRow("effect 2 and bank III") << QByteArray("1202") << QList<int>{2} << 2;
    }
    void aNoticeGluedBeforeTheSettingsReply()
    {
        QFETCH(QByteArray, notice);
        QFETCH(QList<int>, effects);
        QFETCH(int, bankChecked);
        linkTo(bus);
        const QByteArray block = eightParameterBlock();
        bus.incoming = notice + replyOf(block);
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(block.size()));
        // The block must match byte for byte, so no digit of the notice may end up in the first
        // value.
        QCOMPARE(rig->context.state.settingsBlock, block);
        QVERIFY(dialogs.shown.isEmpty());
        // The exchange only sets the notice aside; it takes this look of the dispatcher to act on
        // it.
        tick();
        QList<int> announced;
        for (const std::uint16_t number : effectNumbers)
            announced << number;
        QCOMPARE(announced, effects);
        const char* banks[] = {"rdbtnBank1", "rdbtnBank2", "rdbtnBank3"};
        for (int b = 0; b < 3; ++b)
            QCOMPARE(rig->find<QRadioButton>(banks[b])->isChecked(), b == bankChecked);
    }

    // A reply that stops in the middle of a number: it is refused, and its
    // last digits are no notice of the pedal's.
    void aSettingsReplyCutInANumber_data()
    {
        // The tails are digits that would be valid notices by themselves: "12" would announce
        // effect 2 and "01" would select bank II. Since they follow a cut reply they must be
        // dropped with it, while a parameter change behind them still counts.
        QTest::addColumn<QByteArray>("after"); // what follows the last line end
        QTest::addColumn<QList<QByteArray>>("changes");
        const QByteArray knob = QByteArray::fromHex("AA000203FF");
        QTest::newRow("tail 10, no empty pedal") << QByteArray("10") << QList<QByteArray>{};
        QTest::newRow("tail 12, no effect 2") << QByteArray("12") << QList<QByteArray>{};
        QTest::newRow("tail 01, no bank II") << QByteArray("01") << QList<QByteArray>{};
        QTest::newRow("a knob turned after the tail")
            << QByteArray("12") + knob << QList<QByteArray>{knob};
    }
    void aSettingsReplyCutInANumber()
    {
        QFETCH(QByteArray, after);
        QFETCH(QList<QByteArray>, changes);
        linkTo(bus);
        form().setStatusText("Status: ");
        const QByteArray block = eightParameterBlock();
        rig->context.state.settingsBlock = "previous";
        // Forty of the 73 lines are whole, and the tail after them has no line end. It is
        // therefore not counted as a value, and the message says 40 of 73.
        bus.incoming = replyOf(block.left(40)) + after;
        QVERIFY(!rig->windows.receive.ReceiveSettingsReply(block.size()));
        QCOMPARE(rig->context.state.settingsBlock, QByteArray("previous"));
        tick();
        QCOMPARE(effectNumbers, QList<std::uint16_t>{});
        QCOMPARE(parameterChanges, changes);
        QCOMPARE(rig->find<QRadioButton>("rdbtnBank2")->isChecked(), false);
        // Only the knob (a change made on the pedal) asks for another read.
        QCOMPARE(rig->timer("TimerAutoRequest")->isActive(), !changes.isEmpty());
        QCOMPARE(status(), changes.isEmpty() ? QString("Status: ") : "Upload Status Unknown");
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("(40 of 73 values)"));
    }

    void aBlankLineAfterAWholeReplyIsPartOfIt()
    {
        linkTo(bus);
        form().setStatusText("Status: ");
        const QByteArray block = eightParameterBlock();
        // The extra CR LF adds no value and must be consumed with the reply; left on the line it
        // would be handled as a message of its own.
        bus.incoming = replyOf(block) + "\r\n";
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(block.size()));
        QCOMPARE(rig->context.state.settingsBlock, block);
        const int handled = rig->windows.receive.blocksHandled();
        tick();
        QCOMPARE(rig->windows.receive.blocksHandled(), handled);
        QCOMPARE(status(), QString("Status: "));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The same refusal at every automatic read is said once, until a reply
    // is taken or something else changes.
    void aRefusalIsSaidOnceUntilSomethingChanges()
    {
        linkTo(bus);
        ReceivePath& receive = rig->windows.receive;
        const QByteArray block = eightParameterBlock();
        // Fifty whole lines and the start of one more, so each use is refused for the same reason
        // and gives the same message.
        const QByteArray cut = replyOf(block.left(50)) + "1";
        auto refuse = [&] {
            bus.incoming = cut;
            return !receive.ReceiveSettingsReply(block.size());
        };
        for (int read = 0; read < 3; ++read)
            QVERIFY(refuse());
        // Three refusals give one dialog; the second and third leave only a line in the log.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(rig->context.log.lines().count("refused again: said once already"), 2);

        receive.tellNextRefusal(); // another effect, a new link, the user asking
        QVERIFY(refuse());
        QCOMPARE(dialogs.shown.size(), 2);

        bus.incoming = replyOf(block);
        // An accepted reply also clears the memory of the last refusal. The next one opens the
        // third dialog, and the one after that is silent again.
        QVERIFY(receive.ReceiveSettingsReply(block.size()));
        QVERIFY(refuse());
        QVERIFY(refuse());
        QCOMPARE(dialogs.shown.size(), 3);
    }

    // A knob turned on the pedal whose message the dispatcher had read only
    // in part when the question went out: its rest is no part of the answer.
    void aKnobTurnReadInPartBeforeTheQuestion()
    {
        linkTo(bus);
        const QByteArray block = eightParameterBlock();
        bus.incoming = QByteArray::fromHex("AA0002");
        // Called directly and not through tick(), which might sleep until the deadline and so wait
        // out the unfinished change.
        rig->windows.receive.DispatchReceivedData(); // its rest still on its way
        // The first two bytes complete the change the dispatcher already holds. The read has to
        // hand them back to it and start the reply behind them; read as part of the answer, 03 FF
        // would spoil the first number.
        bus.incoming = QByteArray::fromHex("03FF") + replyOf(block);
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(block.size()));
        QCOMPARE(rig->context.state.settingsBlock, block);
        tick();
        QCOMPARE(parameterChanges, QList<QByteArray>{QByteArray::fromHex("AA000203FF")});
        QVERIFY(dialogs.shown.isEmpty());
    }

    void shortOrMalformedSettingsReplyKeepsTheOldBlock_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("short") << QByteArray("1\r\n2\r\n3\r\n");
        // Forty good numbers and a line "x" make 41 lines, the expected count, so this reply can
        // only be refused for its content.
        QTest::newRow("malformed") << QByteArray(QByteArray("1\r\n").repeated(40) + "x\r\n");
    }
    void shortOrMalformedSettingsReplyKeepsTheOldBlock()
    {
        QFETCH(QByteArray, reply);
        linkTo(bus);
        rig->context.state.settingsBlock = "previous";
        bus.incoming = reply;
        QVERIFY(!rig->windows.receive.ReceiveSettingsReply(41));
        QCOMPARE(rig->context.state.settingsBlock, QByteArray("previous"));
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("incomplete or damaged"));
    }

    // An upload waits in its exchange for the pedal's answer, running the
    // dispatcher itself: its status texts answer it, and so does a text sent
    // in their place; a knob's message, a dump or a notice does not.
    void uploadAnswers_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("answers");
        QTest::newRow("upload complete") << QByteArray("Upload complete") << true;
        QTest::newRow("upload failed") << QByteArray("Upload Failed") << true;
        QTest::newRow("status with a line end") << QByteArray("Upload complete\r\n") << true;
        QTest::newRow("anything else") << QByteArray("hello") << true;
        QTest::newRow("parameter change") << QByteArray::fromHex("AA000203FF") << false;
        QTest::newRow("EEPROM dump") << char(0xAB) + QByteArray(16384, char(0x12)) << false;
        QTest::newRow("effect number") << QByteArray("11F") << false;
        QTest::newRow("bank") << QByteArray("01") << false;
    }
    void uploadAnswers()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, answers);
        linkTo(bus);
        ReceivePath& receive = rig->windows.receive;
        // Two counters are compared before and after: one for every block handled, one for those
        // that count as the answer an upload waits for. Waiting on the first would let a knob
        // turned at the wrong moment end the upload.
        const int blocks = receive.blocksHandled();
        const int statusTexts = receive.statusTextsHandled();
        // Held to the end of the test, as during an upload. The ordinary dispatch must refuse
        // while it is held, and dispatchWithinUpload() must work in spite of it.
        ExchangeGuard::Scope exchange(rig->context.guard);
        bus.incoming += block;
        QVERIFY(!receive.DispatchReceivedData()); // the timer's look waits for the exchange
        QVERIFY(receive.dispatchWithinUpload());
        // A text may need the quiet after it before it is complete, so a second look follows when
        // a deadline is pending.
        if (const auto deadline = receive.nextDeadline()) {
            std::this_thread::sleep_until(*deadline);
            receive.dispatchWithinUpload();
        }
        // Each row is one message, so the block counter rises by exactly one, whether or not the
        // message answers the upload.
        QCOMPARE(receive.blocksHandled(), blocks + 1);
        QCOMPARE(receive.statusTextsHandled(), statusTexts + (answers ? 1 : 0));
    }
};

// The rig builds real widgets, so these tests need the full application object and not the one
// without a GUI.
QTEST_MAIN(TestReceivePath)
#include "tst_receive_path.moc"
