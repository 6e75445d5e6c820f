/*
 * Tests the functions that make sense of received bytes, each a plain call on a byte array with no
 * link, timer or window behind it. One group names a block as a notice, status text, parameter
 * change or dump and cuts messages that arrived glued together. The other group works on the
 * settings reply: where it begins behind notices, where it ends, and which bytes its decimal lines
 * stand for. The last test fixes the offsets inside the settings block. Nearly all are tables of
 * input and expected result, so a new case is usually just a new row.
 */
#include "protocol/received_block.h"
#include "protocol/settings_block.h"

#include <QTest>

using Notice = ReceivedBlock::Notice;

// The test methods carry the names of the functions they test and hide them inside the class, so
// the calls need the leading :: to reach the function and not the test itself.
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
        // ABCDE is 20 bits long; the top digit A is cut off and 0xBCDE remains, without the notice
        // being malformed.
        QTest::newRow("effect keeps low 16 bits")
            << QByteArray("1ABCDE") << Notice::EffectNumber << 0xBCDE << false << false << false;
        // The line end is not trimmed: a notice has to be the whole block. The leading 0 still
        // marks it as a notice, so it is malformed and not an unknown text.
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
        // Not malformed but simply no status: without a leading 0 or 1 there is no notice, and the
        // text does not match exactly.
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
        // The bank and the effect number are separate fields, and each is compared only for its
        // own kind of notice. The 0 in the other rows is a filler.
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

    // A cut counts only if every piece is a complete message: a bank from 0 to 2, an effect number
    // up to 0x3F in one or two hex digits, or a status text. If one byte is left unexplained, the
    // block comes back as a single piece.
    void splitGluedMessages_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArrayList>("pieces");
        const QByteArray complete = "Upload complete";
        QTest::newRow("effect then bank") << QByteArray("1201") << QByteArrayList{"12", "01"};
        QTest::newRow("two banks") << QByteArray("0102") << QByteArrayList{"01", "02"};
        QTest::newRow("effect then status") << "12" + complete << QByteArrayList{"12", complete};
        QTest::newRow("status then effect") << complete + "12" << QByteArrayList{complete, "12"};
        QTest::newRow("both statuses")
            << "Upload Failed" + complete << QByteArrayList{"Upload Failed", complete};
        QTest::newRow("two empty-pedal notices")
            << QByteArray("1010") << QByteArrayList{"10", "10"};
        QTest::newRow("upper and lower case hex")
            << QByteArray("13F13a") << QByteArrayList{"13F", "13a"};
        // One message is its own only cut.
        QTest::newRow("one effect notice") << QByteArray("11F") << QByteArrayList{"11F"};
        QTest::newRow("one bank notice") << QByteArray("02") << QByteArrayList{"02"};
        QTest::newRow("one status") << complete << QByteArrayList{complete};
        // Several cuts: the one with the most messages, then the shortest first message.
        QTest::newRow("effect, bank II, effect")
            << QByteArray("120112") << QByteArrayList{"12", "01", "12"};
        // Taking two digits each time would give 0x11 twice; three messages beat two.
        QTest::newRow("three effect 1 or two effect 0x11")
            << QByteArray("111111") << QByteArrayList{"11", "11", "11"};
        // Five characters allow "11" with "110" or "111" with "10", two messages either way, so
        // the shorter first message decides.
        QTest::newRow("effects 1 and 0x10, or 0x11 and 0: shortest first")
            << QByteArray("11110") << QByteArrayList{"11", "110"};
        QTest::newRow("status, effect 1, effect 0x12")
            << complete + "11112" << QByteArrayList{complete, "11", "112"};
        // Blocks no cut explains stay whole.
        QTest::newRow("no bank 3") << QByteArray("0103") << QByteArrayList{"0103"};
        // 0x40 is one past the highest number accepted, and "14" would leave a lone "0" that is no
        // message, so nothing is cut.
        QTest::newRow("effect past the catalogue") << QByteArray("140") << QByteArrayList{"140"};
        QTest::newRow("line end") << QByteArray("12\r\n") << QByteArrayList{"12\r\n"};
        QTest::newRow("status and more") << complete + "!" << QByteArrayList{complete + "!"};
        QTest::newRow("parameter change") << QByteArray::fromHex("AA000203FF")
                                          << QByteArrayList{QByteArray::fromHex("AA000203FF")};
    }
    void splitGluedMessages()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArrayList, pieces);
        QCOMPARE(::splitGluedMessages(block), pieces);
    }

    void asciiTraceMarksHighBytes()
    {
        // AA lies outside the ASCII range and becomes a question mark, so the trace keeps one
        // character for each byte.
        QCOMPARE(asciiText(QByteArray::fromHex("41AA42")), QString("A?B"));
    }

    void parseSettingsReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("the example")
            << QByteArray("12\r\n0\r\n255\r\n") << QByteArray::fromHex("0C00FF") << false;
        // Values above 255 wrap and are not refused: 256 becomes 0, and 999 - 3 * 256 = 231 is E7.
        QTest::newRow("modulo 256")
            << QByteArray("256\r\n999\r\n") << QByteArray::fromHex("00E7") << false;
        // The 8 has no CR behind it and is dropped without a complaint. A reply cut short is
        // therefore not malformed by itself; it shows only when the values are counted, and the
        // same goes for the empty reply below.
        QTest::newRow("after the last CR ignored")
            << QByteArray("7\r\n8") << QByteArray::fromHex("07") << false;
        QTest::newRow("no number") << QByteArray("") << QByteArray() << false;
        QTest::newRow("CR alone ends a number")
            << QByteArray("1\r2\r") << QByteArray::fromHex("0102") << false;
        // A number has at most three digits. The values before the bad line are kept, but the flag
        // tells the caller not to use them.
        QTest::newRow("four digits")
            << QByteArray("1\r\n1000\r\n") << QByteArray::fromHex("01") << true;
        QTest::newRow("letters") << QByteArray("1\r\nab\r\n") << QByteArray::fromHex("01") << true;
        QTest::newRow("blank line after the last number")
            << QByteArray("1\r\n\r\n") << QByteArray::fromHex("01") << false;
        QTest::newRow("blank lines and a CR after the last number")
            << QByteArray("1\r\n2\r\n\r\n\r") << QByteArray::fromHex("0102") << false;
        // A blank line is accepted only behind the last number. Between two numbers both values
        // are still returned, but the reply is marked as malformed; with no number at all a blank
        // line is malformed too.
        QTest::newRow("blank line between numbers")
            << QByteArray("1\r\n\r\n2\r\n") << QByteArray::fromHex("0102") << true;
        QTest::newRow("only a blank line") << QByteArray("\r\n") << QByteArray() << true;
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

    // The length covers whole lines from the start and stops at the first byte that cannot belong
    // to one. In "1\r\n2\r\n02" the two lines take 6 bytes, and the "02" stays on the line for the
    // dispatcher. The same holds for an unfinished number such as "25".
    void settingsReplyLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::newRow("numbers only") << QByteArray("12\r\n0\r\n255\r\n") << 12;
        QTest::newRow("CR alone") << QByteArray("1\r2\r") << 4;
        QTest::newRow("a notice after") << QByteArray("1\r\n2\r\n02") << 6;
        QTest::newRow("a knob after") << QByteArray("1\r\n") + QByteArray::fromHex("AA000102") << 3;
        QTest::newRow("a number not ended") << QByteArray("1\r\n25") << 3;
        // The line behind the parameter change is not picked up again: the reply ends at the first
        // interruption, after 3 bytes.
        QTest::newRow("a knob between")
            << QByteArray("1\r\n") + QByteArray::fromHex("AA000102") + "2\r\n"
            << 3;
        // A damaged line stays in the reply, which is then refused as a whole.
        QTest::newRow("four digits") << QByteArray("1\r\n1000\r\n") << 9;
        QTest::newRow("letters") << QByteArray("1\r\nx\r\n") << 6;
        QTest::newRow("nothing") << QByteArray() << 0;
    }
    void settingsReplyLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        QCOMPARE(::settingsReplyLength(bytes), qsizetype(length));
    }

    // Where a settings reply has ended while the pedal still sends.
    void settingsReplyEnd_data()
    {
        // A result of 0 means that no end can be told yet and the reader has to go on waiting.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("end");
        const QByteArray knob = QByteArray::fromHex("AA000102");
        QTest::newRow("lines, then a knob") << QByteArray("0\r\n12\r\n") + knob << 7;
        // The unfinished "12" counts as part of the reply, so the end is 3 + 2 = 5.
        // settingsReplyLength() would leave it out, and the dispatcher could then take it for
        // effect 2.
        QTest::newRow("cut in a number, then a knob") << QByteArray("0\r\n12") + knob << 5;
        QTest::newRow("lines, the quiet decides") << QByteArray("0\r\n12\r\n") << 0;
        // Without one finished line these digits may just as well be a notice, so the reply is not
        // declared ended.
        QTest::newRow("no line yet, then a knob") << QByteArray("12") + knob << 0;
        QTest::newRow("a knob in part") << QByteArray::fromHex("AA00") << 0;
        // A stream of digits without a line end would otherwise be waited for without limit; the
        // end is set at the maximum length.
        QTest::newRow("text far too long")
            << QByteArray(MaxSettingsReplyLength + 10, '7') << int(MaxSettingsReplyLength);
    }
    void settingsReplyEnd()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, end);
        QCOMPARE(::settingsReplyEnd(bytes), qsizetype(end));
    }

    // Notices the pedal wrote just ahead of its settings reply, glued to its first number.
    void messagesBeforeSettingsReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("parameters");
        QTest::addColumn<int>("length");
        // Completes the first number and adds three more, so that what stands in front of it is
        // read together with the digits of the first line.
        const QByteArray rest = "\r\n1\r\n96\r\n0\r\n";
        QTest::newRow("none") << "0" + rest << 8 << 0;
        QTest::newRow("bank II") << "010" + rest << 8 << 2;
        // With parameters the first number is the high byte of a value word and must be 0, as even
        // the highest pot value is 0x007FE000. So "120" is split into "12" and "0", and 2 bytes
        // belong to the notice.
        QTest::newRow("effect 2: \"120\" is no high byte") << "120" + rest << 8 << 2;
        QTest::newRow("effect 0x3F") << "13F0" + rest << 8 << 3;
        QTest::newRow("effect and bank") << "12010" + rest << 8 << 4;
        QTest::newRow("status") << "Upload complete0" + rest << 8 << 15;
        // Splitting off "03" would leave a good "0", but there is no such bank, so nothing is
        // taken away and the reply keeps its odd first number.
        QTest::newRow("no notice explains it: no bank 3") << "030" + rest << 8 << 0;
        QTest::newRow("a number, not 0: left to the checks") << "7" + rest << 8 << 0;
        // Until the line ends more digits may follow, so no split is made yet.
        QTest::newRow("no line end yet") << QByteArray("010") << 8 << 0;
        // Without parameters the first number is an assignment code.
        QTest::newRow("no parameters, a number") << "255" + rest << 0 << 0;
        // "00255" is too long for one number, so "00" is the notice and 255 the code. In the next
        // row "017" would fit in three digits, but a number is sent without a leading zero, so it
        // is "01" and "7".
        QTest::newRow("no parameters, bank I and 255") << "00255" + rest << 0 << 2;
        QTest::newRow("no parameters, leading zero") << "017" + rest << 0 << 2;
    }
    void messagesBeforeSettingsReply()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, parameters);
        QFETCH(int, length);
        QCOMPARE(::messagesBeforeSettingsReply(bytes, parameters), qsizetype(length));
    }

    void settingsBlockLayout()
    {
        constexpr SettingsBlockLayout layout(10);
        // Checked at compile time. Ten parameters of 4 bytes put the 16 assignments at 40, and the
        // single bytes and the other tables follow without a gap, up to the MIDI channel as the
        // last byte; the size is 4 * 10 + 41 = 81.
        static_assert(layout.assignments() == 40 && layout.bypassAssignment() == 56 &&
                      layout.presetAssignment() == 57 && layout.leds() == 58 &&
                      layout.reverseFlags() == 62 && layout.mode() == 78 &&
                      layout.bankOrPreset() == 79 && layout.midiChannel() == 80 &&
                      layout.size() == 81);
        // Word 1 is bytes 4 to 7, high byte first: 0x007FE000 shifted down by 13 bits is 1023.
        const QByteArray block = QByteArray::fromHex("00000000007FE000");
        QCOMPARE(SettingsBlockLayout(2).valueWord(block, 1) >> 13, 1023u);
    }
};

QTEST_GUILESS_MAIN(TestReceivedBlock)
#include "tst_received_block.moc"
