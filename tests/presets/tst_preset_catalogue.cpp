/*
 * Runs the preset catalogue and the file-name helpers against real files in temporary folders,
 * without a window or a pedal. Most inputs start from PresetTexts::good, a valid text that is then
 * damaged in one place, so the expected line number points at that damage. The tests go from
 * checking one file, through scanning a folder, to the names that a rename or an import may use.
 * They share nothing but the resources, and those that touch the disk make their own folder.
 */
#include "preset_texts.h"

#include "config/configuration_commands.h"
#include "presets/preset_catalogue.h"
#include "presets/preset_file_commands.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The check behind the library's list: which files load, which are damaged and
// why, the names a user may type, and the free names an import takes.
class TestPresetCatalogue : public QObject
{
    Q_OBJECT

    Resources resources;

private slots:
    void eachFileIsCheckedAsLoadChecksIt_data()
    {
        using namespace PresetTexts;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("effect"); // still named when the rest is damaged
        QTest::addColumn<QString>("damage"); // how the reason starts; empty: loads

        const QString echo = good(2);
        const auto bytes = [](const QString& text) { return ByteOrderMark + text.toUtf8(); };
        QTest::newRow("tape echo") << bytes(echo) << "Tape Echo"
                                   << "";
        QTest::newRow("brass fuzz, no byte-order mark") << good(1).toUtf8() << "Brass Fuzz"
                                                        << "";
        // Replacing works in place, so it is done on a copy; echo itself keeps its carriage
        // returns for the rows below.
        QTest::newRow("line feeds") << bytes(QString(echo).replace('\r', '\n')) << "Tape Echo"
                                    << "";
        QTest::newRow("empty") << QByteArray() << ""
                               << "line 1:";
        QTest::newRow("bad header") << bytes(withLine(echo, 0, "00G2")) << ""
                                    << "line 1:";
        QTest::newRow("short version") << bytes(withLine(echo, 1, "1")) << ""
                                       << "line 2:";
        QTest::newRow("the empty slot") << bytes(withLine(echo, 0, "0000")) << ""
                                        << "line 1: effect number 0 is not in";
        // The number is read as hexadecimal: 0040 is 64, which is how the reason prints it.
        QTest::newRow("unknown effect") << bytes(withLine(echo, 0, "0040")) << ""
                                        << "line 1: effect number 64 is not in";
        QTest::newRow("wrong count") << bytes(withLine(echo, 2, "03")) << "Tape Echo"
                                     << "line 3: " + ConfigurationCommands::WrongCountText;
        QTest::newRow("another effect's count")
            << bytes(withLine(good(1), 0, "0002")) << "Tape Echo"
            << "line 3: ";
        QTest::newRow("bad value") << bytes(withLine(echo, 3, "00C8Z000")) << "Tape Echo"
                                   << "line 4:";
        // Cuts just before the first carriage return at or after position 30, so the text ends
        // with a whole line and what is wrong is the lines that no longer follow. The row leaves
        // open which line is blamed.
        QTest::newRow("cut short") << bytes(echo.left(echo.indexOf('\r', 30))) << "Tape Echo"
                                   << "line ";
        // One byte over the limit is enough to be refused. The reason then names no line and no
        // effect is given.
        QTest::newRow("huge") << QByteArray(ConfigurationCommands::MaxFileSize + 1, 'A') << ""
                              << "Error loading file: ";
    }
    void eachFileIsCheckedAsLoadChecksIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, effect);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath("preset.txt");
        // Being a QByteArray, the content is written as it stands; the QString overload would add
        // a byte-order mark and spoil the row that has none.
        QVERIFY(PresetTexts::write(path, bytes));

        PresetCatalogue catalogue(resources);
        const PresetEntry entry = catalogue.check(path);
        QCOMPARE(entry.effectName, effect);
        QVERIFY2(damage.isEmpty() ? !entry.isDamaged() : entry.damage.startsWith(damage),
                 qPrintable(entry.damage));
        QCOMPARE(entry.path, path);
        QCOMPARE(entry.presetName(), QString("preset"));
        QVERIFY(QFile::exists(path)); // a damaged file is only described
    }

    // The reason of a refused field is the one Load gives for it.
    void theReasonIsLoadsReason()
    {
        const QString text = PresetTexts::withLine(PresetTexts::good(2), 4, "0040");
        ConfigurationError error;
        // The count is hexadecimal text on the third line. It is taken from the undamaged text so
        // that readConfiguration gets past the count and refuses the field at index 4 instead.
        const int parameters = PresetTexts::good(2).split('\r')[2].toInt(nullptr, 16);
        QVERIFY(!readConfiguration(text, parameters, 1, error));
        QTemporaryDir dir;
        QVERIFY(PresetTexts::write(dir.filePath("a.txt"), text));
        PresetCatalogue catalogue(resources);
        QCOMPARE(catalogue.check(dir.filePath("a.txt")).damage,
                 QString("line %1: %2").arg(error.line).arg(error.reason));
    }

    // Of the four entries two are listed: the suffix matches in either case, while another suffix
    // and a folder named like a preset are left out. A damaged file keeps its place in the order,
    // and a folder that does not exist gives an empty list.
    void aScanListsEveryTextFileByName()
    {
        QTemporaryDir dir;
        QVERIFY(PresetTexts::write(dir.filePath("b.txt"), PresetTexts::good(2)));
        // The explicit QByteArray picks the overload, since a bare literal would convert to
        // QString just as well.
        QVERIFY(PresetTexts::write(dir.filePath("A.TXT"), QByteArray("junk")));
        QVERIFY(PresetTexts::write(dir.filePath("notes.md"), QByteArray("not a preset")));
        QVERIFY(QDir(dir.path()).mkdir("folder.txt"));
        PresetCatalogue catalogue(resources);
        const QList<PresetEntry> entries = catalogue.scan(dir.path());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].fileName, QString("A.TXT"));
        QVERIFY(entries[0].isDamaged());
        QCOMPARE(entries[1].fileName, QString("b.txt"));
        QVERIFY(!entries[1].isDamaged());
        QCOMPARE(entries[1].modified, QFileInfo(dir.filePath("b.txt")).lastModified());
        QVERIFY(catalogue.scan(dir.filePath("missing")).isEmpty());
    }

    // Accepted names are trimmed and end in .txt exactly once. Refused are names that are blank,
    // start with a dot, or hold a slash, a backslash, a colon or a control character.
    void namesTheUserTypes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileName"); // empty: refused
        QTest::newRow("plain") << "Lead tone"
                               << "Lead tone.txt";
        QTest::newRow("with suffix") << "Lead.txt"
                                     << "Lead.txt";
        QTest::newRow("trimmed") << "  Lead  "
                                 << "Lead.txt";
        QTest::newRow("unicode") << "Überdrive ✓"
                                 << "Überdrive ✓.txt";
        QTest::newRow("empty") << "   "
                               << "";
        QTest::newRow("slash") << "../escape"
                               << "";
        QTest::newRow("inner slash") << "sub/name"
                                     << "";
        QTest::newRow("backslash") << "sub\\name"
                                   << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("hidden") << ".hidden"
                                << "";
        QTest::newRow("drive") << "C:name"
                               << "";
        QTest::newRow("control") << QString("a\nb") << "";
    }
    void namesTheUserTypes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileName);
        QString reason;
        QCOMPARE(PresetFileCommands::fileNameFor(typed, &reason), fileName);
        // A reason is given exactly when the name is refused, so a caller can rely on either one.
        QCOMPARE(reason.isEmpty(), !fileName.isEmpty());
    }

    // The test creates each proposed file before asking again, which is what makes the next number
    // come up. Counting starts at 2 and the number goes before the suffix: Lead.txt, Lead (2).txt,
    // Lead (3).txt.
    void aTakenNameGetsANumber()
    {
        QTemporaryDir dir;
        const QDir d(dir.path());
        QCOMPARE(ConfigurationCommands::freePath(dir.path(), "Lead.txt"), d.filePath("Lead.txt"));
        QVERIFY(PresetTexts::write(d.filePath("Lead.txt"), QByteArray("1")));
        QCOMPARE(ConfigurationCommands::freePath(dir.path(), "Lead.txt"),
                 d.filePath("Lead (2).txt"));
        QVERIFY(PresetTexts::write(d.filePath("Lead (2).txt"), QByteArray("2")));
        QCOMPARE(ConfigurationCommands::freePath(dir.path(), "Lead.txt"),
                 d.filePath("Lead (3).txt"));
    }
};

QTEST_GUILESS_MAIN(TestPresetCatalogue)
#include "tst_preset_catalogue.moc"
