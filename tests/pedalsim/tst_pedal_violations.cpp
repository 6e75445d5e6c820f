#include "hex_bytes.h"
#include "uart_line.h"
#include "virtual_pedal.h"

#include "core/editor_state.h"
#include "scripted_dialogs.h"
#include "usb/usb_link.h"
#include "usb/virtual_pedal_backend.h"

#include <QTest>

using namespace std::chrono_literals;
using Clock = VirtualPedal::Clock;
using Kind = PedalViolation::Kind;
Q_DECLARE_METATYPE(VirtualPedal::HostBytes)

namespace {

const QByteArray EnterBootloader = hex("054B56424F4F5421");
const QString Line8N1 = "115200 8N1";
const QString Line8E1 = "115200 8E1";

LineSettings line(const QString& text)
{
    return parseLineText(text).value();
}

// Assignment message of an effect with three parameters: parameter 0 on KI,
// read-back 0 on RED, bypass on FS; `changes` replaces single bytes.
QByteArray assignments(QList<std::pair<int, int>> changes = {})
{
    QByteArray message = hex("0400FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF02FFFFFF08FF");
    for (const auto& [at, value] : changes)
        message[at] = char(value);
    return message;
}

} // namespace

// The pedal checks what it receives: each kind of message it cannot take is
// recorded, with what arrived and why, and an exchange that is right records
// nothing. Bytes at line settings its UART does not use arrive as that UART
// makes them out.
class TestPedalViolations : public QObject
{
    Q_OBJECT

    Clock::time_point now{};
    std::unique_ptr<VirtualPedal> pedal;

    void start(PedalOptions options = {})
    {
        now = Clock::time_point{} + 1h;
        pedal = std::make_unique<VirtualPedal>(options, [this] { return now; });
    }
    QByteArray answer() { return pedal->read(pedal->available()); }
    QString violationTexts() const
    {
        QStringList texts;
        for (const PedalViolation& v : pedal->violations())
            texts << violationKindName(v.kind) + ": " + v.text;
        return texts.join(" | ");
    }

private slots:
    void eachKindIsRecorded_data()
    {
        QTest::addColumn<bool>("inBootloader");
        QTest::addColumn<QString>("hostLine");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");

        // The effect has three parameters, at 0x0100, 0x0104 and 0x0108.
        QTest::newRow("address of no parameter")
            << false << Line8N1 << hex("0100FF12345678") << Kind::ForeignAddress
            << "parameter message for address 0x00ff, which is no parameter of effect 1 (3 "
               "parameters)";
        QTest::newRow("address past the effect's parameters")
            << false << Line8N1 << hex("01010C00400000") << Kind::ForeignAddress
            << "address 0x010c";
        QTest::newRow("settings request of another count")
            << false << Line8N1 << hex("0205") << Kind::WrongLayout
            << "settings request for 5 parameters, but the running effect 1 has 3 parameters";
        QTest::newRow("store of another count")
            << false << Line8N1 << hex("0308") << Kind::WrongLayout
            << "store-settings message for 8 parameters";
        QTest::newRow("assignment past the parameters")
            << false << Line8N1 << assignments({{4, 0x08}}) << Kind::WrongLayout
            << "code 8 for slot 3 past the parameters";
        QTest::newRow("assignment code of no control")
            << false << Line8N1 << assignments({{2, 12}}) << Kind::WrongLayout
            << "code 12 for parameter 1 is no control";
        QTest::newRow("LED code of no LED") << false << Line8N1 << assignments({{18, 5}})
                                            << Kind::WrongLayout << "LED code 5 for read-back 1";
        QTest::newRow("bypass on a knob") << false << Line8N1 << assignments({{21, 0}})
                                          << Kind::WrongLayout << "bypass code 0 is no switch";
        QTest::newRow("preset change on a button")
            << false << Line8N1 << assignments({{22, 5}}) << Kind::WrongLayout
            << "preset change code 5 is no switch";
        QTest::newRow("reverse past the parameters")
            << false << Line8N1 << hex("080103") << Kind::WrongLayout
            << "reverse message for parameter 3, but the running effect 1 has 3 parameters";
        QTest::newRow("reverse flag of no meaning")
            << false << Line8N1 << hex("080501") << Kind::WrongLayout << "flag 0x05";
        QTest::newRow("Get to the application")
            << false << Line8N1 << hex("00FF") << Kind::WrongMode
            << "bootloader command 00 FF while the application runs";
        QTest::newRow("effect query to the bootloader")
            << true << Line8E1 << hex("0600") << Kind::WrongMode
            << "application message 06 00 while the bootloader runs";
        QTest::newRow("enter-bootloader message to the bootloader")
            << true << Line8E1 << EnterBootloader << Kind::WrongMode
            << "application message 05 4B 56 42 4F 4F 54 21 while the bootloader runs";
        QTest::newRow("even parity into the application")
            << false << Line8E1 << hex("0600") << Kind::LineSettings
            << "2 bytes sent at 115200 8E1, but the application listens at 115200 8N1: 2 lost, "
               "received nothing";
        QTest::newRow("no parity into the bootloader")
            << true << Line8N1 << hex("00FF") << Kind::LineSettings
            << "2 bytes sent at 115200 8N1, but the bootloader listens at 115200 8E1: 1 lost";
        QTest::newRow("another baud rate") << false << "9600 8N1" << hex("0600")
                                           << Kind::LineSettings << "2 bytes sent at 9600 8N1";
    }
    void eachKindIsRecorded()
    {
        QFETCH(bool, inBootloader);
        QFETCH(QString, hostLine);
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        start({.parameterCount = 3});
        if (inBootloader) {
            pedal->hostWrite(EnterBootloader);
            pedal->setLineSettings(line(Line8E1));
            pedal->hostWrite(hex("7F"));
            QCOMPARE(answer(), hex("79"));
        }
        QVERIFY2(pedal->violations().isEmpty(), qPrintable(violationTexts()));

        pedal->setLineSettings(line(hostLine));
        pedal->hostWrite(bytes);
        QCOMPARE(pedal->violations().size(), 1);
        const PedalViolation& violation = pedal->violations().first();
        QCOMPARE(violation.kind, kind);
        QVERIFY2(violation.text.contains(text), qPrintable(violation.text));
        QCOMPARE(violation.bytes, bytes);

        pedal->clearViolations();
        QVERIFY(pedal->violations().isEmpty());
    }

    // Every message of the protocol, right for the running effect, and an
    // upgrade through the bootloader at its line.
    void rightExchangeRecordsNone()
    {
        start({.parameterCount = 3});
        for (const char* message : {"0600", "01010400400000", "0203", "0303", "0710", "080102",
                                    "08FF02", "0A0100", "0D01", "0C5000000000", "0B50000000"})
            pedal->hostWrite(hex(message));
        pedal->hostWrite(assignments());
        pedal->hostWrite(assignments({{1, 11}, {2, 10}, {17, 3}, {18, 4}, {21, 9}, {22, 10}}));
        pedal->hostWrite(VirtualPedal::makeImage(0x22, 4, 2000));
        // The uploaded effect has four parameters: its fourth address is one now.
        pedal->hostWrite(hex("0204"));
        pedal->hostWrite(hex("0101 0C 00000000"));
        // A probe for the bootloader, which the application skips.
        pedal->setLineSettings(line(Line8E1));
        pedal->hostWrite(hex("7F"));
        pedal->setLineSettings(line(Line8N1));
        QVERIFY2(pedal->violations().isEmpty(), qPrintable(violationTexts()));

        pedal->hostWrite(EnterBootloader);
        pedal->setLineSettings(line(Line8E1));
        for (const char* frame : {"7F", "00FF", "01FE", "02FD", "21DE", "0800000008"})
            pedal->hostWrite(hex(frame));
        QVERIFY(!pedal->inBootloader()); // Go started the application
        pedal->setLineSettings(line(Line8N1));
        pedal->hostWrite(hex("0600"));
        QVERIFY2(pedal->violations().isEmpty(), qPrintable(violationTexts()));
    }

    // An upload is one write of an image whose length field says how long it
    // is. The pedal records an image that stops short of it, and bytes the
    // host writes while an image is still coming in (which the pedal can only
    // take as more of the image); not what a terminal hands over in pieces,
    // nor a message that waited behind a whole image.
    void brokenUploadsAreRecorded_data()
    {
        using Pieces = VirtualPedal::HostBytes;
        QTest::addColumn<bool>("realistic");
        QTest::addColumn<int>("pieceSize"); // the image in writes of this size; 0: one write
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<int>("purgeAfterMs"); // -1: no purge
        QTest::addColumn<QByteArray>("after"); // written next
        QTest::addColumn<QStringList>("expected");
        // At 10 bits a byte, 1268 bytes have started across the line by 110 ms.
        QTest::newRow("image cut short by a purge")
            << true << 0 << Pieces::Write << 110 << QByteArray()
            << QStringList{"image given up after 300 ms of quiet: 1268 of 6672 bytes of an image"};
        QTest::newRow("query glued behind the cut image")
            << true << 0 << Pieces::Write << 110 << hex("0600")
            << QStringList{"2 bytes (06 00) written while an effect image was still coming in: "
                           "1268 of 6672 bytes of an image",
                           "image given up after 300 ms of quiet: 1270 of 6672 bytes of an image"};
        QTest::newRow("image in two writes")
            << false << 4095 << Pieces::Write << -1 << QByteArray()
            << QStringList{"2577 bytes (00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00) written "
                           "while an effect image was still coming in: 4095 of 6672 bytes"};
        QTest::newRow("image from a terminal in pieces")
            << true << 4095 << Pieces::StreamPiece << -1 << QByteArray() << QStringList();
        QTest::newRow("query waiting behind the whole image")
            << true << 0 << Pieces::Write << -1 << hex("0600") << QStringList();
    }
    void brokenUploadsAreRecorded()
    {
        QFETCH(bool, realistic);
        QFETCH(int, pieceSize);
        QFETCH(VirtualPedal::HostBytes, pieces);
        QFETCH(int, purgeAfterMs);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, expected);
        start({.parameterCount = 3, .realisticTiming = realistic, .latencyTimer = 1ms});
        QByteArray image = VirtualPedal::makeImage(0x22, 4, 6672);
        image.replace(4095, 16, QByteArray(16, 0)); // the second write starts with these
        const auto written = now;
        for (qsizetype at = 0; at<image.size(); at += pieceSize> 0 ? pieceSize : image.size())
            pedal->hostWrite(image.mid(at, pieceSize > 0 ? pieceSize : image.size()), pieces);
        if (purgeAfterMs >= 0) {
            now = written + std::chrono::milliseconds(purgeAfterMs);
            pedal->purgeHostTransmit();
        }
        if (!after.isEmpty())
            pedal->hostWrite(after);
        now += 2s;
        answer();

        QStringList texts;
        for (const PedalViolation& v : pedal->violations()) {
            QCOMPARE(v.kind, Kind::BrokenUpload);
            texts << v.text;
        }
        QCOMPARE(texts.size(), expected.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            QVERIFY2(texts[i].startsWith(expected[i]), qPrintable(texts[i]));
        const bool taken = pedal->state().active().effectNumber == 0x22;
        QCOMPARE(taken, expected.isEmpty() || purgeAfterMs < 0);
    }

    // A wrong line is one violation a write, and what the pedal makes of the
    // bytes is what it acts on.
    void wrongLineGarblesTheLink()
    {
        start();
        pedal->setLineSettings(line(Line8E1));
        pedal->hostWrite(hex("0600"));   // both bytes lost
        pedal->hostWrite(hex("0A0100")); // only 01 gets through
        QVERIFY(answer().isEmpty());
        QVERIFY(!pedal->state().live);
        QCOMPARE(pedal->violations().size(), 2);

        // Back at the right line, the byte that got through has the pedal
        // wait for the rest of a parameter message, until it gives up.
        pedal->setLineSettings(line(Line8N1));
        pedal->hostWrite(hex("0600"));
        QVERIFY(answer().isEmpty());
        now += PedalApplication::IncompleteTimeout;
        QVERIFY(answer().isEmpty());
        pedal->hostWrite(hex("0600"));
        QCOMPARE(answer(), QByteArray("1\r\n1\r\n1\r\n5\r\n"));
        QCOMPARE(pedal->violations().size(), 2);
    }

    // What a UART set to one line makes of bytes sent at another.
    void lineModel_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("listening");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("lost");
        QTest::newRow("same line") << Line8E1 << Line8E1 << hex("00FF7F") << hex("00FF7F") << 0;
        // The parity bit lands on the stop bit: where it is 0, a framing error.
        QTest::newRow("8E1 into 8N1")
            << Line8E1 << Line8N1 << hex("060007F0FE") << hex("07FE") << 3;
        // The stop bit is read as parity, the next start bit as stop.
        QTest::newRow("8N1 into 8E1, a command and its complement")
            << Line8N1 << Line8E1 << hex("00FF") << QByteArray() << 1;
        QTest::newRow("8N1 into 8E1, a lone byte of odd weight")
            << Line8N1 << Line8E1 << hex("7F") << hex("7F") << 0;
        QTest::newRow("8N1 into 8E1, a lone byte of even weight")
            << Line8N1 << Line8E1 << hex("06") << QByteArray() << 1;
        // 01: its parity fits, but the next start bit falls on its stop bit;
        // the second byte is taken from inside: C0 with the wrong parity.
        QTest::newRow("8N1 into 8E1, bytes that run on")
            << Line8N1 << Line8E1 << hex("0101") << QByteArray() << 2;
        QTest::newRow("twelve times slower")
            << "9600 8N1" << Line8N1 << hex("0600") << QByteArray() << 3;
        QTest::newRow("two stop bits into one")
            << "115200 8N2" << Line8N1 << hex("0600") << hex("0600") << 0;
    }
    void lineModel()
    {
        QFETCH(QString, sent);
        QFETCH(QString, listening);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, received);
        QFETCH(int, lost);
        const UartReception reception = receiveOverLine(bytes, line(sent), line(listening));
        QCOMPARE(reception.bytes.toHex(' '), received.toHex(' '));
        QCOMPARE(reception.lost, lost);
    }

    void lineTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("application") << "115200 8N1" << true;
        QTest::newRow("bootloader, lower case") << "115200 8e1" << true;
        QTest::newRow("no frame") << "115200" << false;
        QTest::newRow("nine data bits") << "115200 9N1" << false;
        QTest::newRow("no parity letter") << "115200 8X1" << false;
        QTest::newRow("zero baud") << "0 8N1" << false;
    }
    void lineTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = parseLineText(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(lineText(*parsed), text.toUpper());
    }

    // In process, the pedal hears the line the editor sets on its bridge: the
    // bootloader's even parity left on the link garbles the application's
    // messages, and is reported.
    void editorsLineReachesThePedal()
    {
        VirtualPedalBackend backend;
        EditorState state;
        ScriptedDialogs dialogs;
        UsbLink link(backend, state, dialogs);
        QCOMPARE(link.Open_USB_Device_By_Serial_Number(VirtualPedalBackend::SerialNumber), Ft::Ok);
        link.setLine({.parity = Ft::ParityEven});
        QCOMPARE(link.UsbSetBaudRate(), Ft::Ok);
        QCOMPARE(link.UsbSetDataCharacteristics(), Ft::Ok);
        QCOMPARE(lineText(backend.pedal().lineSettings()), Line8E1);
        link.writeBytes(hex("0600"));
        QTest::qWait(20);
        QCOMPARE(link.UsbQueueStatus(), Ft::Ok);
        QCOMPARE(link.rxQueueCount(), 0u);
        QCOMPARE(backend.pedal().violations().size(), 1);
        QCOMPARE(backend.pedal().violations().first().kind, Kind::LineSettings);

        link.setLine({});
        link.UsbSetDataCharacteristics();
        link.writeBytes(hex("0600"));
        QTRY_VERIFY(link.UsbQueueStatus() == Ft::Ok && link.rxQueueCount() == 12);
        QCOMPARE(backend.pedal().violations().size(), 1);

        // Settings a bridge does not have are refused.
        link.setLine({.parity = 5});
        QCOMPARE(link.UsbSetDataCharacteristics(), Ft::InvalidParameter);
        link.setLine({.wordLength = 9});
        QCOMPARE(link.UsbSetDataCharacteristics(), Ft::InvalidParameter);
        QCOMPARE(lineText(backend.pedal().lineSettings()), Line8N1);
        link.UsbClose();
    }
};

QTEST_MAIN(TestPedalViolations)
#include "tst_pedal_violations.moc"
