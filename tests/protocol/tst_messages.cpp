/*
 * Checks the messages the editor sends to the pedal as plain data, then checks what sending one
 * does on the link. A table pairs each built message with its hex text, byte count, purge and
 * pause, and one test body compares these four fields row by row. The last test sends a message
 * through a UsbLink on a fake backend and reads the purges and writes recorded there.
 */
#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "core/editor_context.h"
#include "protocol/messages.h"
#include "usb/usb_link.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;
using Purge = PedalMessage::Purge;
namespace M = PedalMessages;

// Lets QTest keep a PedalMessage in a data column; it has to stand at file level, ahead of the
// first column of that type.
Q_DECLARE_METATYPE(PedalMessage)

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void everyMessage_data()
    {
        QTest::addColumn<PedalMessage>("message");
        QTest::addColumn<PedalMessage>("expected");
        auto row = [](const char* name, PedalMessage built, const char* hex,
                      Purge purge = Purge::None, std::chrono::milliseconds pause = 0ms) {
            // The length counts bytes, two hex digits each: "010104007FE000" has 14 digits and
            // must report 7.
            QTest::newRow(name) << built << PedalMessage{hex, int(qstrlen(hex) / 2), purge, pause};
        };
        // A value sits 13 bits up in a four-byte word: 1023 << 13 is 0x007FE000. The last
        // argument, true here, brings the 1 ms pause that the rows with false lack.
        row("pot at 1023, address 0x0104", M::parameter("0104", M::potValue(1023), true),
            "010104007FE000", Purge::None, 1ms);
        row("switch on, address 0x0104", M::parameter("0104", M::switchValue(true), false),
            "01010400800000");
        row("lower-case address is sent upper-case", M::parameter("0a0b", 0, false),
            "010A0B00000000");
        // Position 2 of 3 becomes 1023 * 2 / 3 = 682, and 682 << 13 is 0x00554000.
        row("multi-switch 2 of 3", M::parameter("0000", M::multiSwitchValue(2, 3), false),
            "01000000554000");
        row("settings request, 10 parameters", M::settingsRequest(10), "020A", Purge::Transmit,
            200ms);
        row("settings request, 5 parameters", M::settingsRequest(5), "0205", Purge::Transmit,
            200ms);
        row("store settings", M::storeSettings(16), "0310", Purge::Transmit, 100ms);
        row("assignments: 3 parameters, 1 read-back", M::assignments({0, 255, 255}, {2}, 8, 255),
            "0400FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF02FFFFFF08FF", Purge::None, 100ms);
        row("enter bootloader", M::enterBootloader(), "054B56424F4F5421", Purge::None, 100ms);
        row("effect query", M::effectQuery(), "0600", Purge::Transmit, 100ms);
        row("MIDI OMNI", M::midiChannel(0), "0700");
        row("MIDI 16", M::midiChannel(16), "0710");
        row("reverse on, parameter 3", M::reverse(true, 3), "080103");
        row("reverse off, parameter 3", M::reverse(false, 3), "08FF03");
        row("live on", M::live(true), "0A0100");
        row("live off", M::live(false), "0A0000");
        row("erase EEPROM 0x50", M::eepromErase(0x50), "0B50000000", Purge::Transmit, 100ms);
        row("dump EEPROM 0x50", M::eepromDump(0x50), "0C5000000000", Purge::None, 4000ms);
        row("bypass on", M::bypass(true), "0D01");
        row("bypass off", M::bypass(false), "0D00");
    }
    void everyMessage()
    {
        QFETCH(PedalMessage, message);
        QFETCH(PedalMessage, expected);
        QCOMPARE(message.hex, expected.hex);
        QCOMPARE(message.length, expected.length);
        QVERIFY(message.purgeBefore == expected.purgeBefore);
        QCOMPARE(message.pauseAfter.count(), expected.pauseAfter.count());
    }

    void uploadCodes()
    {
        // With false the code is 00 whatever the 1 would add; with true it is 14 plus the number
        // in two hex digits, so 2 gives 16, written "10".
        QCOMPARE(M::uploadCode(false, 1), QString("00"));
        QCOMPARE(M::uploadCode(true, 0), QString("0E"));
        QCOMPARE(M::uploadCode(true, 1), QString("0F"));
        QCOMPARE(M::uploadCode(true, 2), QString("10"));
    }

    void sendingPurgesWritesAndPauses()
    {
        FakeUsbBackend backend;
        ScriptedDialogs dialogs;
        EditorContext context(dialogs);
        UsbLink link(backend, context.state, dialogs);
        backend.devices = {{"S", "D"}};
        link.Open_USB_Device_By_Serial_Number("S");

        QElapsedTimer clock;
        clock.start();
        sendPedalMessage(link, context.guard, M::effectQuery());
        QVERIFY(clock.elapsed() >= 100);
        // The lists are compared whole, so opening the link must not have recorded a purge or a
        // write of its own.
        QCOMPARE(backend.purges, QList<std::uint32_t>{Ft::PurgeTx});
        QCOMPARE(backend.writes, QList<QByteArray>{QByteArray::fromHex("0600")});
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
