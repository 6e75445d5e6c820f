/*
 * Checks the text side of the effect library: how a display name becomes a resource name, how a
 * resource splits into lines, and how the counts line and parameter lines of a control descriptor
 * are read. Descriptor tests send raw bytes through the library's line splitter, parse the
 * resulting list and then look at single parameters of the parsed result. The last tests cover the
 * parameter addresses near the start of an image and the hex conversions. Each test builds its own
 * input, so their order does not matter.
 */
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"
#include "protocol/hex_text.h"

#include <QTemporaryDir>
#include <QTest>

using Kind = ParameterLine::Kind;

namespace {
// Descriptor texts go through the library's own splitter, so their mixed line ends are part of
// what is tested.
QStringList lines(const QByteArray& text)
{
    return Resources::splitLines(text);
}
} // namespace

class TestDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void resourceNames_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("resource");
        QTest::newRow("plus and blanks") << "Plimt + IR Loader"
                                         << "Plimt_plus_IR_Loader";
        QTest::newRow("dash") << "Vinyl-Wah"
                              << "Vinyl_Wah";
        // An upper-case X becomes mult, so Xenon turns into mult plus enon; the row after this one
        // shows that a lower-case x is kept.
        QTest::newRow("upper-case X") << "Xenon Drive"
                                      << "multenon_Drive";
        QTest::newRow("lower-case x stays") << "Wax Echo"
                                            << "Wax_Echo";
        QTest::newRow("category") << "Impulse Response"
                                  << "Impulse_Response";
    }
    void resourceNames()
    {
        QFETCH(QString, display);
        QFETCH(QString, resource);
        QCOMPARE(EffectLibrary::format_resource_name(display), resource);
    }

    void resourcesAreFoundWithoutRegardToCase()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("PLIMT_PLUS_IR_LOADER_CTRLS"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1000\nLevel");
        file.close();
        // The file is written and closed before the lookup object is made. Its name is all upper
        // case, so both spellings asked for below differ from it.
        const Resources resources(dir.path());
        QVERIFY(resources.contains("Plimt_plus_IR_Loader_ctrls"));
        QCOMPARE(resources.readLines("plimt_plus_ir_loader_ctrls").value(),
                 (QStringList{"1000", "Level"}));
        QString error;
        QVERIFY(!resources.read("missing", &error));
        QVERIFY(error.contains("missing"));
    }

    void linesSplitAtAnyLineEnd()
    {
        QCOMPARE(lines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
        // A line end closes the last line and opens no empty one after it, while a blank line
        // between two others is kept as an empty entry.
        QCOMPARE(lines("a\r\n"), QStringList{"a"});
        QCOMPARE(lines("a\r\n\r\nb"), (QStringList{"a", "", "b"}));
    }

    void hexDigits()
    {
        QCOMPARE(hexDigitValue("A"), std::optional<int>(10));
        QCOMPARE(hexDigitValue("0"), std::optional<int>(0));
        // Only a single upper-case digit has a value; lower case, letters past F and longer texts
        // yield none.
        QVERIFY(!hexDigitValue("a"));
        QVERIFY(!hexDigitValue("G"));
        QVERIFY(!hexDigitValue("10"));
    }

    void counts_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The counts line gives P, S, M and R, one hex digit each. N is the sum of the first
        // three: 7302 gives 7 + 3 + 0 = 10 parameters and 2 read-backs.
        QTest::addColumn<QList<int>>("counts"); // P, S, M, N, R
        QTest::newRow("3000") << QByteArray("3000\r\nGain\r\nTone\r\nLevel")
                              << QList<int>{3, 0, 0, 3, 0};
        QTest::newRow("7302 with LF then CR LF lines")
            << QByteArray("7302\na\nb\nc\nd\r\ne\r\nf\r\ng\r\nS1:ON:OFF\r\nS2:A:B\r\n"
                          "S3:x:y\r\nRate\r\nGate\r\n")
            << QList<int>{7, 3, 0, 10, 2};
        QTest::newRow("A100") << QByteArray("A100\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9"
                                            "\r\n10\r\nLow Track:ON:OFF")
                              << QList<int>{10, 1, 0, 11, 0};
        QTest::newRow("five characters: no read-backs")
            << QByteArray("3000 \r\na\r\nb\r\nc") << QList<int>{3, 0, 0, 3, 0};
        // Three digits are enough: without a fourth the read-back count is 0.
        QTest::newRow("three characters")
            << QByteArray("011\nClipping:HARD:SOFT\nMode;A;B") << QList<int>{0, 1, 1, 2, 0};
    }
    void counts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, counts);
        const auto d = parseControlDescriptor(lines(text));
        QVERIFY(d);
        QCOMPARE((QList<int>{d->numPots, d->numSwitches, d->numMultiSwitches, d->numParameters,
                             d->numReadbacks}),
                 counts);
    }

    void parameterLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Zero-based over all parameter lines: pots first, then switches, then multi-switches.
        QTest::addColumn<int>("index");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("offText");
        QTest::addColumn<QString>("onText");
        QTest::addColumn<QStringList>("positions");
        QTest::newRow("pot") << QByteArray("1000\nDrive: High") << 0 << Kind::Pot << "Drive: High"
                             << ""
                             << "" << QStringList{};
        QTest::newRow("switch") << QByteArray("0100\nClipping:HARD:SOFT") << 0 << Kind::Switch
                                << "Clipping"
                                << "HARD"
                                << "SOFT" << QStringList{};
        QTest::newRow("off text first")
            << QByteArray("0100\nLow Track:ON:OFF") << 0 << Kind::Switch << "Low Track"
            << "ON"
            << "OFF" << QStringList{};
        // Only the first two colons separate fields, so B:C stays whole.
        QTest::newRow("further colons belong to the on text")
            << QByteArray("0100\nMode:A:B:C") << 0 << Kind::Switch << "Mode"
            << "A"
            << "B:C" << QStringList{};
        // A missing text is filled from what is there: here the name serves as both texts, and in
        // the next row ON does.
        QTest::newRow("no colon") << QByteArray("0100\nBoost") << 0 << Kind::Switch << "Boost"
                                  << "Boost"
                                  << "Boost" << QStringList{};
        QTest::newRow("one colon") << QByteArray("0100\nBoost:ON") << 0 << Kind::Switch << "Boost"
                                   << "ON"
                                   << "ON" << QStringList{};
        // 5410 announces five pots, so index 5 is the first switch line, Sample. Its on text ends
        // in @, and the kind expected is Button, not Switch.
        QTest::newRow("button") << QByteArray("5410\n1\n2\n3\n4\n5\nSample:OFF:ON@\nA:B:C\nD:E:F"
                                              "\nG:H:I\nM;1;2")
                                << 5 << Kind::Button << "Sample"
                                << "OFF"
                                << "ON@" << QStringList{};
        QTest::newRow("multi-switch") << QByteArray("0010\nSine Range;I;II;III;IV;V") << 0
                                      << Kind::MultiSwitch << "Sine Range"
                                      << ""
                                      << "" << QStringList{"I", "II", "III", "IV", "V"};
        // Two semicolons in a row keep an empty position, so the later positions do not move up.
        QTest::newRow("empty position")
            << QByteArray("0010\nVoice;A;;B") << 0 << Kind::MultiSwitch << "Voice"
            << ""
            << "" << QStringList{"A", "", "B"};
    }
    void parameterLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, index);
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, offText);
        QFETCH(QString, onText);
        QFETCH(QStringList, positions);
        const auto d = parseControlDescriptor(lines(text));
        QVERIFY(d);
        const ParameterLine p = parseParameterLine(*d, index);
        QCOMPARE(p.kind, kind);
        QCOMPARE(p.name, name);
        // The off and on texts are compared for plain switches only; the other rows pin kind, name
        // and positions.
        if (kind == Kind::Switch) {
            QCOMPARE(p.offText, offText);
            QCOMPARE(p.onText, onText);
        }
        QCOMPARE(p.positions, positions);
    }

    void readbacks()
    {
        // One parameter line comes first, so the read-back names are the two lines after Gain. The
        // line beyond the announced counts does not make the parse fail.
        const auto d = parseControlDescriptor(lines("1002\nGain\nRate\nGate\nignored"));
        QVERIFY(d);
        QCOMPARE(d->readbackNames[0], QString("Rate"));
        QCOMPARE(d->readbackNames[1], QString("Gate"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no parameters") << QByteArray("0000") << "no parameter";
        // A, C and 2 add up to 10 + 12 + 2 = 24. The one read-back line is missing as well, so the
        // expected reason also shows that the parameter count is checked before the number of
        // lines.
        QTest::newRow("24 parameters")
            << QByteArray("AC21\n") + QByteArray("p\n").repeated(24) << "24 parameters";
        // All seven lines that the counts call for are present, so it is the five itself that is
        // refused.
        QTest::newRow("five read-backs") << QByteArray("1005\na\nb\nc\nd\ne\nf") << "5 read-backs";
        QTest::newRow("short counts line") << QByteArray("30\na\nb\nc") << "shorter";
        QTest::newRow("lower-case digit") << QByteArray("a000\n") << "no hex digit";
        // One counts line, three names and one read-back make 5 lines; the text has 4.
        QTest::newRow("missing lines")
            << QByteArray("3001\na\nb\nc") << "4 lines where its counts announce 5";
        QTest::newRow("multi-switch without positions")
            << QByteArray("0010\nMode") << "no positions";
        QTest::newRow("empty") << QByteArray("") << "shorter";
    }
    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QString why;
        QVERIFY(!parseControlDescriptor(lines(text), &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void parameterAddressesStayText()
    {
        // The addresses follow the first six characters, four hex digits each: 0001, 0002, 0003
        // and 0000. They are compared as text, so leading zeros must survive.
        const QString image = "0006400001000200030000" + QString(60, 'F');
        const auto addresses = parseParameterAddresses(image);
        QVERIFY(addresses);
        QCOMPARE((*addresses)[0], QString("0001"));
        QCOMPARE((*addresses)[1], QString("0002"));
        QCOMPARE((*addresses)[2], QString("0003"));
        QCOMPARE((*addresses)[3], QString("0000"));
        QVERIFY(!parseParameterAddresses("000640"));
    }

    void hexConversions()
    {
        QCOMPARE(Hex2String("0aFF"), QByteArray::fromHex("0AFF"));
        // The conversion stops at zz: the bytes from there on are zero, the later 03 included, but
        // the length is still three.
        QCOMPARE(Hex2String("01zz03"), QByteArray::fromHex("010000"));
        QCOMPARE(HexToInt(" 1F "), std::optional<std::int32_t>(0x1F));
        QCOMPARE(HexToInt("$7FE000"), std::optional<std::int32_t>(0x7FE000));
        QCOMPARE(HexToInt("0x10"), std::optional<std::int32_t>(16));
        // Eight digits fill all 32 bits, and the set top bit makes the value negative; nine digits
        // are refused below.
        QCOMPARE(HexToInt("FFFFFFFF"), std::optional<std::int32_t>(-1));
        QVERIFY(!HexToInt("12G"));
        QVERIFY(!HexToInt(""));
        QVERIFY(!HexToInt("123456789"));
    }
};

QTEST_GUILESS_MAIN(TestDescriptor)
#include "tst_descriptor.moc"
