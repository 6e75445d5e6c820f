#include "protocol/received_block.h"
#include "protocol/settings_block.h"

#include <QTest>

using Notice = ReceivedBlock::Notice;

class TestReceivedBlock : public QObject
{
    Q_OBJECT

private slots:
    void recognise_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<Notice>("notice");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("uploadStatus");
        QTest::addColumn<bool>("parameterChange");
        QTest::addColumn<bool>("dump");
        QTest::newRow("bank III") << QByteArray("02") << Notice::Bank << 2 << false << false
                                  << false;
        QTest::newRow("bank 3 is still a notice")
            << QByteArray("03") << Notice::Bank << 3 << false << false << false;
        QTest::newRow("effect 0x1F")
            << QByteArray("11F") << Notice::EffectNumber << 0x1F << false << false << false;
        QTest::newRow("effect, lower case")
            << QByteArray("13a") << Notice::EffectNumber << 0x3A << false << false << false;
        QTest::newRow("effect keeps low 16 bits")
            << QByteArray("1ABCDE") << Notice::EffectNumber << 0xBCDE << false << false << false;
        QTest::newRow("bank notice with a line end")
            << QByteArray("02\r\n") << Notice::Malformed << 0 << false << false << false;
        QTest::newRow("bank notice without number")
            << QByteArray("0") << Notice::Malformed << 0 << false << false << false;
        QTest::newRow("effect notice, no hex")
            << QByteArray("1XY") << Notice::Malformed << 0 << false << false << false;
        QTest::newRow("upload complete")
            << QByteArray("Upload complete") << Notice::None << 0 << true << false << false;
        QTest::newRow("upload failed")
            << QByteArray("Upload Failed") << Notice::None << 0 << true << false << false;
        QTest::newRow("status with a line end")
            << QByteArray("Upload complete\r\n") << Notice::None << 0 << false << false << false;
        QTest::newRow("parameter change")
            << QByteArray::fromHex("AA000203FF") << Notice::None << 0 << false << true << false;
        QTest::newRow("dump") << QByteArray::fromHex("ABFFFF") << Notice::None << 0 << false
                              << false << true;
    }
    void recognise()
    {
        QFETCH(QByteArray, block);
        QFETCH(Notice, notice);
        QFETCH(int, number);
        QFETCH(bool, uploadStatus);
        QFETCH(bool, parameterChange);
        QFETCH(bool, dump);
        const ReceivedBlock r = recogniseBlock(block);
        QCOMPARE(r.notice, notice);
        if (notice == Notice::Bank)
            QCOMPARE(r.bank, number);
        if (notice == Notice::EffectNumber)
            QCOMPARE(int(r.effectNumber), number);
        QCOMPARE(r.uploadStatus, uploadStatus);
        QCOMPARE(r.parameterChange, parameterChange);
        QCOMPARE(r.eepromDump, dump);
        // A binary block passes the text tests as unrecognised text.
        if (parameterChange || dump)
            QVERIFY(r.unrecognisedText());
    }

    void asciiTraceMarksHighBytes()
    {
        QCOMPARE(asciiText(QByteArray::fromHex("41AA42")), QString("A?B"));
    }

    void parseSettingsReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("the example")
            << QByteArray("12\r\n0\r\n255\r\n") << QByteArray::fromHex("0C00FF") << false;
        QTest::newRow("modulo 256")
            << QByteArray("256\r\n999\r\n") << QByteArray::fromHex("00E7") << false;
        QTest::newRow("after the last CR ignored")
            << QByteArray("7\r\n8") << QByteArray::fromHex("07") << false;
        QTest::newRow("no number") << QByteArray("") << QByteArray() << false;
        QTest::newRow("CR alone ends a number")
            << QByteArray("1\r2\r") << QByteArray::fromHex("0102") << false;
        QTest::newRow("four digits")
            << QByteArray("1\r\n1000\r\n") << QByteArray::fromHex("01") << true;
        QTest::newRow("letters") << QByteArray("1\r\nab\r\n") << QByteArray::fromHex("01") << true;
        QTest::newRow("empty line") << QByteArray("1\r\n\r\n") << QByteArray::fromHex("01") << true;
    }
    void parseSettingsReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, malformed);
        const SettingsReply parsed = ::parseSettingsReply(reply);
        QCOMPARE(parsed.bytes, bytes);
        QCOMPARE(parsed.malformed, malformed);
    }

    void settingsBlockLayout()
    {
        constexpr SettingsBlockLayout layout(10);
        static_assert(layout.assignments() == 40 && layout.bypassAssignment() == 56 &&
                      layout.presetAssignment() == 57 && layout.leds() == 58 &&
                      layout.reverseFlags() == 62 && layout.mode() == 78 &&
                      layout.bankOrPreset() == 79 && layout.midiChannel() == 80 &&
                      layout.size() == 81);
        const QByteArray block = QByteArray::fromHex("00000000007FE000");
        QCOMPARE(SettingsBlockLayout(2).valueWord(block, 1) >> 13, 1023u);
    }
};

QTEST_GUILESS_MAIN(TestReceivedBlock)
#include "tst_received_block.moc"
