#include "editor_rig.h"
#include "scripted_dialogs.h"

#include "../presets/preset_texts.h"

#include "config/backup_files.h"
#include "config/pedal_backups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

using namespace PresetTexts;

// Before the editor overwrites what the pedal holds it keeps the running
// effect's settings, as Save Configuration would have written them.
class TestPedalBackups : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<EditorRig> rig;

    PedalBackups& backups() { return rig->windows.backups; }
    QStringList backupFiles() const
    {
        return QDir(rig->windows.backups.folder()).entryList({"*.txt"}, QDir::Files, QDir::Name);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The panel's controls moved, an assignment sent and a parameter
    // reversed: the pedal now holds these settings.
    void dialIn(int first, int second)
    {
        TformFXParameters& panel = rig->panel();
        panel.potBars[0]->setValue(first);
        panel.potBars[1]->setValue(second);
        panel.assignBoxes[2]->setCurrentIndex(3);
        rig->find<QPushButton>("btnAssign")->click();
        panel.reverseCheckBoxes[2]->click();
        QTRY_COMPARE(rig->pedal().state().active().parameterWords[1], std::uint32_t(second) << 13);
        QTRY_COMPARE(rig->pedal().state().active().reverse[2], std::uint8_t(1));
    }
    void save(const QString& path)
    {
        dialogs.files.enqueue(path);
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(dialogs.shown.last(), "File saved successfully: " + path);
    }

private slots:
    void init()
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(dialogs,
                                          PedalOptions{.effectNumber = 2, .firmwareVersion = 4});
        rig->context.state.requiredFirmwareVersion = 0;
        QDir(backups().folder()).removeRecursively();
        rig->link();
    }
    void cleanup() { rig.reset(); }

    // Each action that overwrites the pedal leaves one backup, the same file
    // a Save just before it wrote.
    void everyOverwritingActionBacksUpFirst_data()
    {
        QTest::addColumn<QString>("action");
        for (const char* action : {"erase", "upgrade", "upload", "load"})
            QTest::newRow(action) << action;
    }
    void everyOverwritingActionBacksUpFirst()
    {
        QFETCH(QString, action);
        const QString earlier = dir.filePath("earlier.txt");
        save(earlier);
        dialIn(777, 555);
        const QString reference = dir.filePath("reference.txt");
        save(reference);

        if (action == "erase") {
            rig->trigger("menuEraseSettings");
        } else if (action == "upgrade") {
            dialogs.answers.enqueue(false); // not into the bootloader after all
            rig->trigger("menuFirmwareUpgradeMode");
        } else if (action == "upload") {
            rig->windows.browser.categoryClick(0);
            rig->windows.browser.effetto_cliccato(rig->find<QListWidget>("lstEffects")->item(1));
            rig->find<QPushButton>("btnUpload")->click();
        } else {
            QVERIFY(rig->windows.configurations.loadConfigurationFile(earlier));
        }
        QCOMPARE(backupFiles().size(), 1);
        const QString backup = backups().lastBackup;
        QVERIFY2(QFileInfo(backup).fileName().startsWith("Tape Echo "), qPrintable(backup));
        QVERIFY(BackupFiles::isBackupName(QFileInfo(backup).fileName()));
        QCOMPARE(read(backup), read(reference));
    }

    // A reverse byte that is neither 1 nor 255 leaves the flag as it was read
    // before: the backup writes what Save writes, not a flag of its own.
    void aBackupKeepsTheFlagsSaveKeeps()
    {
        dialIn(100, 200);
        save(dir.filePath("first.txt")); // the flag of parameter 2 is read as reversed
        rig->pedal().state().active().reverse[2] = 7;
        const QString reference = dir.filePath("reference.txt");
        save(reference);
        QVERIFY(backups().backUpBefore("the test"));
        QCOMPARE(read(backups().lastBackup), read(reference));
    }

    // A backup that fails asks; No leaves the pedal as it was, Yes goes on.
    void aFailedBackupAsks_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void aFailedBackupAsks()
    {
        QFETCH(bool, goOn);
        rig->pedal().state().eeprom50[0] = 0x12;
        dialogs.answers.enqueue(true); // erase the settings?
        rig->pedal().faults.silent = true;
        dialogs.answers.enqueue(goOn); // go on without a backup?
        rig->trigger("menuEraseSettings");
        rig->pedal().faults.silent = false;
        // Both questions can lose the settings: No is their default button.
        QCOMPARE(dialogs.risky.size(), 2);
        QVERIFY(
            dialogs.risky.last().contains("could not be backed up before erasing the settings"));
        QVERIFY(backupFiles().isEmpty());
        QCOMPARE(rig->pedal().state().eeprom50[0] == char(0x12), !goOn);
    }

    // The newest backups the editor wrote stay, the oldest by the files' own
    // time go; the one just made always stays, and a file that is no backup
    // of the editor's (junk or another effect's settings under a backup's
    // name, a file of the user's) is never touched. The dates in the names
    // decide nothing: a clock set back or a copied folder gives later ones.
    void prunesOnlyTheEditorsOwnBackups_data()
    {
        QTest::addColumn<int>("planted");
        QTest::addColumn<QString>("nameDate"); // the date in the planted names
        QTest::addColumn<int>("yearModified"); // their files' modification time (0: now)
        QTest::addColumn<QString>("content");  // "backup", "junk" or "other effect"
        QTest::addColumn<QStringList>("gone"); // of the planted files, by number
        QTest::newRow("the oldest go") << PedalBackups::Kept + 2 << "2020-01-01" << 2020 << "backup"
                                       << QStringList{"00", "01", "02"};
        QTest::newRow("junk with later dates")
            << PedalBackups::Kept << "2031-01-01" << 2031 << "junk" << QStringList{};
        QTest::newRow("another effect under the name")
            << PedalBackups::Kept << "2031-01-01" << 2031 << "other effect" << QStringList{};
        // Backups written while the clock ran ahead: newer in name and time.
        QTest::newRow("clock set back")
            << PedalBackups::Kept << "2031-01-01" << 2031 << "backup" << QStringList{"00"};
        // Copied in from a computer whose clock ran ahead: later names, files made now.
        QTest::newRow("copied folder")
            << PedalBackups::Kept << "2031-01-01" << 0 << "backup" << QStringList{"00"};
    }
    void prunesOnlyTheEditorsOwnBackups()
    {
        QFETCH(int, planted);
        QFETCH(QString, nameDate);
        QFETCH(int, yearModified);
        QFETCH(QString, content);
        QFETCH(QStringList, gone);

        // What a backup of the pedal's effect holds, as the editor writes it.
        QVERIFY(backups().backUpBefore("the test"));
        const QByteArray genuine = read(backups().lastBackup);
        QVERIFY(QFile::remove(backups().lastBackup));
        const QByteArray bytes = content == "backup" ? genuine
                                 : content == "junk" ? QByteArray("junk")
                                                     : ByteOrderMark + good(1).toUtf8();

        const QDir folder(backups().folder());
        for (int i = 0; i < planted; ++i) {
            const QString path = folder.filePath(
                QString("Tape Echo %1 00-00-%2.txt").arg(nameDate).arg(i, 2, 10, QChar('0')));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            // Modified in the order of the numbers.
            QVERIFY(yearModified == 0 ||
                    file.setFileTime(QDateTime(QDate(yearModified, 1, 1), QTime(0, 0, i)),
                                     QFileDevice::FileModificationTime));
        }
        QFile mine(folder.filePath("my own notes.txt"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();

        QVERIFY(backups().backUpBefore("the test"));
        const QString newest = QFileInfo(backups().lastBackup).fileName();
        const QStringList left = backupFiles();
        QVERIFY2(left.contains(newest), qPrintable(newest + " was pruned"));
        QCOMPARE(read(backups().lastBackup), genuine);
        QVERIFY(left.contains("my own notes.txt"));
        for (int i = 0; i < planted; ++i) {
            const QString number = QString("%1").arg(i, 2, 10, QChar('0'));
            const QString name = QString("Tape Echo %1 00-00-%2.txt").arg(nameDate, number);
            QVERIFY2(left.contains(name) != gone.contains(number), qPrintable(name));
        }
        QCOMPARE(left.size(), planted + 2 - gone.size());
    }

    // Two programs backing up into one folder at once (two editors, an editor
    // and the command line), within the same second: each backup takes a
    // name of its own and holds what its writer wrote.
    void twoWritersNeverShareABackup()
    {
        const int each = 20;
        const QString go = dir.filePath("go");
        QList<QProcess*> writers;
        for (const char* tag : {"A", "B"}) {
            auto* writer = new QProcess(this);
            writer->start(BACKUP_WRITER, {backups().folder(), tag, QString::number(each), go});
            QVERIFY(writer->waitForStarted());
            writers << writer;
        }
        QFile(go).open(QIODevice::WriteOnly); // both start writing now
        QHash<QString, QByteArray> toldTo;    // path: what its writer wrote there
        for (QProcess* writer : writers) {
            QVERIFY(writer->waitForFinished(60000));
            QCOMPARE(writer->exitCode(), 0);
            for (const QByteArray& line : writer->readAllStandardOutput().split('\n')) {
                if (line.isEmpty())
                    continue;
                const QList<QByteArray> fields = line.split('\t');
                QVERIFY(!toldTo.contains(QString::fromUtf8(fields[0])));
                toldTo.insert(QString::fromUtf8(fields[0]), fields[1]);
            }
            delete writer;
        }
        QCOMPARE(toldTo.size(), 2 * each);
        QCOMPARE(backupFiles().size(), 2 * each);
        for (auto it = toldTo.cbegin(); it != toldTo.cend(); ++it)
            QVERIFY2(read(it.key()).contains(it.value()), qPrintable(it.key()));
    }

    // Unlinked there is nothing to back up, and nothing is asked.
    void nothingToBackUpWhenUnlinked()
    {
        rig->trigger("menuDisconnect");
        const qsizetype shown = dialogs.shown.size();
        QVERIFY(backups().backUpBefore("the test"));
        QVERIFY(backupFiles().isEmpty());
        QCOMPARE(dialogs.shown.size(), shown);
    }
};

QTEST_MAIN(TestPedalBackups)
#include "tst_pedal_backups.moc"
