#include "hex_bytes.h"
#include "virtual_pedal.h"

#include <QTest>

using namespace std::chrono_literals;
using Clock = VirtualPedal::Clock;

namespace {

// Settings reply lines back into bytes, the way the pedal wrote them.
QByteArray decodeSettingsReply(const QByteArray& reply)
{
    QByteArray block;
    for (const QByteArray& line : reply.split('\n')) {
        if (line.endsWith('\r'))
            block += char(line.chopped(1).toInt());
    }
    return block;
}
} // namespace

// The pedal as the editor meets it, byte for byte, on a clock the test moves.
class TestVirtualPedal : public QObject
{
    Q_OBJECT

    Clock::time_point now{};
    std::unique_ptr<VirtualPedal> pedal;

    void start(PedalOptions options = {})
    {
        now = Clock::time_point{} + 1h;
        pedal = std::make_unique<VirtualPedal>(options, [this] { return now; });
    }
    // Everything the pedal has sent by now.
    QByteArray answer() { return pedal->read(pedal->available()); }
    // Everything it sends within the next second, one read per message.
    QList<QByteArray> messagesWithin(std::chrono::milliseconds span = 1s)
    {
        QList<QByteArray> messages;
        const auto end = now + span;
        while (auto next = pedal->nextEvent()) {
            if (*next > end)
                break;
            now = std::max(now, *next);
            if (const QByteArray bytes = answer(); !bytes.isEmpty())
                messages.append(bytes);
        }
        now = end;
        return messages;
    }

private slots:
    void effectReply_data()
    {
        QTest::addColumn<PedalOptions>("options");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("effect 0x1F, firmware 5")
            << PedalOptions{.effectNumber = 0x1F} << QByteArray("1\r\n31\r\n1\r\n5\r\n");
        QTest::newRow("empty pedal")
            << PedalOptions{.effectNumber = 0} << QByteArray("255\r\n255\r\n255\r\n5\r\n");
        QTest::newRow("firmware to upgrade")
            << PedalOptions{.firmwareVersion = 255} << QByteArray("1\r\n1\r\n1\r\n255\r\n");
        QTest::newRow("old firmware")
            << PedalOptions{.firmwareVersion = 3} << QByteArray("1\r\n1\r\n1\r\n3\r\n");
    }
    void effectReply()
    {
        QFETCH(PedalOptions, options);
        QFETCH(QByteArray, reply);
        start(options);
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), reply);
    }

    void commandsChangeTheSettingsBlock()
    {
        start({.effectNumber = 0x10, .parameterCount = 3});
        // Pot at 1023 on parameter 1 (address 0x0104); switch on for parameter 2.
        pedal->hostWrite(hex("010104007FE000"));
        pedal->hostWrite(hex("01010800800000"));
        pedal->hostWrite(hex("0100FF12345678")); // no parameter there: ignored
        // Parameter 0 on KI, read-back 0 on RED, bypass on FS.
        pedal->hostWrite(hex("0400FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF02FFFFFF08FF"));
        pedal->hostWrite(hex("080103"));
        pedal->hostWrite(hex("080102"));
        pedal->hostWrite(hex("08FF02"));
        pedal->hostWrite(hex("0710"));
        QVERIFY(answer().isEmpty()); // none of them is answered

        pedal->hostWrite(hex("0203"));
        const QByteArray block = decodeSettingsReply(answer());
        QCOMPARE(block.size(), 4 * 3 + 41);
        QCOMPARE(block.left(12), hex("00000000007FE00000800000"));
        QCOMPARE(block.mid(12, 16), hex("00FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
        QCOMPARE(block.mid(28, 2), hex("08FF"));     // bypass, preset change
        QCOMPARE(block.mid(30, 4), hex("02FFFFFF")); // LEDs
        QCOMPARE(block.mid(34, 16), hex("FFFFFF01FFFFFFFFFFFFFFFFFFFFFFFF"));
        QCOMPARE(block.mid(50, 3), hex("000010")); // preset mode, preset 0, channel 16
    }

    void settingsReplyFollowsTheRequestedCount()
    {
        start({.parameterCount = 2});
        pedal->hostWrite(hex("020A"));
        const QByteArray reply = answer();
        QCOMPARE(decodeSettingsReply(reply).size(), 4 * 10 + 41);
        QVERIFY(reply.startsWith("0\r\n0\r\n"));
        QVERIFY(reply.endsWith("\r\n"));
    }

    void liveBypassAndMidi()
    {
        start();
        pedal->hostWrite(hex("0A0100"));
        pedal->hostWrite(hex("0D01"));
        QVERIFY(pedal->state().live);
        QVERIFY(pedal->state().bypass);
        pedal->hostWrite(hex("0A0000"));
        pedal->hostWrite(hex("0D00"));
        pedal->hostWrite(hex("0711")); // channel 17 does not exist
        QVERIFY(!pedal->state().live);
        QVERIFY(!pedal->state().bypass);
        QCOMPARE(pedal->state().midiChannel, std::uint8_t(0));
    }

    void upload_data()
    {
        QTest::addColumn<bool>("bankMode");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::newRow("preset") << false << hex("00") << 9472
                                << QList<QByteArray>{"Upload complete", "11F"};
        QTest::newRow("bank II") << true << hex("0F") << 5440
                                 << QList<QByteArray>{"Upload complete", "11F", "01"};
        QTest::newRow("too large for a bank")
            << true << hex("10") << 5444 << QList<QByteArray>{"Upload Failed"};
    }
    void upload()
    {
        QFETCH(bool, bankMode);
        QFETCH(QByteArray, code);
        QFETCH(int, size);
        QFETCH(QList<QByteArray>, messages);
        start({.bankMode = bankMode});
        QByteArray image = VirtualPedal::makeImage(0x1F, 5, size);
        image[0] = code[0];
        pedal->hostWrite(image);
        QCOMPARE(messagesWithin(), messages);

        const bool stored = messages.first() == "Upload complete";
        QCOMPARE(pedal->state().active().effectNumber, std::uint8_t(stored ? 0x1F : 1));
        if (stored) {
            QCOMPARE(pedal->state().active().numParameters, 5);
            pedal->hostWrite(hex("0600"));
            QCOMPARE(answer(), QByteArray("1\r\n31\r\n1\r\n5\r\n"));
        }
    }

    // As a terminal hands it over: in reads of at most 4 KB.
    void uploadGatheredFromPieces()
    {
        start();
        const QByteArray image = VirtualPedal::makeImage(0x22, 4, 9472);
        for (qsizetype at = 0; at < image.size(); at += 4095)
            pedal->hostWrite(image.mid(at, 4095), VirtualPedal::HostBytes::StreamPiece);
        QCOMPARE(messagesWithin(), (QList<QByteArray>{"Upload complete", "122"}));
        QCOMPARE(pedal->state().active().image, image);
        QVERIFY(pedal->violations().isEmpty());
    }

    // Like a real bridge, a write returns at once and its bytes cross the
    // line at 115200 baud: the pedal has an image only once all of it has
    // arrived, and a purge of the transmit buffer throws away what has not
    // started across the line yet.
    void aWriteCrossesTheLineAndAPurgeCutsIt_data()
    {
        QTest::addColumn<int>("purgeAfterMs"); // -1: no purge
        QTest::addColumn<int>("bytesArriving");
        QTest::addColumn<QList<QByteArray>>("answers");
        // 6672 bytes at 10 bits each: 579.1 ms.
        QTest::newRow("left alone") << -1 << 6672 << QList<QByteArray>{"Upload complete", "122"};
        // By 310 ms, 3572 bytes have started across: the last of them still arrives.
        QTest::newRow("purged after 310 ms") << 310 << 3572 << QList<QByteArray>{"Upload Failed"};
        QTest::newRow("purged at once") << 0 << 1 << QList<QByteArray>{"Upload Failed"};
        QTest::newRow("purged once all has left")
            << 600 << 6672 << QList<QByteArray>{"Upload complete", "122"};
    }
    void aWriteCrossesTheLineAndAPurgeCutsIt()
    {
        QFETCH(int, purgeAfterMs);
        QFETCH(int, bytesArriving);
        QFETCH(QList<QByteArray>, answers);
        start({.realisticTiming = true, .latencyTimer = 16ms});
        const auto written = now;
        const QByteArray image = VirtualPedal::makeImage(0x22, 4, 6672);
        pedal->hostWrite(image);
        if (purgeAfterMs >= 0) {
            now = written + std::chrono::milliseconds(purgeAfterMs);
            pedal->purgeHostTransmit();
        }
        // Until the last byte that is kept has arrived, the pedal has no image.
        const auto arriving =
            written + std::chrono::microseconds(qint64(bytesArriving) * 10'000'000 / 115200);
        now = std::max(now, arriving - 1us);
        if (now < arriving) {
            QCOMPARE(pedal->nextEvent().value(), arriving);
            QCOMPARE(pedal->state().active().effectNumber, std::uint8_t(1));
            QVERIFY(!pedal->application().midMessage());
        }
        QCOMPARE(messagesWithin(2s), answers);
        QCOMPARE(pedal->state().active().effectNumber,
                 std::uint8_t(bytesArriving == image.size() ? 0x22 : 1));
        QCOMPARE(pedal->hostWrites(), QList<QByteArray>{image}); // what the host wrote
    }

    void badUploads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray wrongNumber = VirtualPedal::makeImage(0x40, 4);
        QByteArray tooManyParameters = VirtualPedal::makeImage(0x02, 17);
        QTest::newRow("effect number past the catalogue") << wrongNumber;
        QTest::newRow("17 parameters") << tooManyParameters;
        QTest::newRow("length field too small") << hex("000010AABBCC");
        QTest::newRow("stops short") << VirtualPedal::makeImage(0x02, 4).left(1000);
    }
    void badUploads()
    {
        QFETCH(QByteArray, bytes);
        start();
        pedal->hostWrite(bytes);
        QCOMPARE(messagesWithin(), QList<QByteArray>{"Upload Failed"});
        QCOMPARE(pedal->state().active().effectNumber, std::uint8_t(1));

        // Once the line has been quiet, the pedal answers again.
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
    }

    void garbageIsIgnored()
    {
        start();
        pedal->hostWrite(hex("FFEE99AA"));
        pedal->hostWrite(hex("0A01")); // truncated command, given up after a while
        QVERIFY(messagesWithin().isEmpty());
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
    }

    void eepromEraseStoreAndDump()
    {
        start();
        pedal->hostWrite(hex("0C5000000000"));
        QByteArray dump = answer();
        QCOMPARE(dump.size(), 16385);
        QCOMPARE(dump[0], char(0xAB));

        pedal->hostWrite(hex("0308")); // store the settings of 8 parameters
        pedal->hostWrite(hex("0C5000000000"));
        dump = answer();
        QCOMPARE(dump.mid(1 + 4 * 8, 16), QByteArray(16, char(0xFF))); // no assignments
        QCOMPARE(dump.mid(1 + 4 * 8 + 38, 3), hex("000000"));

        pedal->hostWrite(hex("0B50000000"));
        pedal->hostWrite(hex("0C5000000000"));
        QCOMPARE(answer(), char(0xAB) + QByteArray(16384, char(0xFF)));
        pedal->hostWrite(hex("0C5200000000")); // no EEPROM at 0x52
        QVERIFY(answer().isEmpty());
    }

    void pedalControlsMoveParameters()
    {
        start({.parameterCount = 3});
        QVERIFY(pedal->moveControl(0, 2, 1023));
        QCOMPARE(messagesWithin(), QList<QByteArray>{hex("AA000203FF")});
        QCOMPARE(pedal->state().active().parameterWords[2], 1023u << 13);
        QVERIFY(!pedal->moveControl(0, 3, 10));   // no parameter 3
        QVERIFY(!pedal->moveControl(0, 0, 1024)); // off the scale
        QVERIFY(!pedal->selectBank(1));           // preset mode has no banks
    }

    void bankSwitchedOnThePedal()
    {
        start({.bankMode = true});
        QVERIFY(pedal->selectBank(2));
        QCOMPARE(messagesWithin(), QList<QByteArray>{"02"});
        QCOMPARE(pedal->state().bank, std::uint8_t(2));
        QVERIFY(pedal->state().active().empty()); // nothing uploaded into Bank III yet
    }

    void enterBootloader_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("enters");
        QTest::newRow("right pattern") << hex("054B56424F4F5421") << true;
        QTest::newRow("wrong pattern") << hex("054B56424F4F5422") << false;
    }
    void enterBootloader()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, enters);
        start();
        pedal->hostWrite(message);
        QCOMPARE(pedal->inBootloader(), enters);
        pedal->hostWrite(hex("7F"));
        QCOMPARE(answer(), enters ? hex("79") : QByteArray());
    }

    void faults()
    {
        start();
        pedal->faults.silent = true;
        pedal->hostWrite(hex("0600"));
        QVERIFY(messagesWithin().isEmpty());

        pedal->faults.silent = false;
        pedal->faults.splitPieces = 2;
        pedal->faults.splitGap = 150ms;
        pedal->hostWrite(hex("0600"));
        QCOMPARE(messagesWithin(), (QList<QByteArray>{"1\r\n1\r\n", "1\r\n5\r\n"}));

        pedal->faults.splitPieces = 1;
        pedal->faults.dropBytes = 3;
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n"));
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n")); // only the next answer

        pedal->faults.disconnectAfterWrites = 2;
        pedal->hostWrite(hex("0A0100"));
        QVERIFY(pedal->connected());
        pedal->hostWrite(hex("0600")); // unplugged before it can answer
        QVERIFY(!pedal->connected());
        QCOMPARE(pedal->available(), 0);
        pedal->plugIn();
        QVERIFY(!pedal->state().live); // it starts afresh
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
    }

    // The faults of the settings reply a pedal was seen to send: a notice in
    // the same write ahead of it (once), and every reply cut short.
    void settingsReplyFaults()
    {
        start({.effectNumber = 2, .parameterCount = 1});
        pedal->hostWrite(hex("0201"));
        const QByteArray reply = answer();
        QCOMPARE(decodeSettingsReply(reply).size(), 4 + 41);

        pedal->faults.noticeBeforeSettingsReply = "01";
        pedal->hostWrite(hex("0600")); // the effect reply keeps its form
        QCOMPARE(answer(), QByteArray("1\r\n2\r\n1\r\n5\r\n"));
        pedal->hostWrite(hex("0201"));
        QCOMPARE(answer(), "01" + reply);
        pedal->hostWrite(hex("0201"));
        QCOMPARE(answer(), reply); // only before the next one

        pedal->faults.cutSettingsReplies = 2;
        for (int i = 0; i < 2; ++i) {
            pedal->hostWrite(hex("0201"));
            QCOMPARE(answer(), reply.chopped(2)); // every one
        }
    }

    // A flood: the message again and again at its rate, whole messages only;
    // behind a real line no faster than the line.
    void flood_data()
    {
        QTest::addColumn<bool>("realistic");
        QTest::addColumn<int>("bytesPerSecond");
        QTest::addColumn<int>("expected"); // bytes within 100 ms
        QTest::newRow("text at 1 MB/s") << false << 1000000 << 100000;
        QTest::newRow("knobs at 200 KB/s") << false << 200000 << 20000;
        // 115200 baud carries 11 520 bytes a second; the bridge holds back its last packet.
        QTest::newRow("knobs behind the line") << true << 200000 << 1152;
    }
    void flood()
    {
        QFETCH(bool, realistic);
        QFETCH(int, bytesPerSecond);
        QFETCH(int, expected);
        start({.effectNumber = 2, .parameterCount = 2, .realisticTiming = realistic});
        const auto knob = pedal->knobMessage(0, 1, 700);
        QVERIFY(knob);
        QCOMPARE(pedal->state().active().parameterWords[1], 700u << 13);
        const QByteArray message = bytesPerSecond == 1000000 ? QByteArray("noise") : *knob;
        pedal->startFlood({message, double(bytesPerSecond)});
        QByteArray sent;
        for (int ms = 1; ms <= 100; ++ms) {
            now += 1ms;
            sent += answer();
        }
        QVERIFY2(sent.size() >= expected * 8 / 10 && sent.size() <= expected,
                 qPrintable(QString::number(sent.size())));
        QCOMPARE(sent.left(message.size() * 3), message.repeated(3));
        pedal->stopFlood();
        now += 100ms;
        answer();
        now += 100ms;
        QCOMPARE(answer(), QByteArray());
    }

    // The bridge on its own: bytes arrive 100 us apart; packets leave when 62
    // have gathered or at the latency timer's expiries (every `latency` from
    // power-up), whatever the messages.
    void bridgePackets_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<QList<int>>("messages"); // start (us), byte count, ...
        QTest::addColumn<QList<int>>("packets");  // leaves (us), byte count, ...
        QTest::newRow("a short message waits for the timer")
            << 16 << QList<int>{0, 12} << QList<int>{16000, 12};
        QTest::newRow("an expiry cuts a message")
            << 1 << QList<int>{0, 12} << QList<int>{1000, 10, 2000, 2};
        QTest::newRow("62 bytes leave at once")
            << 16 << QList<int>{0, 130} << QList<int>{6200, 62, 12400, 62, 16000, 6};
        QTest::newRow("messages sent close together leave together")
            << 16 << QList<int>{0, 5, 2000, 5} << QList<int>{16000, 10};
        QTest::newRow("the timer runs whether data came or not")
            << 16 << QList<int>{20000, 5, 40000, 5} << QList<int>{32000, 5, 48000, 5};
    }
    void bridgePackets()
    {
        QFETCH(int, latencyMs);
        QFETCH(QList<int>, messages);
        QFETCH(QList<int>, packets);
        using us = std::chrono::microseconds;
        const Clock::time_point epoch{};
        UsbBridge bridge(epoch);
        bridge.setLatency(std::chrono::milliseconds(latencyMs));
        for (int m = 0; m < messages.size(); m += 2) {
            for (int i = 0; i < messages[m + 1]; ++i)
                bridge.push(char(i), epoch + us(messages[m] + 100 * (i + 1)));
        }
        QList<int> seen;
        while (const auto leaves = bridge.nextPacket()) {
            QCOMPARE(bridge.available(*leaves - us(1)), 0); // nothing before the packet
            seen << int(std::chrono::duration_cast<us>(*leaves - epoch).count())
                 << int(bridge.read(1 << 20, *leaves).size());
        }
        QCOMPARE(seen, packets);
    }

    void realisticAnswerCrossesLineAndBridge()
    {
        start({.realisticTiming = true, .latencyTimer = 16ms});
        const auto powered = now;
        pedal->hostWrite(hex("0600"));
        QCOMPARE(pedal->available(), 0);
        // Two bytes in and 12 out at 10 bits each end well before the first expiry.
        const auto bytesOnWire = [](int n) {
            return std::chrono::microseconds(n * 10 * 1'000'000 / 115200);
        };
        // The pedal answers once the query has crossed the line.
        QCOMPARE(pedal->nextEvent().value(), powered + bytesOnWire(2));
        now = powered + bytesOnWire(2);
        QCOMPARE(pedal->available(), 0);
        QCOMPARE(pedal->lastByteOnWire(), powered + bytesOnWire(2) + bytesOnWire(12));
        QCOMPARE(pedal->nextEvent().value(), powered + 16ms);
        now = powered + 16ms;
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));

        // At the 1 ms the host may ask for, the same answer straddles an expiry.
        pedal->setLatencyTimer(1ms);
        now = powered + 20ms;
        pedal->hostWrite(hex("0600"));
        QList<QByteArray> pieces;
        while (const auto next = pedal->nextEvent()) {
            now = *next;
            if (const QByteArray piece = answer(); !piece.isEmpty())
                pieces << piece; // nothing when the query has just arrived
        }
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces.join(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
    }

    void knobTurnedOnThePedal()
    {
        start({.realisticTiming = true, .latencyTimer = 16ms});
        int outputs = 0;
        pedal->onOutput = [&] { ++outputs; };
        QVERIFY(pedal->turnControl(0, 1, 0, 1000, 100, 10ms));
        QVERIFY(!pedal->turnControl(0, 99, 0, 1000, 100, 10ms)); // no such parameter
        QByteArray stream;
        int packets = 0;
        while (const auto next = pedal->nextEvent()) {
            now = *next;
            const QByteArray packet = answer();
            stream += packet;
            packets += !packet.isEmpty();
        }
        QCOMPARE(stream.size(), 500);
        QVERIFY(packets < 100); // several changes reach the host in one packet
        QCOMPARE(stream.right(5), hex("AA000103E8"));
        QCOMPARE(pedal->state().active().parameterWords[1], 1000u << 13);
        QVERIFY(outputs >= 100); // the host heard of each change
    }

    // While a knob turns, the pedal answers between its changes, and once its
    // bootloader has taken over the rest of the turn is never sent.
    void aTurnLeavesRoomForAnswersAndEndsWithTheApplication()
    {
        start({.realisticTiming = true, .latencyTimer = 1ms});
        QVERIFY(pedal->turnControl(0, 1, 0, 1000, 10, 40ms));
        now += 50ms;
        pedal->hostWrite(hex("0600"));
        now += 5ms; // the answer takes about 2 ms, not the turn's 400
        QByteArray stream = answer();
        QVERIFY2(stream.contains("1\r\n1\r\n1\r\n5\r\n"), stream.toHex().constData());

        pedal->hostWrite(hex("054B56424F4F5421"));
        QVERIFY(!pedal->inBootloader()); // its eight bytes take 0.7 ms on the line
        now += 1ms;
        QVERIFY(pedal->inBootloader());
        while (const auto next = pedal->nextEvent()) {
            now = std::max(now, *next);
            stream += answer();
        }
        QCOMPARE(stream.count(char(PedalProtocol::ParameterChangeCode)),
                 2); // the changes before the jump
        QVERIFY(pedal->state().active().parameterWords[1] < 1000u << 13);
    }
};

QTEST_GUILESS_MAIN(TestVirtualPedal)
#include "tst_virtual_pedal.moc"
