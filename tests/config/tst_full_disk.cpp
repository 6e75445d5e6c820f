#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "small_disk.h"

#include "config/configuration_commands.h"
#include "config/pedal_backups.h"
#include "core/settings_files.h"
#include "presets/ui/tform_preset_library.h"

#include <QDirIterator>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>

// The editor's documents folder on a disk that fills up: every file the
// editor writes there says that it failed, in the system's words, and the
// file that was there before keeps every byte. Nothing says "saved".
class TestFullDisk : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<EditorRig> rig;
    QTemporaryDir elsewhere;

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString presets() const { return rig->windows.configurations.configurationFolder(); }
    QString lastShown() const { return dialogs.shown.value(dialogs.shown.size() - 1); }
    // Every file under the documents folder but the filler, with what it holds.
    QMap<QString, QByteArray> documents() const
    {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(disk->path(), QDir::Files | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() != "filler")
                files.insert(path, read(path));
        }
        return files;
    }
    void save(const QString& path)
    {
        dialogs.files.enqueue(path);
        rig->trigger("menuSaveConfiguration");
    }

private slots:
    void init()
    {
        disk = std::make_unique<SmallDisk>();
        if (!disk->mounted)
            QSKIP(qPrintable(disk->whyNot));
        dialogs = ScriptedDialogs();
        const QString documents = disk->path();
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2}, Resources(),
                                          [documents](EditorContext& context) {
                                              context.settingsFiles = SettingsFiles(documents);
                                          });
        rig->link();
    }
    void cleanup()
    {
        rig.reset();
        disk.reset();
    }

    // Save Configuration over an existing preset.
    void saveKeepsTheOldPreset()
    {
        const QString path = QDir(presets()).filePath("Lead.txt");
        save(path);
        QCOMPARE(lastShown(), "File saved successfully: " + path);
        const QByteArray before = read(path);
        rig->panel().potBars[0]->setValue(900);
        QVERIFY(disk->fill());

        save(path);
        QCOMPARE(lastShown(), QString("Error saving file: No space left on device"));
        QCOMPARE(read(path), before);
    }

    // The automatic backup before an overwrite: its failure asks whether to go
    // on, and leaves no empty backup behind.
    void aFailedBackupAsksAndLeavesNothing()
    {
        const auto before = documents();
        QVERIFY(disk->fill());
        rig->pedal().state().eeprom50[0] = 0x12;
        dialogs.answers.enqueue(true);  // erase the settings?
        dialogs.answers.enqueue(false); // go on without a backup?
        rig->trigger("menuEraseSettings");
        QCOMPARE(dialogs.risky.size(), 2);
        QVERIFY2(dialogs.risky.last().contains("could not be backed up before erasing the "
                                               "settings") &&
                     dialogs.risky.last().contains("No space left on device"),
                 qPrintable(dialogs.risky.last()));
        QCOMPARE(rig->pedal().state().eeprom50[0], char(0x12)); // not erased
        QCOMPARE(documents(), before);
        QVERIFY(rig->windows.backups.lastBackup.isEmpty());
    }

    // The settings files: the mode and the look keep their old word, and the
    // trace says which file could not be written and why.
    void settingsFilesKeepTheirWord_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("mode") << "mode";
        QTest::newRow("look") << "look";
    }
    void settingsFilesKeepTheirWord()
    {
        QFETCH(QString, setting);
        const SettingsFiles& files = rig->context.settingsFiles;
        const QString file = setting == "mode" ? files.modeFile() : files.styleFile();
        QVERIFY(files.write(file, setting == "mode" ? "PRESET" : "2"));
        const QByteArray before = read(file);
        QVERIFY(disk->fill());
        if (setting == "mode")
            rig->trigger("menuModeBank");
        else
            rig->find<QMenu>("menuLook")->actions().at(5)->trigger();
        QCOMPARE(read(file), before);
        QVERIFY2(rig->context.log.lines().contains(QDir::toNativeSeparators(file) +
                                                   " cannot be written: No space left on device"),
                 qPrintable(rig->context.log.lines().join('\n').right(400)));
    }

    // The preset library's import into the full preset folder, and an export
    // over a file on the full disk.
    void importAndExportSayTheyFailed()
    {
        const QString saved = QDir(presets()).filePath("Saved.txt");
        save(saved);
        const QString outside = elsewhere.filePath("Outside.txt");
        QVERIFY(QFile::copy(saved, outside));
        const QString exported = QDir(presets()).filePath("Exported.txt");
        QVERIFY(QFile::copy(saved, exported));
        QVERIFY(QFile::setPermissions(exported, QFile::ReadOwner | QFile::WriteOwner));
        QFile::resize(exported, 10); // an older, shorter file the user replaces
        const auto before = documents();
        QVERIFY(disk->fill());

        TformPresetLibrary& library = rig->windows.formPresetLibrary;
        rig->trigger("menuPresetLibrary");
        dialogs.files.enqueue(outside);
        library.btnImport->click();
        QCOMPARE(lastShown(),
                 QString("\"Outside.txt\" was not imported: No space left on device."));

        library.selectPath(saved);
        dialogs.files.enqueue(exported);
        library.btnExport->click();
        QCOMPARE(lastShown(), QString("Error exporting file: No space left on device"));
        QCOMPARE(documents(), before);
    }
};

QTEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
