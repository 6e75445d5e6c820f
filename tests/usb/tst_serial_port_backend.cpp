/*
 * Runs the serial-port backend against a pseudo-terminal pair that is made afresh for each test.
 * init() opens the master and records the slave's path, a backend is then built with that path as
 * an extra port, and what goes in at one end is checked at the other. Bytes take time to cross, so
 * the two helpers poll for up to two seconds. Failures come from closing the master, opening one
 * port twice, or opening it from a forked child with fewer rights.
 */
#include "usb/serial_port_backend.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The serial-port backend against a real pseudo-terminal standing in for the
// pedal's bridge: the test holds the master side, the backend opens the slave.
class TestSerialPortBackend : public QObject
{
    Q_OBJECT

    int master = -1;
    QString slavePath;

    // Gathers master-side bytes until enough have come or two seconds pass. A timeout is not
    // reported here: the result is just shorter, and the caller's comparison fails. It can also be
    // longer, since one read takes up to 256 bytes.
    QByteArray readMaster(int expected)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < expected && clock.elapsed() < 2000) {
            pollfd p{master, POLLIN, 0};
            // The master is a blocking descriptor, so read() is called only after poll() reports
            // something; the 50 ms limit lets the loop look at the clock again.
            if (::poll(&p, 1, 50) > 0) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
            }
        }
        return got;
    }

    // Waits until the backend sees `expected` bytes queued.
    std::uint32_t queuedAfterWaiting(SerialPortBackend& backend, UsbBackend::Handle handle,
                                     std::uint32_t expected)
    {
        std::uint32_t queued = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) {
            // A failed query ends the wait too, so a broken port shows up at once instead of after
            // two seconds.
            if (backend.queueStatus(handle, queued) != Ft::Ok || queued >= expected)
                break;
            QTest::qWait(5);
        }
        return queued;
    }

private slots:
    void init()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The slave side cannot be opened until it has been granted and unlocked.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // ptsname() returns storage that a later call may overwrite, so the path is copied at
        // once.
        slavePath = QString::fromLocal8Bit(::ptsname(master));
    }
    void cleanup()
    {
        if (master >= 0)
            ::close(master);
    }

    void extraPortsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstPath");
        QTest::newRow("one") << "/dev/pts/3|FT230X Basic UART|KV01" << 1 << "/dev/pts/3";
        QTest::newRow("two") << "/dev/a|d|s;/dev/b|e|t" << 2 << "/dev/a";
        // An entry needs all three fields; with two it is dropped, not half filled.
        QTest::newRow("missing field") << "/dev/a|d" << 0 << "";
        QTest::newRow("empty") << "" << 0 << "";
        // "x" has too few fields and the piece after the last semicolon is empty, so the middle
        // entry is the only port and comes first.
        QTest::newRow("bad then good") << "x;/dev/b|e|t;" << 1 << "/dev/b";
    }
    void extraPortsFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, firstPath);
        const QList<ExtraPort> ports = SerialPortBackend::parseExtraPorts(text);
        QCOMPARE(ports.size(), count);
        // first() must not be called on an empty list.
        if (count > 0)
            QCOMPARE(ports.first().path, firstPath);
    }

    void extraPortIsListedOnlyWhileItExists()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"},
                                   {"/dev/does-not-exist", "ghost", "GHOST"}});
        QList<UsbDeviceInfo> devices;
        QCOMPARE(backend.listDevices(devices), Ft::Ok);
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().serialNumber, QByteArray("PTYPEDAL"));
        QCOMPARE(devices.first().description, QByteArray("FT230X Basic UART"));

        UsbBackend::Handle handle = 0;
        // A configured port whose path does not exist gets the same answer as a serial number
        // nobody configured.
        QCOMPARE(backend.open("GHOST", handle), Ft::DeviceNotFound);
        QCOMPARE(backend.open("NOPE", handle), Ft::DeviceNotFound);
    }

    void bytesFlowBothWays()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        QCOMPARE(backend.setBaudRate(handle, 115200), Ft::Ok);
        QCOMPARE(backend.setDataCharacteristics(handle, 8, 0, Ft::ParityNone), Ft::Ok);

        std::uint32_t written = 0;
        // The length is passed because the data holds a zero byte. The 0A matters as well: a
        // terminal that still processes output would turn it into 0D 0A.
        QCOMPARE(backend.write(handle, "\x0A\x01\x00", 3, written), Ft::Ok);
        QCOMPARE(written, 3u);
        QCOMPARE(readMaster(3), QByteArray::fromHex("0A0100"));

        // More than one tty read holds: the backend gathers it all.
        const QByteArray reply(10000, 'r');
        QCOMPARE(::write(master, reply.constData(), size_t(reply.size())), ssize_t(reply.size()));
        QCOMPARE(queuedAfterWaiting(backend, handle, 10000), 10000u);
        QByteArray buffer(65536, 0);
        std::uint32_t got = 0;
        // Asking for 65536 bytes with 10000 queued returns those 10000 and does not wait for more.
        QCOMPARE(backend.read(handle, buffer.data(), 65536, got), Ft::Ok);
        QCOMPARE(got, 10000u);
        QCOMPARE(buffer.left(int(got)), reply);
    }

    void purgeDropsWhatWasQueued()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        QCOMPARE(::write(master, "stale", 5), ssize_t(5));
        // The bytes must be seen in the queue first; otherwise the purge could run before they
        // arrive and the zero below would prove nothing.
        QCOMPARE(queuedAfterWaiting(backend, handle, 5), 5u);
        QCOMPARE(backend.purge(handle, Ft::PurgeRx | Ft::PurgeTx), Ft::Ok);
        // Starts at 99 so that the zero has to come from the query.
        std::uint32_t queued = 99;
        QCOMPARE(backend.queueStatus(handle, queued), Ft::Ok);
        QCOMPARE(queued, 0u);
    }

    void evenParityFailsOnAPseudoTerminalButBytesStillFlow()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        const FtStatus status = backend.setDataCharacteristics(handle, 8, 0, Ft::ParityEven);
        // A terminal that cannot carry parity refuses the setting, and is still there.
        QVERIFY(status == Ft::Ok || status == Ft::InvalidParameter);
        std::uint32_t written = 0;
        QCOMPARE(backend.write(handle, "\x7F", 1, written), Ft::Ok);
        QCOMPARE(readMaster(1), QByteArray("\x7F"));
    }

    void invalidLineSettingsAreRefused()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        // Each call has one bad value, word length 9 here and parity 7 below, so neither refusal
        // can hide the other.
        QCOMPARE(backend.setDataCharacteristics(handle, 9, 0, 0), Ft::InvalidParameter);
        QCOMPARE(backend.setDataCharacteristics(handle, 8, 0, 7), Ft::InvalidParameter);
    }

    void unpluggedPedalFailsTheQueueQuery()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        ::close(master); // the other end goes away, as a pulled cable does
        // Tells cleanup() not to close a descriptor number that may belong to something else by
        // then.
        master = -1;
        std::uint32_t queued = 0;
        QCOMPARE(backend.queueStatus(handle, queued), Ft::IoError);
        std::uint32_t written = 0;
        QCOMPARE(backend.write(handle, "x", 1, written), Ft::IoError);
        // A lost port still has a valid handle: calls fail with IoError, not InvalidHandle, and
        // closing it succeeds.
        QCOMPARE(backend.close(handle), Ft::Ok);
    }

    void closedHandleIsStale()
    {
        SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(backend.open("PTYPEDAL", handle), Ft::Ok);
        QCOMPARE(backend.close(handle), Ft::Ok);
        std::uint32_t written = 0, queued = 0;
        QCOMPARE(backend.write(handle, "x", 1, written), Ft::InvalidHandle);
        QCOMPARE(backend.queueStatus(handle, queued), Ft::InvalidHandle);
        // A second close is refused like any other use of the closed handle.
        QCOMPARE(backend.close(handle), Ft::InvalidHandle);
    }

    void portHeldByAnotherProgramExplainsTheFix()
    {
        // Two backends in one process play the two programs competing for the port.
        SerialPortBackend first({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        SerialPortBackend second({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
        UsbBackend::Handle handle = 0;
        QCOMPARE(first.open("PTYPEDAL", handle), Ft::Ok);
        QCOMPARE(second.open("PTYPEDAL", handle), Ft::DeviceNotOpened);
        QVERIFY(second.lastOpenProblem().contains(slavePath));
        QVERIFY(second.lastOpenProblem().contains("another program"));
    }

    void portWithoutRightsExplainsTheFix()
    {
        // Root may open any port, so the open runs in a child that has given
        // up its rights, as an ordinary user outside the dialout group.
        QVERIFY(::chmod(slavePath.toLocal8Bit().constData(), 0600) == 0);
        // The child cannot record test results in the parent, so it sends them through this pipe:
        // the status number, a newline, then the problem text.
        int result[2];
        QVERIFY(::pipe(result) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because a process that has given up root may no longer change
            // it. Exit code 2 marks a failure to drop rights and is caught by the exit status
            // check below.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            SerialPortBackend backend({{slavePath, "FT230X Basic UART", "PTYPEDAL"}});
            UsbBackend::Handle handle = 0;
            const FtStatus status = backend.open("PTYPEDAL", handle);
            const QByteArray report =
                QByteArray::number(status) + '\n' + backend.lastOpenProblem().toUtf8();
            (void)!::write(result[1], report.constData(), size_t(report.size()));
            ::_exit(0);
        }
        ::close(result[1]);
        QByteArray report;
        char buffer[512];
        // read() returns 0 only when every write end is closed, which is why the parent closes its
        // own copy first. Reading comes before waitpid() so that the child can never hang on a
        // full pipe.
        for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, n);
        ::close(result[0]);
        int exitStatus = 0;
        ::waitpid(child, &exitStatus, 0);
        QCOMPARE(WEXITSTATUS(exitStatus), 0);

        // Only the first newline separates the two parts, so the problem text may contain more.
        const qsizetype lineEnd = report.indexOf('\n');
        QCOMPARE(report.left(lineEnd), QByteArray::number(Ft::DeviceNotOpened));
        const QByteArray problem = report.mid(lineEnd + 1);
        QVERIFY2(problem.contains("dialout"), problem.constData());
        QVERIFY(problem.contains(slavePath.toLocal8Bit()));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortBackend)
#include "tst_serial_port_backend.moc"
