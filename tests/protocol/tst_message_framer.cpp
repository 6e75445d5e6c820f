/*
 * Feeds timed pieces of a byte stream to a MessageFramer and checks which messages come out, and
 * when. Binary messages end by length: 5 bytes from AA on, 16385 from AB on. Text has no length,
 * so it ends at a quiet gap, at the start of a binary message or at MaxTextLength. Time is an
 * argument of add and take, so no test has to wait. The last test checks lineAnswerLength, which
 * measures an answer made of a known number of lines.
 */
#include "hex_bytes.h"

#include "protocol/message_framer.h"

#include <QTest>

using namespace std::chrono_literals;
using Clock = MessageFramer::Clock;

namespace {

// A piece of the stream as a read returns it: when (ms), and its bytes.
struct Piece
{
    int at;
    QByteArray bytes;
};

// Bytes given as text, except where they start with "#", then as hex.
QByteArray bytesOf(const char* text)
{
    // The "#" is dropped and never reaches the stream, so a text that itself starts with "#" can't
    // be written this way.
    return text[0] == '#' ? hex(text + 1) : QByteArray(text);
}

} // namespace

// Lets QTest carry the list through a data column. The macro has to stand outside any namespace,
// behind the complete type.
Q_DECLARE_METATYPE(QList<Piece>)

// The framer alone, on cut and glued streams as the pedal's USB bridge
// delivers them, with a clock the test moves. The quiet gap is 26 ms (the
// bridge's 16 ms and a margin of 10).
class TestMessageFramer : public QObject
{
    Q_OBJECT

    static constexpr auto Gap = 26ms;

private slots:
    void streams_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        // Each message as "time it was handed on (ms): bytes in hex".
        QTest::addColumn<QStringList>("messages");
        const QString done = QString::fromLatin1(QByteArray("Upload complete").toHex().toUpper());
        QTest::newRow("status text in 2 pieces")
            << QList<Piece>{{0, "U"}, {1, "pload complete"}} << QStringList{"27:" + done};
        // Each piece starts the quiet gap anew: the last one comes at 32, so the text is handed on
        // at 32 + 26 = 58.
        QTest::newRow("status text in 3 pieces, a tick apart")
            << QList<Piece>{{0, "Upl"}, {16, "oad com"}, {32, "plete"}}
            << QStringList{"58:" + done};
        QTest::newRow("two parameter changes in one read")
            << QList<Piece>{{0, bytesOf("#AA000203FFAA01010000")}}
            << QStringList{"0:AA000203FF", "0:AA01010000"};
        QTest::newRow("a parameter change cut 2 + 3")
            << QList<Piece>{{0, bytesOf("#AA00")}, {1, bytesOf("#0203FF")}}
            << QStringList{"1:AA000203FF"};
        QTest::newRow("notice and parameter change glued")
            << QList<Piece>{{0, bytesOf("11F")}, {0, bytesOf("#AA000203FF")}}
            << QStringList{"0:313146", "0:AA000203FF"};
        // The parameter change is complete with its fifth byte and goes out at 0. The text behind
        // it has to wait for the gap.
        QTest::newRow("parameter change and notice glued")
            << QList<Piece>{{0, bytesOf("#AA000203FF3032")}}
            << QStringList{"0:AA000203FF", "26:3032"};
        QTest::newRow("notices a pause apart")
            << QList<Piece>{{0, "02"}, {60, "11F"}} << QStringList{"26:3032", "86:313146"};
        QTest::newRow("texts closer than the gap stay together")
            << QList<Piece>{{0, "02"}, {10, "11F"}} << QStringList{"36:3032313146"};
        // Three of five bytes came, and the gap ends the wait at 26. The 02 read at 60 must not be
        // used to fill the two missing bytes.
        QTest::newRow("a parameter change cut short is given up")
            << QList<Piece>{{0, bytesOf("#AA0002")}, {60, "02"}}
            << QStringList{"26:AA0002", "86:3032"};
        // A binary message starting behind a text ends that text at once, so nothing here waits
        // for the gap.
        QTest::newRow("texts in pieces, each ended by a knob")
            << QList<Piece>{{0, "Upl"},
                            {1, "oad complete" + bytesOf("#AA000203FF")},
                            {2, "11" + bytesOf("#AA000203FF")}}
            << QStringList{"1:" + done, "1:AA000203FF", "2:3131", "2:AA000203FF"};
        // Taking the first two messages leaves 11 open, and the F read at 1 still joins it, which
        // moves its end to 1 + 26 = 27.
        QTest::newRow("a notice and a knob taken, a text open behind them")
            << QList<Piece>{{0, "02" + bytesOf("#AA000203FF") + "11"}, {1, "F"}}
            << QStringList{"0:3032", "0:AA000203FF", "27:313146"};
        // An open dump outlasts the 26 ms gap, so the Z read at 60 becomes its data byte 5A. The
        // stall time counts from that last read.
        QTest::newRow("a dump stopping short waits longer")
            << QList<Piece>{{0, bytesOf("#AB0102")}, {60, "Z"}}
            << QStringList{QString::number(60 + MessageFramer::DumpStalledTimeout.count()) +
                           ":AB01025A"};
    }
    void streams()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(QStringList, messages);
        const Clock::time_point start{};
        MessageFramer framer(Gap);
        QStringList seen;
        auto collect = [&](Clock::time_point now) {
            for (const QByteArray& m : framer.take(now))
                seen << QString::number((now - start) / 1ms) + ":" +
                            QString::fromLatin1(m.toHex().toUpper());
        };
        for (const Piece& piece : pieces) {
            const auto at = start + piece.at * 1ms;
            // A dispatcher that wakes at every deadline before the next read.
            while (const auto due = framer.deadline()) {
                // A read that falls exactly on the deadline is added first and can still extend
                // the open message.
                if (*due >= at)
                    break;
                collect(*due);
            }
            framer.add(piece.bytes, at);
            collect(at);
        }
        // With no more reads to come, the clock jumps from deadline to deadline. The loop ends
        // only if a take at the deadline clears it.
        while (const auto due = framer.deadline())
            collect(*due);
        QCOMPARE(seen, messages);
    }

    void dumpInPackets()
    {
        MessageFramer framer(Gap);
        const QByteArray dump = char(0xAB) + QByteArray(16384, char(0x5A));
        Clock::time_point now{};
        QList<QByteArray> messages;
        // 16385 bytes make 265 reads, the last of 17 bytes. They spread over 264 ms, far more than
        // one gap, yet the dump must stay whole because no single pause reaches the gap.
        for (qsizetype at = 0; at < dump.size(); at += 62, now += 1ms) {
            framer.add(dump.mid(at, 62), now);
            messages += framer.take(now);
        }
        QCOMPARE(messages, QList<QByteArray>{dump});
        QVERIFY(framer.isEmpty());
    }

    // A notice set aside during an exchange and not dispatched before the
    // next upload's status arrives is still a message of its own.
    void aTextLeftOpenEndsAtTheQuietAfterIt()
    {
        MessageFramer framer(Gap);
        const Clock::time_point start{};
        framer.add("12", start);
        framer.add("Upload complete", start + 5s);
        // The first text was due at 26 ms, but nobody took it. Adding the second must not glue
        // them, and the second still needs a gap of its own.
        QCOMPARE(framer.take(start + 5s), QList<QByteArray>{"12"});
        QCOMPARE(framer.take(start + 5s + Gap), QList<QByteArray>{"Upload complete"});
        QVERIFY(framer.isEmpty());
    }

    // Text that runs on without a break (a pedal that floods the line),
    // read in many small pieces: cut every MaxTextLength bytes, whatever the pieces.
    void aLongTextInSmallReads()
    {
        MessageFramer framer(Gap);
        const QByteArray text = QByteArray("noise ").repeated(25000); // 150 000 bytes
        Clock::time_point now{};
        QList<QByteArray> messages;
        // Reads come 1 ms apart, so the quiet gap never ends the text and only the length limit
        // can cut it. The rest is taken after the loop, once a full gap has passed.
        for (qsizetype at = 0; at < text.size(); at += 1000, now += 1ms) {
            framer.add(text.mid(at, 1000), now);
            messages += framer.take(now);
        }
        messages += framer.take(now + Gap);
        // Three messages come out only while MaxTextLength is at least 50 000 and below 75 000.
        // Outside that range the text length has to change with it.
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0], text.left(MessageFramer::MaxTextLength));
        QCOMPARE(messages[1], text.mid(MessageFramer::MaxTextLength, MessageFramer::MaxTextLength));
        QCOMPARE(messages[2], text.mid(2 * MessageFramer::MaxTextLength));
    }

    // How many bytes a binary message read in part still lacks, behind
    // whatever came before it.
    void binaryBytesAwaited_data()
    {
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<int>("awaited");
        QTest::newRow("nothing") << QByteArray() << 0;
        QTest::newRow("a knob in part") << bytesOf("#AA00") << 3;
        QTest::newRow("a notice, a knob in part") << "02" + bytesOf("#AA0002") << 2;
        // Text behind a complete binary message has no known length, so it adds nothing to the
        // count.
        QTest::newRow("a whole knob, then text") << bytesOf("#AA000203FF") + "11" << 0;
        QTest::newRow("a dump in part") << bytesOf("#AB0102") << 16385 - 3;
        // AA inside a dump is plain data and starts no message of its own: 101 of 16385 bytes are
        // held.
        QTest::newRow("a dump holding knob codes")
            << bytesOf("#AB") + QByteArray(100, char(0xAA)) << 16385 - 101;
    }
    void binaryBytesAwaited()
    {
        QFETCH(QByteArray, held);
        QFETCH(int, awaited);
        MessageFramer framer(Gap);
        framer.add(held, Clock::time_point{});
        QCOMPARE(framer.binaryBytesAwaited(), qsizetype(awaited));
    }

    void theLinkGoneHandsOnWhatIsOpen()
    {
        MessageFramer framer(Gap);
        framer.add(bytesOf("#AB0102"), Clock::time_point{});
        framer.add("x", Clock::time_point{});
        // The dump is open and its stall time has not run out, so a normal take returns nothing.
        // takeAll then hands on the incomplete bytes without regard to the clock.
        QCOMPARE(framer.take(Clock::time_point{} + 1ms), QList<QByteArray>());
        QCOMPARE(framer.takeAll(), QList<QByteArray>{bytesOf("#AB010278")});
    }

    void answerLengths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("length");
        QTest::newRow("effect reply") << QByteArray("1\r\n1\r\n1\r\n5\r\n") << 4 << 12;
        QTest::newRow("a notice behind it") << QByteArray("1\r\n1\r\n1\r\n5\r\n11F") << 4 << 12;
        // A length of 0 means the answer is not complete. The CR is the last byte here, so its LF
        // may still follow.
        QTest::newRow("its last line end not there yet")
            << QByteArray("1\r\n1\r\n1\r\n5\r") << 4 << 0;
        QTest::newRow("a line short") << QByteArray("1\r\n1\r\n1\r\n") << 4 << 0;
        // The x behind the last CR shows that no LF belongs to it. The lines take 3 + 2 + 4 = 9
        // bytes, and the x is not counted.
        QTest::newRow("lines ended by CR alone") << QByteArray("12\r0\r255\rx") << 3 << 9;
    }
    void answerLengths()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, lines);
        QFETCH(int, length);
        QCOMPARE(lineAnswerLength(bytes, lines), qsizetype(length));
    }
};

QTEST_GUILESS_MAIN(TestMessageFramer)
#include "tst_message_framer.moc"
