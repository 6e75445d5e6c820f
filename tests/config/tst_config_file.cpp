/*
 * Checks the text form of a configuration without a pedal or a window. Most tests start from one
 * small Configuration, let configurationText turn it into lines, and then compare the text, change
 * its line ends or damage one line before readConfiguration takes it back. The byte tests go one
 * level lower, to how a file's bytes become lines, and end with a real file in a temporary folder.
 * The tests share no state, so they can run in any order.
 */
#include "config/config_file.h"
#include "config/configuration_commands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConfigFile : public QObject
{
    Q_OBJECT

    static Configuration example()
    {
        Configuration c;
        c.effectNumber = 1;
        c.effectVersion = 3;
        c.words = {512u << 13, 1023u << 13};
        c.assignments = {0xFF, 0x00};
        c.reverse = {QLatin1Char('0'), QLatin1Char('1')};
        return c;
    }

private slots:
    void theNineLineExample()
    {
        // Three header lines (effect, version, parameter count), then the lines grouped by kind,
        // not by parameter: both words, both assignments, both reverse flags. A word is eight hex
        // digits: 512 << 13 is 0x400000, written 00400000.
        QCOMPARE(configurationText(example()),
                 QString("0001\r03\r02\r00400000\r007FE000\rFF\r00\r0\r1\r"));
    }

    void readBacksAddTheirLines()
    {
        Configuration c = example();
        c.leds = {2, 0xFF};
        const QString text = configurationText(c);
        QCOMPARE(text.count('\r'), 3 + 3 * 2 + 2);
        QVERIFY(text.endsWith("\r02\rFF\r"));
    }

    void swapHexBytes()
    {
        // Whole bytes change places, not digits: 00 7F E0 00 becomes 00 E0 7F 00, and a single
        // byte stays as it is.
        QCOMPARE(SwapHexBytes("007FE000"), QString("00E07F00"));
        QCOMPARE(SwapHexBytes("0102"), QString("0201"));
        QCOMPARE(SwapHexBytes("AB"), QString("AB"));
    }

    void anyLineEndReadsAlike_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("CR") << "\r";
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR LF") << "\r\n";
    }
    void anyLineEndReadsAlike()
    {
        QFETCH(QString, lineEnd);
        const QString text = configurationText(example()).replace('\r', lineEnd);
        ConfigurationError error;
        const auto c = readConfiguration(text, 2, 0, error);
        QVERIFY2(c, qPrintable(error.reason));
        QCOMPARE(c->words, example().words);
        QCOMPARE(c->assignments, example().assignments);
        QCOMPARE(c->reverse, example().reverse);
        const auto header = readConfigurationHeader(text, error);
        QCOMPARE(header->effectNumber, QString("0001"));
    }

    // Files are written as UTF-8 after a byte-order mark and read back the same way.
    void filesAreReadAsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QByteArray mark = "\xEF\xBB\xBF";
        QTest::newRow("mark and CR") << mark + "0001\r03\r" << QStringList{"0001", "03"};
        QTest::newRow("no mark, CR LF") << QByteArray("0001\r\n03") << QStringList{"0001", "03"};
        QTest::newRow("an empty line kept")
            << mark + "0001\n\n03\n" << QStringList{"0001", "", "03"};
        QTest::newRow("a letter beyond ASCII")
            << mark + "Caf\xC3\xA9\r\xE2\x82\xAC\r" << QStringList{"Caf\u00E9", "\u20AC"};
        // A file with only the mark has no lines at all, not one empty line; likewise a line end
        // after the last line adds none.
        QTest::newRow("nothing") << mark << QStringList{};
    }
    void filesAreReadAsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(configurationFileLines(bytes), lines);
        // And as the editor and the preset library read a file.
        QTemporaryDir dir;
        QFile file(dir.filePath("preset.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QString error;
        const QString text = ConfigurationCommands::readConfigurationFile(file.fileName(), &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(text, lines.isEmpty() ? QString() : lines.join("\r\n") + "\r\n");
    }

    void damagedFilesNameTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("readbacks");
        QTest::addColumn<int>("line");
        const QString good = configurationText(example());
        QTest::newRow("empty") << QString() << 0 << 1;
        QTest::newRow("no hex number") << QString(good).replace("00400000", "0040Z000") << 0 << 4;
        QTest::newRow("short word") << QString(good).replace("00400000", "400000") << 0 << 4;
        QTest::newRow("ends early") << good.left(good.indexOf("FF")) << 0 << 6;
        QTest::newRow("missing LED lines") << good << 1 << 10;
        QTest::newRow("long reverse line") << QString(good).replace("\r0\r", "\r00\r") << 0 << 8;
    }
    void damagedFilesNameTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, readbacks);
        QFETCH(int, line);
        ConfigurationError error;
        QVERIFY(!readConfiguration(text, 2, readbacks, error));
        QCOMPARE(error.line, line);
    }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
