/*
 * Starts the simulator as a separate process and drives it from outside on two channels: bytes go
 * over its pseudo-terminal as a host would send them, while text commands and JSON state go
 * through the Simulator helper. Some tests reach the terminal through the editor's UsbLink and
 * SerialPortBackend, others through a raw descriptor, an AN3155 client or the stm32flash tool.
 * Tests start their own simulator, so modes and recorded violations do not carry over. A
 * pseudo-terminal carries no parity, so a change of line is announced with the "line" command
 * before the bytes it applies to.
 */
#include "an3155_client.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"

#include "core/editor_state.h"
#include "pty_server.h"
#include "usb/serial_port_backend.h"
#include "usb/usb_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QByteArray EnterBootloader = QByteArray::fromHex("054B56424F4F5421");

// Returns a descriptor the caller has to close, or a negative value if the open fails. Raw mode
// matters because the protocol is binary: a terminal's default settings would hold input back
// until a newline, echo it and translate the CR and LF bytes found in the replies.
int openRaw(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    return fd;
}

// Listens for the whole period even when bytes have already arrived. An exact comparison therefore
// also shows that nothing extra followed, and an empty result means silence throughout.
QByteArray readFor(int fd, int milliseconds)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        pollfd p{fd, POLLIN, 0};
        // The short poll lets the loop look at the clock again while the line is quiet, so the
        // period is overrun by about 20 ms at most.
        if (::poll(&p, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
    }
    return got;
}

// A firmware image as the pedal runs it: a Cortex-M vector table, then code.
QByteArray firmwareImage(int size)
{
    // The i / 251 term keeps 256-byte blocks from being alike. With i * 7 alone, offset 256 gives
    // 1792, which is 0 modulo 256, the same as offset 0; with the term it gives 1. A block written
    // to the wrong address thus shows up on read-back.
    QByteArray image(size, 0);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + i / 251) & 0xFF);
    // Two little-endian words, 0x20005000 as the initial stack pointer and 0x08000101 as the reset
    // address, whose low bit marks Thumb code. They overwrite the first eight pattern bytes, so
    // the size stays as asked.
    const char vectors[] = {0x00, 0x50, 0x00, 0x20, 0x01, 0x01, 0x00, 0x08};
    image.replace(0, sizeof vectors, QByteArray(vectors, sizeof vectors));
    return image;
}

} // namespace

// The simulator program end to end: over its pseudo-terminal through the
// editor's own serial-port backend, and through an AN3155 host client.
class TestPedalSimProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Waits until the link has `count` bytes queued, then reads them.
    QByteArray receive(UsbLink& link, std::uint32_t count)
    {
        // Gives up after three seconds but still reads what is queued, so a short answer appears
        // in the caller's comparison. A failed queue query returns nothing at once.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            if (link.UsbQueueStatus() != Ft::Ok)
                return {};
            if (link.rxQueueCount() >= count)
                break;
            QTest::qWait(5);
        }
        return link.receivedBytes(link.UsbRead());
    }

private slots:
    void editorsSerialBackendTalksToTheSimulator()
    {
        // The temporary directory is shared by the tests of this class, so each link or file in it
        // needs its own name.
        const QString linkPath = dir.filePath("pedal");
        Simulator sim({"--firmware", "3", "--parameters", "4", "--link", linkPath});
        QVERIFY(sim.path.startsWith("/dev/"));

        EditorState state;
        ScriptedDialogs dialogs;
        SerialPortBackend backend({{linkPath, "FT230X Basic UART", "SIMPTY01"}});
        UsbLink link(backend, state, dialogs);
        QCOMPARE(link.GetFTDeviceCount(), Ft::Ok);
        QCOMPARE(link.deviceCount(), 1u);
        QCOMPARE(link.Open_USB_Device_By_Serial_Number("SIMPTY01"), Ft::Ok);
        QCOMPARE(link.UsbSetBaudRate(), Ft::Ok);
        QCOMPARE(link.UsbSetDataCharacteristics(), Ft::Ok);

        link.writeBytes(QByteArray::fromHex("0600"));
        // Four lines of three bytes make the 12 awaited. The last line carries the firmware
        // version, here the 3 given on the command line.
        QCOMPARE(receive(link, 12), QByteArray("1\r\n1\r\n1\r\n3\r\n"));

        // A knob on the pedal moves parameter 1; the message reaches the editor.
        QCOMPARE(sim.command("move 0 1 512"), QString("ok"));
        // 512 is 0x0200, sent in the last two bytes with the high byte first.
        QCOMPARE(receive(link, 5), QByteArray::fromHex("AA00010200"));

        link.writeBytes(QByteArray::fromHex("0705"));
        link.writeBytes(QByteArray::fromHex("0A0100"));
        // No reply is awaited for these two messages, so the pause gives the simulator time to
        // take them before its state is read.
        QTest::qWait(50);
        const QJsonObject pedal = sim.state();
        QCOMPARE(pedal["midiChannel"].toInt(), 5);
        QVERIFY(pedal["live"].toBool());
        // The 10-bit knob value is scaled up by 13 bits: 512 becomes 4194304, or 0x400000.
        QCOMPARE(pedal["effect"].toObject()["words"].toArray()[1].toInt(), 512 << 13);

        // A pulled cable: the queue query fails; plugged in again, it links anew.
        QVERIFY(sim.command("unplug") == "ok");
        QTest::qWait(50);
        QVERIFY(link.UsbQueueStatus() != Ft::Ok);
        link.UsbClose();
        link.GetFTDeviceCount();
        QCOMPARE(link.deviceCount(), 0u);
        QVERIFY(sim.command("plug").startsWith("ok /dev/"));
        link.GetFTDeviceCount();
        QCOMPARE(link.deviceCount(), 1u);
        QCOMPARE(link.Open_USB_Device_By_Serial_Number("SIMPTY01"), Ft::Ok);
        link.writeBytes(QByteArray::fromHex("0600"));
        QCOMPARE(receive(link, 12), QByteArray("1\r\n1\r\n1\r\n3\r\n"));
        link.UsbClose();
    }

    // Started without --link, the simulator sits where the editor looks for it.
    void defaultLinkIsWhereTheEditorLooks()
    {
        Simulator sim({"--parameters", "4"});
        const QString link = PtyServer::defaultLinkPath();
        // Retried because the link is compared with a path learned separately from the simulator.
        QTRY_COMPARE(QFileInfo(link).symLinkTarget(), sim.path);
        EditorState state;
        ScriptedDialogs dialogs;
        SerialPortBackend backend({{link, "FT230X Basic UART", "KVPTY001"}});
        UsbLink usb(backend, state, dialogs);
        QCOMPARE(usb.Open_USB_Device_By_Serial_Number("KVPTY001"), Ft::Ok);
        usb.writeBytes(QByteArray::fromHex("0600"));
        QCOMPARE(receive(usb, 12), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
        usb.UsbClose();
    }

    void programAndVerifyFirmwareThroughTheBootloader()
    {
        Simulator sim({"--firmware", "3", "--trace"});
        const int fd = openRaw(sim.path);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, EnterBootloader.constData(), size_t(EnterBootloader.size())),
                 ssize_t(EnterBootloader.size()));
        // The message has to be taken in at the application's line before the next command changes
        // it, since bytes arriving at the wrong line can be lost.
        QTest::qWait(100);
        // The host switches to the bootloader's line; the terminal cannot carry it.
        QCOMPARE(sim.command("line 115200 8E1"), QString("ok"));

        An3155Client client(fd);
        QVERIFY(client.sync().ok());
        const auto get = client.get();
        QVERIFY(get.ok());
        // 0x31 is the AN3155 Write Memory command, which the upload below depends on.
        QVERIFY(get.data.contains(char(0x31)));
        const auto id = client.getId();
        QVERIFY(id.ok());
        QCOMPARE(id.data, QByteArray::fromHex("0410"));
        // Flash has to be erased before it can be programmed.
        QVERIFY(client.eraseGlobal().ok());

        const QByteArray image = firmwareImage(41712);
        int chunks = 0;
        for (int at = 0; at < image.size(); at += 256, ++chunks) {
            // AN3155 writes at most 256 bytes at a time. 41712 bytes make 162 full blocks and a
            // last one of 240, which mid() cuts short by itself; hence 163 chunks.
            const auto result = client.writeMemory(0x08000000 + at, image.mid(at, 256));
            QVERIFY2(result.ok(),
                     qPrintable(QString("%1 status %2").arg(at).arg(int(result.status))));
        }
        QCOMPARE(chunks, 163);
        QByteArray readBack;
        for (int at = 0; at < image.size(); at += 256) {
            // The read needs its exact length, so the last request is 240 bytes and not 256.
            const auto read =
                client.readMemory(0x08000000 + at, int(std::min(256, int(image.size()) - at)));
            QVERIFY(read.ok());
            readBack += read.data;
        }
        QCOMPARE(readBack, image);
        // This address lies well past the image, which ends at 0x0800A2F0. The final 05 is what
        // the application later reports as its firmware version.
        QVERIFY(client.writeMemory(0x0801FC00, QByteArray::fromHex("0000000000000005")).ok());
        QVERIFY(client.go(0x08000000).ok());
        QCOMPARE(sim.command("line 115200 8N1"), QString("ok"));

        // The application runs again and reports the new firmware.
        QTest::qWait(50);
        // The length is given explicitly because the message contains a zero byte, which would end
        // a C string.
        QCOMPARE(::write(fd, "\x06\x00", 2), ssize_t(2));
        QCOMPARE(readFor(fd, 300), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
        const QJsonObject pedal = sim.state();
        QCOMPARE(pedal["mode"].toString(), QString("application"));
        QCOMPARE(pedal["firmwareVersion"].toInt(), 5);
        ::close(fd);
        QVERIFY(sim.errors().contains("received: 05 4B 56 42 4F 4F 54 21"));
    }

    void standardHostToolProgramsAndVerifies()
    {
        const QString tool = QStandardPaths::findExecutable("stm32flash");
        if (tool.isEmpty())
            QSKIP("stm32flash is not installed");
        const QString linkPath = dir.filePath("bootloader");
        Simulator sim({"--bootloader", "--firmware", "255", "--link", linkPath});
        QFile image(dir.filePath("firmware.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(firmwareImage(41712));
        // Closing flushes the buffered data, so the tool finds the complete image on disk.
        image.close();

        // A pseudo-terminal carries no parity, so the tool is told to use none.
        QProcess flash;
        flash.start(tool, {"-m", "8n1", "-b", "115200", "-w", image.fileName(), "-v", linkPath});
        QVERIFY(flash.waitForFinished(60000));
        const QByteArray output = flash.readAll();
        QVERIFY2(flash.exitCode() == 0, output.constData());
        QVERIFY(output.contains("Device ID    : 0x0410"));
        QVERIFY(output.contains("(100.00%) Done."));
        // The tool was given no option to start the program, so the simulator is still in its
        // bootloader.
        QCOMPARE(sim.state()["mode"].toString(), QString("bootloader"));
    }

    void controlChannelRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("answer");
        QTest::newRow("unknown") << QByteArray("fly away") << "error: unknown command: fly away";
        QTest::newRow("no such parameter")
            << QByteArray("move 0 9 10") << "error: no such parameter or value";
        QTest::newRow("bank in preset mode")
            << QByteArray("bank 1") << "error: not in bank mode or no such bank";
        // The one row whose command is accepted; the others must be refused with exactly the text
        // given.
        QTest::newRow("fault switch") << QByteArray("nack 31 2 always") << "ok";
        QTest::newRow("line of no UART")
            << QByteArray("line 115200 8X1")
            << "error: no such line: 115200 8X1 (baud rate, then e.g. 8N1 or 8E1)";
        QTest::newRow("line without a frame")
            << QByteArray("line 115200") << "error: unknown command: line 115200";
    }
    void controlChannelRefusesWhatItCannotDo()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, answer);
        Simulator sim({"--parameters", "4"});
        QCOMPARE(sim.command(line), answer);
    }

    // What the pedal could not take is listed on the control channel and kept
    // with its state; the host's line is what the channel was told.
    void violationsAndLineOverTheControlChannel()
    {
        Simulator sim({"--parameters", "4"});
        const int fd = openRaw(sim.path);
        QVERIFY(fd >= 0);
        QCOMPARE(sim.command("violations"), QString("[]"));
        // Asks for five settings while the effect has four parameters.
        QCOMPARE(::write(fd, "\x02\x05", 2), ssize_t(2));
        QTest::qWait(100);
        QJsonArray violations = sim.violations();
        QCOMPARE(violations.size(), 1);
        QCOMPARE(violations[0].toObject()["kind"].toString(), QString("WrongLayout"));
        QCOMPARE(violations[0].toObject()["bytes"].toString(), QString("0205"));
        QVERIFY(violations[0].toObject()["text"].toString().startsWith(
            "settings request for 5 parameters"));
        QCOMPARE(sim.state()["violations"].toArray(), violations);
        // Drains that reply, which would otherwise turn up in the next read, where silence is
        // expected.
        readFor(fd, 300); // the settings reply the pedal sent all the same

        // At the bootloader's even parity the effect query is lost on the pedal's UART.
        QCOMPARE(sim.command("line 115200 8E1"), QString("ok"));
        QCOMPARE(sim.state()["line"].toString(), QString("115200 8E1"));
        QCOMPARE(::write(fd, "\x06\x00", 2), ssize_t(2));
        QCOMPARE(readFor(fd, 200), QByteArray());
        violations = sim.violations();
        QCOMPARE(violations.size(), 2);
        QCOMPARE(violations[1].toObject()["kind"].toString(), QString("LineSettings"));
        QCOMPARE(violations[1].toObject()["bytes"].toString(), QString("0600"));

        QCOMPARE(sim.command("line 115200 8N1"), QString("ok"));
        QCOMPARE(::write(fd, "\x06\x00", 2), ssize_t(2));
        QCOMPARE(readFor(fd, 200), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
        // The right query adds nothing, and returning to the right line does not remove the
        // earlier entries; only the clear command below does.
        QCOMPARE(sim.violations().size(), 2);
        // Both were caused on purpose.
        QCOMPARE(sim.command("violations clear"), QString("ok"));
        QCOMPARE(sim.command("violations"), QString("[]"));
        ::close(fd);
    }

    void startsInTheBootloaderWhenAsked()
    {
        Simulator sim({"--bootloader", "--empty"});
        const int fd = openRaw(sim.path);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "\x7F", 1), ssize_t(1));
        // 0x79 is the bootloader's acknowledgement of the 0x7F sync byte. No enter message was
        // sent, so the answer shows that the option alone selected this mode.
        QCOMPARE(readFor(fd, 200), QByteArray("\x79"));
        ::close(fd);
        QCOMPARE(sim.state()["mode"].toString(), QString("bootloader"));
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestPedalSimProgram)
#include "tst_pedal_sim_program.moc"
