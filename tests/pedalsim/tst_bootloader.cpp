/*
 * Tests a simulated pedal's flash memory and the serial bootloader on top of it, first by direct
 * calls and then through a host client over a real file descriptor. The helpers build request
 * frames, glue reply pieces together and supply patterned data, so that most tests read as a
 * request, its expected reply and the flash contents left behind. For the link tests, a pump
 * thread carries bytes between one end of a socket pair or pseudo-terminal and the bootloader,
 * while the client drives the other end from the test thread. The bootloader works on a flash that
 * it holds by reference, so the flash has to be created first, and it answers commands only after
 * the sync byte 7F.
 */
#include "an3155_client.h"
#include "hex_bytes.h"

#include "bootloader.h"
#include "flash.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

// Lets the status travel through a QVariant, which the data tables need for addColumn and QFETCH.
Q_DECLARE_METATYPE(An3155Client::Status)

char* toString(An3155Client::Status status)
{
    // The status value is used as an index, so the names must stand in the order of the
    // enumerators and grow along with them.
    static const char* const names[] = {"Ok",       "Nack",      "Timeout",
                                        "BadReply", "LinkError", "BadRequest"};
    // Qt Test releases the text with delete[], so it has to be a fresh copy and not a pointer into
    // the table.
    return qstrdup(names[int(status)]);
}

namespace {

// Joining the pieces lets a row state the whole answer as one byte string, whatever way the
// bootloader splits it into replies.
QByteArray joined(const QList<Bootloader::Reply>& replies)
{
    QByteArray bytes;
    for (const Bootloader::Reply& reply : replies)
        bytes += reply.bytes;
    return bytes;
}

std::chrono::microseconds totalBusy(const QList<Bootloader::Reply>& replies)
{
    std::chrono::microseconds busy{0};
    for (const Bootloader::Reply& reply : replies)
        busy += reply.busy;
    return busy;
}

// The three frames are sent back to back without waiting for the answers in between, so a good
// write yields three ACKs: command, address and data.
QByteArray writeRequest(std::uint32_t address, const QByteArray& bytes)
{
    return An3155Client::commandFrame(Bootloader::WriteMemory) +
           An3155Client::addressFrame(address) + An3155Client::dataFrame(bytes);
}

// Valid for lengths 1 to 256. The count goes out as length minus one followed by its bitwise
// complement, so 16 becomes 0F F0 and 256 becomes FF 00.
QByteArray readRequest(std::uint32_t address, int length)
{
    const char n = char(length - 1);
    return An3155Client::commandFrame(Bootloader::ReadMemory) +
           An3155Client::addressFrame(address) + n + char(~n);
}

QByteArray pageEraseRequest(const QList<std::uint8_t>& pages)
{
    return An3155Client::commandFrame(Bootloader::Erase) + An3155Client::pageListFrame(pages);
}

// Repeatable test data. Since 131 * 256 is a multiple of 256, the first term alone would give the
// same bytes in each 256-byte block; the (i >> 8) * 7 term shifts each block by 7, so a chunk
// stored at the wrong block offset shows up in a comparison.
QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + (i >> 8) * 7 + seed) & 0xFF);
    return bytes;
}

// A pedal in bootloader mode that the host has synchronised with, with a few
// known bytes in the first two pages.
struct SyncedPedal
{
    // The flash must be declared before the bootloader, because members are built in this order
    // and the bootloader is given a reference to it.
    Flash flash;
    Bootloader bootloader{flash};

    SyncedPedal()
    {
        // Programmed directly, not through the protocol, so no command has run when a test starts.
        // These cells are no longer erased, which the rows for refused writes rely on.
        flash.program(Flash::Base, hex("DEADBEEF01020304"));
        flash.program(Flash::Base + Flash::PageSize, hex("CAFE"));
        // The ACK for the sync is dropped here, so the replies a test collects begin with its own
        // request.
        bootloader.receive(hex("7F"));
    }
};

// What a host session leaves behind, to compare runs fed in different pieces.
struct SessionOutcome
{
    QByteArray replies;
    std::chrono::microseconds busy{0};
    QByteArray flash;
    bool goRequested = false;
    std::uint32_t goAddress = 0;
};

// Feeds the session to a fresh pedal in pieces of pieceSize bytes, or of 1 to 39 random bytes when
// pieceSize is 0. The seed matters only in the random case and makes that split repeatable.
SessionOutcome runSession(const QByteArray& session, int pieceSize, quint32 seed)
{
    Flash flash;
    Bootloader bootloader(flash);
    QRandomGenerator random(seed);
    SessionOutcome outcome;
    for (qsizetype at = 0; at < session.size();) {
        const qsizetype size = pieceSize > 0 ? pieceSize : random.bounded(1, 40);
        // mid() stops at the end of the session, so the last piece may be shorter than size and
        // the position may step past the end, which ends the loop.
        const QList<Bootloader::Reply> replies = bootloader.receive(session.mid(at, size));
        outcome.replies += joined(replies);
        outcome.busy += totalBusy(replies);
        at += size;
    }
    outcome.flash = flash.contents();
    outcome.goRequested = bootloader.goRequested();
    outcome.goAddress = bootloader.goAddress();
    return outcome;
}

// The two ends of a serial link: the host's and the pedal's.
struct LinkEnds
{
    int host = -1;
    int pedal = -1;

    ~LinkEnds()
    {
        for (const int fd : {host, pedal}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

bool openSocketPair(LinkEnds& ends)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return false;
    ends.host = fds[0];
    ends.pedal = fds[1];
    return true;
}

// The pedal takes the terminal side, in raw mode so that no byte is translated.
bool openPseudoTerminal(LinkEnds& ends)
{
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. When
    // a later step fails, what was opened stays in ends and is closed by its destructor.
    ends.host = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (ends.host < 0 || ::grantpt(ends.host) != 0 || ::unlockpt(ends.host) != 0)
        return false;
    ends.pedal = ::open(::ptsname(ends.host), O_RDWR | O_NOCTTY);
    termios mode{};
    if (ends.pedal < 0 || ::tcgetattr(ends.pedal, &mode) != 0)
        return false;
    ::cfmakeraw(&mode);
    // Besides translating bytes, the default mode would echo what the host sends back to it and
    // hold input until a line ends, so binary frames would stall.
    return ::tcsetattr(ends.pedal, TCSANOW, &mode) == 0;
}

// The pedal's end of the link: a thread that hands what the host sends to the
// bootloader and writes its answers back, keeping every byte the host sent.
// The bootloader and the log are the thread's until stop() returns.
class BootloaderPump
{
public:
    // The thread starts running inside this constructor. The bootloader and the descriptor are
    // only borrowed and must outlive the pump.
    BootloaderPump(Bootloader& bootloader, int fd)
        : m_bootloader(bootloader), m_fd(fd), m_thread([this] { run(); })
    {
    }
    ~BootloaderPump() { stop(); }

    // May be called more than once: the joinable() check makes the destructor's call harmless
    // after an explicit one. It returns after the thread has ended, and joining is what makes the
    // thread's changes visible to the caller.
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    const QByteArray& hostBytes() const { return m_hostBytes; }

private:
    void run()
    {
        char buffer[512];
        while (!m_stopping) {
            pollfd entry{m_fd, POLLIN, 0};
            // The 20 ms limit makes the loop look at m_stopping regularly even when the line is
            // silent; with an endless wait, stop() would hang in join().
            if (::poll(&entry, 1, 20) <= 0 || !(entry.revents & POLLIN))
                continue;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            const QByteArray received(buffer, got);
            // Logged before the bootloader sees the bytes, so once the host has received an answer
            // the request that caused it is already in the log.
            m_hostBytes += received;
            // The busy time of a reply is not waited for, so an erase or a write over the link is
            // answered at once and the tests stay fast.
            for (const Bootloader::Reply& reply : m_bootloader.receive(received))
                writeAll(reply.bytes);
        }
    }

    void writeAll(const QByteArray& bytes)
    {
        // write() may take only part of the bytes, so the loop carries on from where the last call
        // stopped and gives up on an error.
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t written = ::write(m_fd, bytes.constData() + sent, bytes.size() - sent);
            if (written <= 0)
                return;
            sent += written;
        }
    }

    Bootloader& m_bootloader;
    int m_fd;
    QByteArray m_hostBytes;
    std::atomic<bool> m_stopping{false};
    // Must stay the last member: the thread uses all the others as soon as it starts, and members
    // are initialised in the order of their declaration.
    std::thread m_thread;
};

} // namespace

// Qt Test runs each private slot as a test, once for each row that the slot of the same name
// ending in _data sets up. The class has no members, so every test builds what it needs and none
// depends on another having run.
class TestBootloader : public QObject
{
    Q_OBJECT

private slots:
    // ---- Flash ----

    void flashStartsErased()
    {
        Flash flash;
        QCOMPARE(flash.contents(), QByteArray(Flash::Size, char(0xFF)));
        // The version is read out of the flash, so an erased chip reports 0xFF, the same value as
        // a missing or damaged record.
        QCOMPARE(flash.firmwareVersion(), std::uint8_t(0xFF));
    }

    void flashContains_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("inside");
        QTest::newRow("first byte") << Flash::Base << 1u << true;
        QTest::newRow("last byte") << Flash::Base + Flash::Size - 1 << 1u << true;
        QTest::newRow("whole flash") << Flash::Base << Flash::Size << true;
        QTest::newRow("byte below") << Flash::Base - 1 << 1u << false;
        QTest::newRow("one past the end") << Flash::Base + Flash::Size << 1u << false;
        QTest::newRow("runs past the end") << Flash::Base + Flash::Size - 2 << 3u << false;
        // In 32 bits this sum wraps to 0x08000100, an address inside the flash, so a check that
        // merely compares address + length with the end would wrongly accept it.
        QTest::newRow("wraps around") << 0xFFFFFF00u << 0x08000200u << false;
    }
    void flashContains()
    {
        QFETCH(quint32, address);
        QFETCH(quint32, length);
        QFETCH(bool, inside);
        Flash flash;
        QCOMPARE(flash.contains(address, length), inside);
        // Reading a range that is not wholly inside gives no bytes at all, not a shortened result.
        QCOMPARE(flash.read(address, length).size(), inside ? qsizetype(length) : 0);
    }

    // The rows pin down the rule for programming: work goes by aligned half-words, and each must
    // be erased (FFFF) or be given the value zero. One half-word that breaks the rule, or a range
    // that leaves the flash, refuses the whole call.
    void flashProgram_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("after");
        const quint32 at = Flash::Base + 0x40;
        QTest::newRow("erased half-words")
            << QByteArray() << at << hex("12345678") << true << hex("12345678");
        QTest::newRow("programmed half-word")
            << hex("1234") << at << hex("5678") << false << hex("1234");
        QTest::newRow("zero over programmed")
            << hex("1234") << at << hex("0000") << true << hex("0000");
        QTest::newRow("one refused half-word stops all")
            << hex("FFFF1234") << at << hex("AAAABBBB") << false << hex("FFFF1234");
        // The missing second byte is filled up with FF, so the cell holds ABFF. That counts as
        // programmed, which is why the next row cannot add CD to it later.
        QTest::newRow("odd count") << QByteArray() << at << hex("AB") << true << hex("ABFF");
        QTest::newRow("half-word cannot be topped up")
            << hex("AB") << at << hex("FFCD") << false << hex("ABFF");
        // The two bytes straddle two half-words: 11 is the second byte of one and 22 the first
        // byte of the next, so both are programmed and their other bytes stay FF.
        QTest::newRow("unaligned start")
            << QByteArray() << at + 1 << hex("1122") << true << hex("1122FF");
        QTest::newRow("last half-word")
            << QByteArray() << Flash::Base + Flash::Size - 2 << hex("1122") << true << hex("1122");
        QTest::newRow("past the end") << QByteArray() << Flash::Base + Flash::Size - 2
                                      << hex("11223344") << false << hex("FFFF");
        // Nothing can be read below the flash either, so the expected contents are empty and the
        // comparison with the snapshot does the work.
        QTest::newRow("below the flash")
            << QByteArray() << Flash::Base - 2 << hex("1122") << false << QByteArray();
    }
    void flashProgram()
    {
        QFETCH(QByteArray, before);
        QFETCH(quint32, address);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, after);
        Flash flash;
        if (!before.isEmpty())
            QVERIFY(flash.program(address, before));
        // Taken after the set-up, so a refused call can be checked against the entire flash and
        // not just the cells it aimed at.
        const QByteArray snapshot = flash.contents();

        QCOMPARE(flash.program(address, bytes), accepted);
        QCOMPARE(flash.read(address, after.size()), after);
        if (!accepted)
            QCOMPARE(flash.contents(), snapshot);
    }

    void flashErasesOnePage()
    {
        Flash flash;
        // Three filled pages give the erased one a neighbour on either side, so an erase that
        // reaches too far in either direction is noticed.
        const QByteArray bytes = patternBytes(3 * Flash::PageSize, 1);
        QVERIFY(flash.program(Flash::Base, bytes));

        QVERIFY(flash.erasePage(1));
        QCOMPARE(flash.read(Flash::Base, Flash::PageSize), bytes.first(Flash::PageSize));
        QCOMPARE(flash.read(Flash::Base + Flash::PageSize, Flash::PageSize),
                 QByteArray(Flash::PageSize, char(0xFF)));
        QCOMPARE(flash.read(Flash::Base + 2 * Flash::PageSize, Flash::PageSize),
                 bytes.last(Flash::PageSize));
        // Pages count from 0, so PageCount is the first number that does not exist.
        QVERIFY(!flash.erasePage(Flash::PageCount));

        flash.eraseAll();
        QCOMPARE(flash.contents(), QByteArray(Flash::Size, char(0xFF)));
    }

    void firmwareVersion_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("version");
        QTest::newRow("none written") << QByteArray() << 0xFF;
        QTest::newRow("firmware 5") << hex("0000000000000005") << 5;
        QTest::newRow("firmware 0") << hex("0000000000000000") << 0;
        // The last byte holds a plausible 5, but a nonzero byte in front of it makes the record
        // invalid, and the version reads as 0xFF.
        QTest::newRow("marker not all zero") << hex("0000000100000005") << 0xFF;
        // Six of the eight bytes were written. The last half-word is still erased, so a write cut
        // off here reads as 0xFF, just like no record.
        QTest::newRow("torn before the number") << hex("000000000000") << 0xFF;
    }
    void firmwareVersion()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, version);
        Flash flash;
        QVERIFY(flash.program(Flash::VersionRecord, record));
        QCOMPARE(int(flash.firmwareVersion()), version);
    }

    void factoryWritesTheVersionRecord()
    {
        Flash flash;
        flash.setFirmwareVersion(3);
        // The second call has to replace an existing record. Plain programming could not do that,
        // since the half-word 0003 is no longer erased and 0007 is not zero.
        flash.setFirmwareVersion(7);
        QCOMPARE(flash.read(Flash::VersionRecord, 8), hex("0000000000000007"));
        QCOMPARE(flash.firmwareVersion(), std::uint8_t(7));
    }

    // ---- Bootloader ----

    void onlySyncIsHeardBeforeSync_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("sync") << hex("7F") << hex("79");
        // The noise holds 00FF and 11EE, which are complete commands after a sync. Before it they
        // get neither an ACK nor a NACK.
        QTest::newRow("noise, then sync") << hex("00FF11EE55AA") + hex("7F") << hex("79");
        QTest::newRow("command without sync") << hex("00FF") << QByteArray();
        QTest::newRow("sync, then a command") << hex("7F 02FD") << hex("79 79010410 79");
    }
    void onlySyncIsHeardBeforeSync()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, reply);
        Flash flash;
        Bootloader bootloader(flash);
        QCOMPARE(joined(bootloader.receive(bytes)), reply);
    }

    // A command is a byte and its complement. An address is four bytes followed by their XOR, so
    // 0801FFFF ends in 09. A data block starts with its length minus one, which the XOR covers as
    // well: 03 ^ 11 ^ 22 ^ 33 ^ 44 = 47. Each accepted stage gives one 79, so the position of 1F
    // in a reply tells which stage was refused.
    void commandReplies_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");

        // The 07 is the number of bytes that follow before the closing ACK, minus one: 22 and the
        // seven command codes.
        QTest::newRow("Get") << hex("00FF") << hex("79 07 22 00 01 02 11 21 31 43 79");
        QTest::newRow("Get Version") << hex("01FE") << hex("79 22 00 00 79");
        QTest::newRow("Get ID") << hex("02FD") << hex("79 01 0410 79");
        QTest::newRow("Read Memory") << hex("11EE 08000000 08 03FC") << hex("79 79 79 DEADBEEF");
        QTest::newRow("Read Memory, last byte")
            << hex("11EE 0801FFFF 09 00FF") << hex("79 79 79 FF");
        QTest::newRow("Go") << hex("21DE 08000000 08") << hex("79 79");
        QTest::newRow("Write Memory") << hex("31CE 08000100 09 03 11223344 47") << hex("79 79 79");
        QTest::newRow("Erase global") << hex("43BC FF00") << hex("79 79");
        // The list starts with the number of pages minus one, so 02 announces pages 00, 05 and 7F;
        // the checksum is 02 ^ 00 ^ 05 ^ 7F = 78. Page 7F is the last one, and 80 is refused
        // further down.
        QTest::newRow("Erase page list") << hex("43BC 02 00057F 78") << hex("79 79");

        QTest::newRow("wrong complement") << hex("00FE") << hex("1F");
        QTest::newRow("command not supported") << hex("639C") << hex("1F");
        // The complement is right, so the refusal shows that once synchronised the bootloader
        // treats 7F as an unknown command and not as a new sync.
        QTest::newRow("sync again") << hex("7F80") << hex("1F");
        QTest::newRow("ready again after a NACK") << hex("00FE 02FD") << hex("1F 79 01 0410 79");
        QTest::newRow("wrong address checksum") << hex("11EE 08000000 09") << hex("79 1F");
        // The checksum is correct here (07 ^ FF ^ FF ^ FF = F8), so the range alone causes the
        // NACK.
        QTest::newRow("Read Memory below flash") << hex("11EE 07FFFFFF F8") << hex("79 1F");
        QTest::newRow("Read Memory in RAM") << hex("11EE 20000000 20") << hex("79 1F");
        // The address is the last valid byte and is accepted; the range can be judged only when
        // the count of two bytes arrives, hence the NACK in third place.
        QTest::newRow("Read Memory past the end")
            << hex("11EE 0801FFFF 09 01FE") << hex("79 79 1F");
        QTest::newRow("Read Memory count complement")
            << hex("11EE 08000000 08 03FB") << hex("79 79 1F");
        QTest::newRow("Go outside flash") << hex("21DE 20000000 20") << hex("79 1F");
        QTest::newRow("Go, wrong checksum") << hex("21DE 08000000 00") << hex("79 1F");
        QTest::newRow("Write Memory below flash") << hex("31CE 07FFFFFF F8") << hex("79 1F");
        QTest::newRow("Write Memory, wrong data checksum")
            << hex("31CE 08000100 09 03 11223344 48") << hex("79 79 1F");
        QTest::newRow("Write Memory, non-erased half-word")
            << hex("31CE 08000000 08 01 AABB 10") << hex("79 79 1F");
        QTest::newRow("Write Memory past the end")
            << hex("31CE 0801FFFE 08 03 11223344 47") << hex("79 79 1F");
        QTest::newRow("Erase, wrong checksum") << hex("43BC 00 05 00") << hex("79 1F");
        QTest::newRow("Erase page outside flash") << hex("43BC 00 80 80") << hex("79 1F");
        QTest::newRow("Erase global, wrong second byte") << hex("43BC FF01") << hex("79 1F");
    }
    void commandReplies()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        SyncedPedal pedal;
        const QByteArray before = pedal.flash.contents();

        QCOMPARE(joined(pedal.bootloader.receive(request)), reply);
        // A request that ends in a NACK must not have changed any cell, even when it was refused
        // as late as the data stage.
        if (reply.endsWith(char(Bootloader::Nack)))
            QCOMPARE(pedal.flash.contents(), before);
    }

    void commandEffects_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("contents");
        const quint32 page1 = Flash::Base + Flash::PageSize;
        QTest::newRow("Write Memory programs")
            << writeRequest(0x08000100, hex("11223344")) << 0x08000100u << hex("11223344");
        QTest::newRow("page erase clears its page")
            << pageEraseRequest({1}) << page1 << hex("FFFF");
        QTest::newRow("page erase keeps other pages")
            << pageEraseRequest({1}) << Flash::Base << hex("DEADBEEF01020304");
        // SyncedPedal puts DEADBEEF01020304 here and CAFE in the second page, so FF in both places
        // comes from the erase and not from an untouched chip.
        QTest::newRow("global erase clears all")
            << hex("43BC FF00") << Flash::Base << QByteArray(8, char(0xFF));
        QTest::newRow("global erase clears the second page")
            << hex("43BC FF00") << page1 << hex("FFFF");
    }
    void commandEffects()
    {
        QFETCH(QByteArray, request);
        QFETCH(quint32, address);
        QFETCH(QByteArray, contents);
        SyncedPedal pedal;
        QVERIFY(joined(pedal.bootloader.receive(request)).endsWith(char(Bootloader::Ack)));
        QCOMPARE(pedal.flash.read(address, contents.size()), contents);
    }

    // The rows fix the cost at 52 µs for each half-word touched, 20 ms for each page and 30 ms for
    // a global erase. Refused writes and commands that only read cost nothing.
    void busyTimes_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<qint64>("microseconds");
        const quint32 free = 0x08000100;
        QTest::newRow("one half-word") << writeRequest(free, hex("1122")) << qint64(52);
        QTest::newRow("odd count rounds up") << writeRequest(free, hex("112233")) << qint64(104);
        // Four bytes from 0x08000101 touch the half-words at 0x100, 0x102 and 0x104, so the cost
        // is 3 * 52 = 156 and not 104.
        QTest::newRow("unaligned start") << writeRequest(free + 1, hex("11223344")) << qint64(156);
        QTest::newRow("full block") << writeRequest(free, patternBytes(256, 3)) << qint64(128 * 52);
        QTest::newRow("global erase") << hex("43BC FF00") << qint64(30000);
        QTest::newRow("three pages") << pageEraseRequest({1, 2, 3}) << qint64(60000);
        QTest::newRow("refused write") << writeRequest(Flash::Base, hex("1122")) << qint64(0);
        QTest::newRow("Read Memory") << readRequest(Flash::Base, 256) << qint64(0);
        QTest::newRow("Get") << hex("00FF") << qint64(0);
    }
    void busyTimes()
    {
        QFETCH(QByteArray, request);
        QFETCH(qint64, microseconds);
        SyncedPedal pedal;
        const QList<Bootloader::Reply> replies = pedal.bootloader.receive(request);

        // Together with the check on the last reply, this proves that the earlier ACKs of the same
        // request carry no busy time.
        QCOMPARE(totalBusy(replies).count(), microseconds);
        if (microseconds > 0) {
            // The chip works first, then acknowledges.
            QCOMPARE(replies.last().busy.count(), microseconds);
            QCOMPARE(replies.last().bytes, hex("79"));
        }
    }

    void goStartsTheApplication()
    {
        SyncedPedal pedal;
        QVERIFY(!pedal.bootloader.goRequested());

        QCOMPARE(joined(pedal.bootloader.receive(hex("21DE 08000400 0C"))), hex("7979"));
        QVERIFY(pedal.bootloader.goRequested());
        QCOMPARE(pedal.bootloader.goAddress(), 0x08000400u);
        // The application runs now; the bootloader no longer answers.
        QCOMPARE(joined(pedal.bootloader.receive(hex("7F 00FF"))), QByteArray());

        pedal.bootloader.reset();
        QVERIFY(!pedal.bootloader.goRequested());
        // A reset also drops the synchronisation: the first 00FF is ignored, and answers resume
        // with the 7F.
        QCOMPARE(joined(pedal.bootloader.receive(hex("00FF 7F 02FD"))), hex("79 79010410 79"));
    }

    void piecesDoNotChangeTheAnswers_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("single bytes") << 1;
        QTest::newRow("pairs") << 2;
        QTest::newRow("sevens") << 7;
        QTest::newRow("random sizes") << 0;
    }
    void piecesDoNotChangeTheAnswers()
    {
        QFETCH(int, pieceSize);
        // The order matters: the page erase clears the cells at 0x08000100 so that the following
        // write is accepted, and the write after it fails on its checksum. The bytes behind the Go
        // must stay unanswered however the session is cut up.
        const QByteArray session =
            hex("55 7F 00FF 01FE 02FD 00FE") + writeRequest(0x08000102, patternBytes(200, 9)) +
            readRequest(0x08000100, 256) + pageEraseRequest({0, 5}) +
            writeRequest(0x08000100, hex("1122")) + hex("31CE 08000100 09 01 1122 00") +
            readRequest(0x08000000, 16) + hex("43BC FF00") +
            writeRequest(Flash::VersionRecord, hex("0000000000000005")) + hex("21DE 08000000 08") +
            hex("7F 00FF");
        // A piece as long as the session delivers everything in one call, which serves as the
        // reference for the other splits.
        const SessionOutcome whole = runSession(session, int(session.size()), 0);
        QVERIFY(whole.goRequested); // the session ran to its end

        const SessionOutcome pieces = runSession(session, pieceSize, 42);
        QCOMPARE(pieces.replies, whole.replies);
        QCOMPARE(pieces.busy, whole.busy);
        QCOMPARE(pieces.flash, whole.flash);
        QCOMPARE(pieces.goRequested, whole.goRequested);
        QCOMPARE(pieces.goAddress, whole.goAddress);
    }

    void garbageLeavesTheBootloaderUsable_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("synchronisedFirst");
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QTest::addRow("seed %u, unsynchronised", seed) << seed << false;
            QTest::addRow("seed %u, synchronised", seed) << seed << true;
        }
    }
    void garbageLeavesTheBootloaderUsable()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, synchronisedFirst);
        // Noise mixed with cut-off commands, so that every stage of every
        // command meets bytes it does not expect; it ends in a cut-off command.
        const QList<QByteArray> commands = {
            hex("00FF"),
            hex("02FD"),
            readRequest(0x08000000, 64),
            writeRequest(0x08000800, patternBytes(256, 1)),
            pageEraseRequest({2, 3, 200}),
            hex("43BC FF00"),
            hex("21DE 08000000 08"),
        };
        QRandomGenerator random(seed);
        QByteArray garbage = synchronisedFirst ? hex("7F") : QByteArray();
        for (int fragment = 0; fragment < 400; ++fragment) {
            const QByteArray& command = commands[random.bounded(int(commands.size()))];
            // The upper bound is exclusive, so at least the last byte is missing each time, and
            // the next fragment or noise is taken as the rest of the frame.
            garbage += command.first(random.bounded(1, int(command.size())));
            for (int noise = random.bounded(0, 6); noise > 0; --noise)
                garbage += char(random.bounded(256));
        }
        // 60 bytes are the command (2), the address (5), the length byte and 52 of the 100 data
        // bytes.
        garbage += writeRequest(0x08001000, patternBytes(100, 2)).first(60);

        Flash flash;
        Bootloader bootloader(flash);
        for (qsizetype at = 0; at < garbage.size();) {
            const qsizetype size = random.bounded(1, 300);
            // first(1) requires a reply to hold at least one byte, so the bootloader must not hand
            // out empty ones.
            for (const Bootloader::Reply& reply : bootloader.receive(garbage.mid(at, size))) {
                for (const char byte : reply.bytes.first(1)) // every piece opens with an answer
                    QVERIFY(byte == char(Bootloader::Ack) || byte == char(Bootloader::Nack));
            }
            at += size;
        }
        QCOMPARE(flash.contents().size(), qsizetype(Flash::Size));

        // The garbage may have left the bootloader in the middle of a frame or after a Go; the
        // reset must bring it back from any of these.
        bootloader.reset();
        QCOMPARE(joined(bootloader.receive(hex("7F 00FF"))),
                 hex("79 79 07 22 00 01 02 11 21 31 43 79"));
    }

    // Stage 0 is the command itself, stage 1 the address or page list after it and stage 2 the
    // data block. The requests are valid and stop at the stage under test, so refused and accepted
    // differ in what answers that stage.
    void nackFault_data()
    {
        QTest::addColumn<uint>("command");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("refused");
        QTest::addColumn<QByteArray>("accepted");
        QTest::newRow("sync") << uint(Bootloader::Sync) << 0 << hex("7F") << hex("1F") << hex("79");
        QTest::newRow("Get") << uint(Bootloader::Get) << 0 << hex("7F 00FF") << hex("79 1F")
                             << hex("79 79 07 22 00 01 02 11 21 31 43 79");
        QTest::newRow("Read Memory address")
            << uint(Bootloader::ReadMemory) << 1 << hex("7F 11EE 08000000 08") << hex("79 79 1F")
            << hex("79 79 79");
        QTest::newRow("Write Memory address")
            << uint(Bootloader::WriteMemory) << 1 << hex("7F 31CE 08000000 08") << hex("79 79 1F")
            << hex("79 79 79");
        QTest::newRow("Write Memory data")
            << uint(Bootloader::WriteMemory) << 2 << hex("7F 31CE 08000000 08 01 1234 27")
            << hex("79 79 79 1F") << hex("79 79 79 79");
        QTest::newRow("Erase global") << uint(Bootloader::Erase) << 1 << hex("7F 43BC FF00")
                                      << hex("79 79 1F") << hex("79 79 79");
        QTest::newRow("Erase page list") << uint(Bootloader::Erase) << 1 << hex("7F 43BC 00 07 07")
                                         << hex("79 79 1F") << hex("79 79 79");
        QTest::newRow("Go") << uint(Bootloader::Go) << 1 << hex("7F 21DE 08000000 08")
                            << hex("79 79 1F") << hex("79 79 79");
    }
    void nackFault()
    {
        QFETCH(uint, command);
        QFETCH(int, stage);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, refused);
        QFETCH(QByteArray, accepted);
        // A one-time fault refuses the first attempt and is then used up, so the same request
        // succeeds the second time; a lasting one refuses both.
        for (const bool once : {true, false}) {
            Flash flash;
            Bootloader bootloader(flash);
            bootloader.setNackFault(Bootloader::NackFault{std::uint8_t(command), stage, once});
            const auto attempt = [&] {
                bootloader.reset(); // the fault switch outlives a reset
                return joined(bootloader.receive(request));
            };

            QCOMPARE(attempt(), refused);
            QCOMPARE(attempt(), once ? accepted : refused);
            // Read after the second attempt, so a Go counts only if the fault was spent on the
            // first.
            QCOMPARE(bootloader.goRequested(), once && command == Bootloader::Go);
            if (!once) // a refused frame leaves no trace
                QCOMPARE(flash.contents(), QByteArray(Flash::Size, char(0xFF)));
        }
    }

    void faultWaitsForItsCommand()
    {
        SyncedPedal pedal;
        // The third field is left to its default, and the accepted second write below shows that
        // this means a one-time fault.
        pedal.bootloader.setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2});
        // The commands before the write are answered normally and do not use up the fault. The
        // global erase also clears the first page, so the later writes to 0x08000000 meet erased
        // cells.
        QCOMPARE(joined(pedal.bootloader.receive(hex("00FF 43BC FF00"))),
                 hex("79 07 22 00 01 02 11 21 31 43 79 79 79"));
        QCOMPARE(joined(pedal.bootloader.receive(writeRequest(0x08000000, hex("1122")))),
                 hex("79 79 1F"));
        QCOMPARE(joined(pedal.bootloader.receive(writeRequest(0x08000000, hex("1122")))),
                 hex("79 79 79"));

        pedal.bootloader.setNackFault(Bootloader::NackFault{Bootloader::Get, 0, false});
        // Clearing must work on a lasting fault, which would otherwise answer the next Get with
        // 1F.
        pedal.bootloader.setNackFault(std::nullopt);
        QCOMPARE(joined(pedal.bootloader.receive(hex("00FF"))).first(1), hex("79"));
    }

    // ---- Host client over a real link ----

    void clientTellsFailuresApart_data()
    {
        QTest::addColumn<QByteArray>("pedalSends");
        QTest::addColumn<bool>("pedalHangsUp");
        QTest::addColumn<An3155Client::Status>("status");
        QTest::newRow("full reply") << hex("79 01 0410 79") << false << An3155Client::Status::Ok;
        QTest::newRow("NACK") << hex("1F") << false << An3155Client::Status::Nack;
        QTest::newRow("silence") << QByteArray() << false << An3155Client::Status::Timeout;
        // The ID reply is two bytes short, so the client runs into its time limit; a missing byte
        // counts as a timeout and a wrong one as a bad reply.
        QTest::newRow("reply cut short")
            << hex("79 01 04") << false << An3155Client::Status::Timeout;
        QTest::newRow("neither ACK nor NACK")
            << hex("55") << false << An3155Client::Status::BadReply;
        QTest::newRow("wrong closing byte")
            << hex("79 01 0410 00") << false << An3155Client::Status::BadReply;
        QTest::newRow("pedal hung up") << QByteArray() << true << An3155Client::Status::LinkError;
    }
    void clientTellsFailuresApart()
    {
        QFETCH(QByteArray, pedalSends);
        QFETCH(bool, pedalHangsUp);
        QFETCH(An3155Client::Status, status);
        LinkEnds link;
        QVERIFY(openSocketPair(link));
        // The answer is placed in the socket before the client asks, so no second thread is needed
        // and the outcome does not depend on timing.
        QCOMPARE(::write(link.pedal, pedalSends.constData(), pedalSends.size()),
                 ssize_t(pedalSends.size()));
        if (pedalHangsUp) {
            ::close(link.pedal);
            link.pedal = -1;
        }

        // The short limit keeps the rows that end in a timeout quick.
        An3155Client client(link.host, 100ms);
        const An3155Client::Result result = client.getId();
        QCOMPARE(result.status, status);
        if (result.ok())
            QCOMPARE(result.data, hex("0410"));
    }

    void clientRefusesWhatNoFrameCanCarry()
    {
        LinkEnds link;
        QVERIFY(openSocketPair(link));
        An3155Client client(link.host, 100ms);
        const auto refused = An3155Client::Status::BadRequest;
        QCOMPARE(client.readMemory(Flash::Base, 0).status, refused);
        // The length travels as one byte holding length minus one, so 256 is the most it can
        // express; 257 would wrap round to 00 and ask for one byte.
        QCOMPARE(client.readMemory(Flash::Base, 257).status, refused);
        QCOMPARE(client.writeMemory(Flash::Base, QByteArray()).status, refused);
        QCOMPARE(client.writeMemory(Flash::Base, QByteArray(257, 'x')).status, refused);
        QCOMPARE(client.erasePages({}).status, refused);
        // A list of 256 pages would start with the count byte FF, which also opens the global
        // erase, so the limit is 255 pages.
        QCOMPARE(client.erasePages(QList<std::uint8_t>(256, 1)).status, refused);

        // A refused request must not reach the pedal even in part, since a stray byte would be
        // taken as the start of a frame.
        pollfd entry{link.pedal, POLLIN, 0};
        QCOMPARE(::poll(&entry, 1, 0), 0); // nothing went on the line
    }

    void programAndVerifyOverALink_data()
    {
        QTest::addColumn<bool>("pseudoTerminal");
        QTest::newRow("socket pair") << false;
        QTest::newRow("pseudo-terminal") << true;
    }
    void programAndVerifyOverALink()
    {
        QFETCH(bool, pseudoTerminal);
        LinkEnds link;
        QVERIFY(pseudoTerminal ? openPseudoTerminal(link) : openSocketPair(link));

        // The pedal still holds the previous firmware, so nothing can be
        // written before the erase.
        Flash flash;
        // 60000 bytes reach beyond the new image, so old data would remain behind its end if the
        // erase were missing or incomplete.
        QVERIFY(flash.program(Flash::Base, patternBytes(60000, 77)));
        flash.setFirmwareVersion(4);
        Bootloader bootloader(flash);
        // Declared after the link, the flash and the bootloader, so it is destroyed before them.
        // If a check fails and the test returns early, the thread is joined while everything it
        // uses still exists.
        BootloaderPump pump(bootloader, link.pedal);
        An3155Client client(link.host, 2s);

        const QByteArray image = patternBytes(41712, 5);
        QVERIFY(client.sync().ok());
        const An3155Client::Result id = client.getId();
        QVERIFY(id.ok());
        QCOMPARE(id.data, hex("0410"));
        QVERIFY(client.eraseGlobal().ok());

        int chunks = 0;
        // 41712 bytes are 162 full blocks of 256 and a last one of 240, hence the 163 chunks
        // expected below.
        for (qsizetype offset = 0; offset < image.size(); offset += 256, ++chunks) {
            const QByteArray chunk = image.mid(offset, 256);
            if (offset + 256 >= image.size())
                QCOMPARE(chunk.size(), 240);
            QVERIFY2(client.writeMemory(Flash::Base + offset, chunk).ok(),
                     qPrintable(QString("chunk at offset %1").arg(offset)));
        }
        QCOMPARE(chunks, 163);

        QByteArray readBack;
        for (qsizetype offset = 0; offset < image.size(); offset += 256) {
            const int length = int(std::min<qsizetype>(256, image.size() - offset));
            const An3155Client::Result block = client.readMemory(Flash::Base + offset, length);
            QVERIFY(block.ok());
            readBack += block.data;
        }
        QCOMPARE(readBack, image);

        // Written after the image has been read back and compared. The global erase removed the
        // old record, so an update that stops earlier leaves the version at 0xFF.
        QVERIFY(client.writeMemory(Flash::VersionRecord, hex("0000000000000005")).ok());
        QVERIFY(client.go(Flash::Base).ok());
        // The checks below read the bootloader, the flash and the log from this thread, so the
        // pump has to be finished first.
        pump.stop();

        QVERIFY(bootloader.goRequested());
        QCOMPARE(bootloader.goAddress(), Flash::Base);
        QCOMPARE(flash.firmwareVersion(), std::uint8_t(5));
        QCOMPARE(flash.read(Flash::Base, image.size()), image);
        // The previous firmware had data here, so FF shows that the erase reached past the new
        // image.
        QCOMPARE(flash.read(Flash::Base + image.size(), 256), QByteArray(256, char(0xFF)));
        // Checks the raw frames of the last two requests: the version record at 0801FC00 with its
        // checksums F5 and 02, then the Go, with nothing sent after it.
        QVERIFY(pump.hostBytes().endsWith(hex("31CE 0801FC00F5 07 0000000000000005 02"
                                              "21DE 0800000008")));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBootloader)
#include "tst_bootloader.moc"
