#include "editor_rig.h"
#include "scripted_dialogs.h"

#include "config/pedal_backups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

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
        QVERIFY(PedalBackups::isBackupName(QFileInfo(backup).fileName()));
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
        QVERIFY(dialogs.risky.last().contains("could not be backed up before erasing the settings"));
        QVERIFY(backupFiles().isEmpty());
        QCOMPARE(rig->pedal().state().eeprom50[0] == char(0x12), !goOn);
    }

    // The newest backups stay; a file of the user's in the folder is never touched.
    void keepsTheNewestFifty()
    {
        QDir().mkpath(backups().folder());
        const QDir folder(backups().folder());
        for (int i = 0; i < PedalBackups::Kept + 2; ++i) {
            QFile file(folder.filePath(
                QString("Tape Echo 2020-01-01 00-00-%1.txt").arg(i, 2, 10, QChar('0'))));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile mine(folder.filePath("my own notes.txt"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();

        QVERIFY(backups().backUpBefore("the test"));
        const QStringList left = backupFiles();
        QVERIFY(left.contains("my own notes.txt"));
        QCOMPARE(left.filter(QRegularExpression("^Tape Echo ")).size(), PedalBackups::Kept);
        QVERIFY(!left.contains("Tape Echo 2020-01-01 00-00-00.txt")); // the three oldest went
        QVERIFY(!left.contains("Tape Echo 2020-01-01 00-00-02.txt"));
        QVERIFY(left.contains("Tape Echo 2020-01-01 00-00-03.txt"));
        QVERIFY(left.contains(QFileInfo(backups().lastBackup).fileName()));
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
