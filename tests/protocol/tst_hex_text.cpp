/*
 * Checks the conversion between hex text and bytes in both directions, and that hex text goes out
 * to the device only when it yields as many bytes as the message length asks for. The sending test
 * opens a device on a fake backend through UsbLink, then reads what that backend recorded as
 * written.
 */
#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "core/editor_state.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "usb/usb_link.h"

#include <QTest>

class TestHexText : public QObject
{
    Q_OBJECT

private slots:
    void hexToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("upper") << "0A0100" << 3 << QByteArray::fromHex("0A0100");
        QTest::newRow("lower") << "ab0f" << 2 << QByteArray::fromHex("AB0F");
        QTest::newRow("stops at count") << "010203" << 2 << QByteArray::fromHex("0102");
        QTest::newRow("stops at a bad pair") << "01G203" << 3 << QByteArray::fromHex("01");
        QTest::newRow("odd digit left over") << "010" << 2 << QByteArray::fromHex("01");
        // The second pair is a blank and a 0, which ends the conversion. QByteArray::fromHex would
        // skip the blank and go on to 02.
        QTest::newRow("blank is no digit") << "01 02" << 2 << QByteArray::fromHex("01");
        QTest::newRow("empty") << "" << 4 << QByteArray();
    }
    void hexToBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QByteArray, bytes);
        // The slot of the same name hides the function under test, hence the leading colons.
        QCOMPARE(::hexToBytes(text, count), bytes);
    }

    void bytesToHexIsUpperCase()
    {
        QCOMPARE(bytesToHex(QByteArray::fromHex("0aff10")), QString("0AFF10"));
    }

    // Bytes an earlier message left in the transmit buffer never go out behind
    // a text that falls short of its length.
    void aTextShortOfItsLengthIsNotSent()
    {
        FakeUsbBackend backend;
        EditorState state;
        ScriptedDialogs dialogs;
        UsbLink link(backend, state, dialogs);
        backend.devices = {{"S", "D"}};
        link.Open_USB_Device_By_Serial_Number("S");
        link.loadTransmitBuffer(QByteArray::fromHex("112233"));
        QVERIFY(!sendHexMessage(link, "0A", 3));
        // Six characters look like three bytes, but the pair 2Z ends the conversion after 0A.
        QVERIFY(!sendHexMessage(link, "0A2Z33", 3));
        QVERIFY(backend.writes.isEmpty());
        QVERIFY(sendHexMessage(link, "0A2B33", 3));
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("0A2B33"));
    }
};

QTEST_GUILESS_MAIN(TestHexText)
#include "tst_hex_text.moc"
