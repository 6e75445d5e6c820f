#include "editor_rig.h"
#include "preset_texts.h"
#include "scripted_dialogs.h"
#include "watched_pipe.h"
#include "without_root_reach.h"

#include "config/configuration_commands.h"
#include "presets/ui/tform_preset_library.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>

using namespace PresetTexts;

// The preset library window on the editor with the virtual pedal: what it
// lists and where, how it follows the folders, and what its commands do to
// the files and to the pedal.
class TestPresetLibrary : public QObject
{
    Q_OBJECT

    // The user's home for this run: documents, trash and the files to import.
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    TformPresetLibrary& library() { return rig->windows.formPresetLibrary; }
    QTreeWidget* tree() { return library().treePresets; }
    QString presets() const { return rig->windows.configurations.configurationFolder(); }
    QString backups() const { return rig->windows.configurations.backupFolder(); }
    QString preset(const QString& fileName) const { return QDir(presets()).filePath(fileName); }

    // The item of a listed file, or null.
    QTreeWidgetItem* item(const QString& fileName)
    {
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            const QString path = (*it)->data(0, TformPresetLibrary::PathRole).toString();
            if (!path.isEmpty() && QFileInfo(path).fileName() == fileName)
                return *it;
        }
        return nullptr;
    }
    // Where a file is listed: "Presets/Tape Echo", "Backups/Damaged"; empty when it is not.
    QString placeOf(const QString& fileName)
    {
        QStringList place;
        const QTreeWidgetItem* found = item(fileName);
        for (auto* group = found ? found->parent() : nullptr; group; group = group->parent())
            place.prepend(group->text(0));
        return place.join('/');
    }
    // The files shown (not hidden by the search), by file name.
    QStringList shownFiles()
    {
        QStringList files;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            const QString path = (*it)->data(0, TformPresetLibrary::PathRole).toString();
            bool hidden = false;
            for (auto* i = *it; i; i = i->parent())
                hidden = hidden || i->isHidden();
            if (!path.isEmpty() && !hidden)
                files << QFileInfo(path).fileName();
        }
        files.sort();
        return files;
    }
    void select(const QString& fileName)
    {
        QTreeWidgetItem* found = item(fileName);
        QVERIFY2(found, qPrintable(fileName + " is not listed"));
        tree()->setCurrentItem(found);
    }
    void open()
    {
        rig->trigger("menuPresetLibrary");
        QVERIFY(library().isVisible());
    }
    QString lastShown() const { return dialogs.shown.value(dialogs.shown.size() - 1); }

private slots:
    void initTestCase()
    {
        // Trash and every standard place of the desktop land in the test's home.
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
        QVERIFY(QDir().mkpath(home.filePath(".local/share")));
    }
    void init()
    {
        dialogs = ScriptedDialogs();
        const QString documents = home.filePath("Documents");
        QDir(documents).removeRecursively();
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2}, Resources(),
                                          [documents](EditorContext& context) {
                                              context.settingsFiles = SettingsFiles(documents);
                                          });
        QVERIFY(presets().startsWith(documents));
        QVERIFY(QDir().mkpath(presets()));
    }
    void cleanup() { rig.reset(); }

    void theMenuItemOpensTheWindow()
    {
        QAction* action = rig->find<QAction>("menuPresetLibrary");
        QCOMPARE(action->text(), QString("Preset Library..."));
        QCOMPARE(action->shortcut(), QKeySequence("Ctrl+L"));
        open();
        QCOMPARE(library().objectName(), QString("formPresetLibrary"));
        QCOMPARE(backups(), QFileInfo(presets()).dir().filePath("Backups"));
    }

    // Every file is listed, under its effect, damaged ones apart with the
    // reason; backups apart from presets. Nothing is moved or deleted.
    void listsEveryFileInItsPlace_data()
    {
        QTest::addColumn<QString>("folder"); // "Preset" or "Backups"
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("problem"); // how the reason starts

        const auto text = [](const QString& t) { return ByteOrderMark + t.toUtf8(); };
        QTest::newRow("tape echo") << "Preset" << text(good(2)) << "Presets/Tape Echo"
                                   << "";
        QTest::newRow("brass fuzz") << "Preset" << text(good(1)) << "Presets/Brass Fuzz"
                                    << "";
        QTest::newRow("bad header")
            << "Preset" << text(withLine(good(2), 0, "XYZW")) << "Presets/Damaged"
            << "line 1:";
        QTest::newRow("unknown effect")
            << "Preset" << text(withLine(good(2), 0, "0040")) << "Presets/Damaged"
            << "line 1: effect number 64";
        QTest::newRow("wrong count")
            << "Preset" << text(withLine(good(2), 2, "02")) << "Presets/Damaged"
            << "line 3: ";
        QTest::newRow("bad field")
            << "Preset" << text(withLine(good(2), 5, "0019000")) << "Presets/Damaged"
            << "line 6:";
        QTest::newRow("backup") << "Backups" << text(good(2)) << "Backups/Tape Echo"
                                << "";
        QTest::newRow("damaged backup") << "Backups" << QByteArray("\x01\x02") << "Backups/Damaged"
                                        << "line 1:";
    }
    void listsEveryFileInItsPlace()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, place);
        QFETCH(QString, problem);
        const QString dir = folder == "Preset" ? presets() : backups();
        QVERIFY(QDir().mkpath(dir));
        const QString path = QDir(dir).filePath("Sound 1.txt");
        QVERIFY(write(path, bytes));
        QVERIFY(write(preset("Other.txt"), good(2))); // a neighbour in every folder

        open();
        QCOMPARE(placeOf("Sound 1.txt"), place);
        QTreeWidgetItem* shown = item("Sound 1.txt");
        QCOMPARE(shown->text(TformPresetLibrary::NameColumn), QString("Sound 1"));
        QCOMPARE(shown->text(TformPresetLibrary::ModifiedColumn),
                 QFileInfo(path).lastModified().toString("yyyy-MM-dd hh:mm"));
        const QString reason = shown->text(TformPresetLibrary::ProblemColumn);
        QVERIFY2(problem.isEmpty() ? reason.isEmpty() : reason.startsWith(problem),
                 qPrintable(reason));
        QCOMPARE(placeOf("Other.txt"), QString("Presets/Tape Echo"));
        QVERIFY(QFile::exists(path));
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), folder == "Preset" ? 2 : 1);
    }

    // A file added, renamed or removed by another program shows in the list,
    // and so does a backup folder made after the window opened.
    void followsTheFoldersAsTheyChange()
    {
        open();
        QVERIFY(!QDir(backups()).exists());
        QVERIFY(write(preset("New.txt"), good(2)));
        QTRY_COMPARE(placeOf("New.txt"), QString("Presets/Tape Echo"));
        QVERIFY(QFile::rename(preset("New.txt"), preset("Renamed.txt")));
        QTRY_COMPARE(placeOf("Renamed.txt"), QString("Presets/Tape Echo"));
        QVERIFY(!item("New.txt"));

        // Damaged in place: the same file, rewritten.
        {
            QFile file(preset("Renamed.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("junk");
        }
        QTRY_COMPARE(placeOf("Renamed.txt"), QString("Presets/Damaged"));

        QVERIFY(QFile::remove(preset("Renamed.txt")));
        QTRY_VERIFY(!item("Renamed.txt"));

        QVERIFY(QDir().mkpath(backups()));
        QVERIFY(write(QDir(backups()).filePath("Tape Echo 2026-12-16 05-40-12.txt"), good(2)));
        QTRY_COMPARE(placeOf("Tape Echo 2026-12-16 05-40-12.txt"), QString("Backups/Tape Echo"));
    }

    // A change in the folder while a name is typed (F2, letters, Enter)
    // leaves the edit alone: Enter renames the file, the letters never pick
    // another preset and nothing is loaded; the change shows once it ends.
    void aRenameUnderWayOutlastsAChangeOfTheFolder()
    {
        rig->link();
        QVERIFY(write(preset("Old.txt"), good(2)));
        QVERIFY(write(preset("Lush.txt"), good(2, 300)));
        open();
        select("Old.txt");
        QTest::keyClick(tree(), Qt::Key_F2);
        QPointer<QLineEdit> editor =
            qobject_cast<QLineEdit*>(tree()->indexWidget(tree()->currentIndex()));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Lead");

        // Another program writes a preset; the list hears of it meanwhile.
        QVERIFY(write(preset("New.txt"), good(2)));
        QTest::qWait(4 * PresetFolderWatcher::Settle.count());
        library().rescan();
        QVERIFY2(editor && tree()->indexWidget(tree()->currentIndex()) == editor,
                 "the name's editor was closed");
        QCOMPARE(editor->text(), QString("Lead"));

        const qsizetype writes = rig->pedal().hostWrites().size();
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(preset("Lead.txt")));
        QVERIFY(!QFile::exists(preset("Old.txt")));
        QTRY_COMPARE(placeOf("New.txt"), QString("Presets/Tape Echo"));
        QCOMPARE(placeOf("Lead.txt"), QString("Presets/Tape Echo"));
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
    }

    // Only regular files of the folders are watched: a link leads the watch
    // to a device or to a file elsewhere, whose every write (any program's
    // output to /dev/null) would rebuild the list. A file of the folder that
    // changes still counts.
    void onlyRegularFilesAreWatched_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a link to /dev/null") << "/dev/null";
        QTest::newRow("a link to a file elsewhere") << home.filePath("elsewhere.log");
    }
    void onlyRegularFilesAreWatched()
    {
        QFETCH(QString, target);
        const auto writeTo = [](const QString& path) {
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            const bool written = fd >= 0 && ::write(fd, "x", 1) == 1;
            if (fd >= 0)
                ::close(fd);
            return written;
        };
        QVERIFY(writeTo(target));
        QVERIFY(QFile::link(target, preset("Linked.txt")));
        QVERIFY(write(preset("Real.txt"), good(2)));
        PresetFolderWatcher watcher;
        QSignalSpy changed(&watcher, &PresetFolderWatcher::changed);
        watcher.watch({presets()});
        for (int i = 0; i < 5; ++i) {
            QVERIFY(writeTo(target));
            QTest::qWait(50);
        }
        QTest::qWait(4 * PresetFolderWatcher::Settle.count());
        QCOMPARE(changed.count(), 0);

        QVERIFY(write(preset("Real.txt"), good(2, 500))); // rewritten in place
        QTRY_COMPARE(changed.count(), 1);
    }

    // A folder whose files cannot be listed says so, and why, in its group's
    // row, instead of passing for an empty one.
    void anUnreadableFolderSaysWhy_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("presets") << TformPresetLibrary::PresetsGroup;
        QTest::newRow("backups") << TformPresetLibrary::BackupsGroup;
    }
    void anUnreadableFolderSaysWhy()
    {
        QFETCH(QString, group);
        const bool presetsGroup = group == TformPresetLibrary::PresetsGroup;
        const QString folder = presetsGroup ? presets() : backups();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(write(QDir(folder).filePath("Hidden.txt"), good(2)));
        QVERIFY(QFile::setPermissions(folder, {}));
        {
            WithoutRootReach asAUser;
            open();
        }
        QVERIFY(
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTreeWidgetItem* row = tree()->topLevelItem(presetsGroup ? 0 : 1);
        QCOMPARE(row->text(TformPresetLibrary::NameColumn), group);
        QCOMPARE(row->text(TformPresetLibrary::ProblemColumn),
                 TformPresetLibrary::UnreadableFolderText.arg(presetsGroup ? "preset" : "backup",
                                                              QDir::toNativeSeparators(folder),
                                                              "Permission denied"));
        QVERIFY(row->text(TformPresetLibrary::EffectColumn).isEmpty()); // no "(none)"
        QVERIFY(!item("Hidden.txt"));
    }

    // Double-click, Enter or Load: the file goes to the pedal through Load
    // Configuration, and the pedal holds the saved value again.
    void activatingAFileLoadsItToThePedal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("enter") << "enter";
        QTest::newRow("load button") << "load button";
    }
    void activatingAFileLoadsItToThePedal()
    {
        QFETCH(QString, how);
        rig->link();
        TformFXParameters& panel = rig->panel();
        QVERIFY(panel.potBars[0] && panel.potBars[0]->isEnabled());
        panel.potBars[0]->setValue(321);
        dialogs.files.enqueue(preset("Saved.txt"));
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(lastShown(), "File saved successfully: " + preset("Saved.txt"));
        panel.potBars[0]->setValue(7);
        QCOMPARE(rig->pedal().state().active().parameterWords[0], 7u << 13);

        open();
        select("Saved.txt");
        if (how == "double-click") {
            const QRect place = tree()->visualItemRect(item("Saved.txt"));
            // A user's double-click: a click, then the double-click event.
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, place.center());
            QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, place.center());
        } else if (how == "enter") {
            QTest::keyClick(tree(), Qt::Key_Return);
        } else {
            library().btnLoad->click();
        }
        QCOMPARE(lastShown(), "File loaded successfully: " + preset("Saved.txt"));
        QCOMPARE(dialogs.shown.count(lastShown()), 1); // loaded once
        QCOMPARE(rig->pedal().state().active().parameterWords[0], 321u << 13);
        QCOMPARE(panel.potBars[0]->value(), 321);
    }

    // A damaged file meets Load's own refusal, and the pedal is left alone.
    void aDamagedFileIsRefusedAsLoadRefusesIt()
    {
        rig->link();
        QVERIFY(write(preset("Bad.txt"), withLine(good(2), 4, "00C8Z000")));
        open();
        select("Bad.txt");
        const qsizetype writes = rig->pedal().hostWrites().size();
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY2(lastShown().startsWith("This configuration file cannot be loaded: line 5:"),
                 qPrintable(lastShown()));
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
        QVERIFY(QFile::exists(preset("Bad.txt")));
    }

    void renamesInPlace()
    {
        QVERIFY(write(preset("Old.txt"), good(2)));
        open();
        select("Old.txt");
        item("Old.txt")->setText(TformPresetLibrary::NameColumn, "Lead tone");
        QVERIFY(!QFile::exists(preset("Old.txt")));
        QVERIFY(QFile::exists(preset("Lead tone.txt")));
        QTRY_COMPARE(placeOf("Lead tone.txt"), QString("Presets/Tape Echo"));
        QCOMPARE(library().selectedPath(), preset("Lead tone.txt"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A name that leaves the folder or takes another file's is refused: both
    // files stay as they were and the list shows the old name.
    void renameRefuses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("existing") << "Taken"
                                  << "a file named \"Taken.txt\" is already there.";
        QTest::newRow("existing with suffix") << "Taken.txt"
                                              << "is already there";
        QTest::newRow("parent") << "../Escaped"
                                << "cannot hold the character \"/\"";
        QTest::newRow("dot dot") << ".."
                                 << "cannot start with a dot";
        QTest::newRow("empty") << ""
                               << "the name is empty";
    }
    void renameRefuses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QVERIFY(write(preset("Mine.txt"), good(2, 10)));
        QVERIFY(write(preset("Taken.txt"), good(2, 20)));
        open();
        QTreeWidgetItem* mine = item("Mine.txt");
        mine->setText(TformPresetLibrary::NameColumn, typed);
        QVERIFY2(lastShown().startsWith("\"Mine.txt\" was not renamed: ") &&
                     lastShown().contains(reason),
                 qPrintable(lastShown()));
        QCOMPARE(mine->text(TformPresetLibrary::NameColumn), QString("Mine"));
        QCOMPARE(QDir(presets()).entryList(QDir::Files), QStringList({"Mine.txt", "Taken.txt"}));
        QFile taken(preset("Taken.txt"));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), ByteOrderMark + good(2, 20).toUtf8());
        QVERIFY(!QFile::exists(QFileInfo(presets()).dir().filePath("Escaped.txt")));
    }

    // Only after a Yes, and only to the trash.
    void deleteMovesToTheTrashAfterAYes()
    {
        QVERIFY(write(preset("Doomed.txt"), good(2)));
        open();
        select("Doomed.txt");
        dialogs.answers.enqueue(false);
        library().btnDelete->click();
        QCOMPARE(lastShown(), QString("Move \"Doomed.txt\" to the trash?"));
        QCOMPARE(dialogs.risky.last(), lastShown()); // No by default
        QVERIFY(QFile::exists(preset("Doomed.txt")));
        QVERIFY(item("Doomed.txt"));

        dialogs.answers.enqueue(true);
        dialogs.answers.enqueue(false); // and, should the trash refuse it, keep it
        library().btnDelete->click();
        if (QFile::exists(preset("Doomed.txt"))) {
            // The trash may be out of reach (another file system without one):
            // the file stays and the user is told, which is what matters here.
            QVERIFY(lastShown().contains("could not be moved to the trash"));
            QSKIP("This machine has no trash for the test's folder");
        }
        QVERIFY(!item("Doomed.txt"));
        QDirIterator trash(home.path(), {"Doomed*.txt"}, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        QVERIFY2(trash.hasNext(), "the file is not in the trash");
        QVERIFY(trash.next().contains("Trash"));
    }

    // A user whose desktop never made a data folder: the trash is made for the
    // file, for the user alone. Where no trash can be made, the file is not
    // reported as trashed: it stays, or goes for good after a second Yes.
    void trashWithoutADataFolder_data()
    {
        QTest::addColumn<QString>("dataHome"); // below the test's home
        QTest::addColumn<bool>("deleteForGood");
        QTest::addColumn<bool>("trashed");
        QTest::newRow("made for the file") << "fresh/.local/share" << false << true;
        QTest::newRow("none possible, kept") << "blocked/share" << false << false;
        QTest::newRow("none possible, deleted") << "blocked/share" << true << false;
    }
    void trashWithoutADataFolder()
    {
        QFETCH(QString, dataHome);
        QFETCH(bool, deleteForGood);
        QFETCH(bool, trashed);
        const QByteArray kept = qgetenv("XDG_DATA_HOME");
        const QString data = home.filePath(dataHome);
        QVERIFY(write(home.filePath("blocked"), QByteArray("a file, where a folder would go")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QDir working = QDir::current();
        const bool strayBefore = working.exists("files") || working.exists("info");

        QVERIFY(write(preset("Doomed.txt"), good(2)));
        open();
        select("Doomed.txt");
        dialogs.answers.enqueue(true);
        dialogs.answers.enqueue(deleteForGood);
        library().btnDelete->click();
        qputenv("XDG_DATA_HOME", kept);

        const QString trash = data + "/Trash";
        QCOMPARE(QFile::exists(trash + "/files/Doomed.txt"), trashed);
        QCOMPARE(QFile::exists(preset("Doomed.txt")), !trashed && !deleteForGood);
        QCOMPARE(item("Doomed.txt") != nullptr, !trashed && !deleteForGood);
        if (trashed) {
            QVERIFY(QFile::exists(trash + "/info/Doomed.txt.trashinfo"));
            for (const QString& folder : {data, trash, trash + "/files", trash + "/info"})
                QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
            QCOMPARE(dialogs.shown.size(), 1); // the question, and nothing after it
            QFile::remove(trash + "/files/Doomed.txt");
        } else {
            QVERIFY2(lastShown().contains("\"Doomed.txt\" could not be moved to the trash ("),
                     qPrintable(lastShown()));
            QVERIFY(lastShown().endsWith("Delete it for good?"));
        }
        // Nothing of a trash in the working folder.
        if (!strayBefore)
            QVERIFY(!working.exists("files") && !working.exists("info"));
        QFile::remove(home.filePath("blocked"));
        QFile::remove(preset("Doomed.txt"));
    }

    // A damaged file is not imported; a good one is copied in beside, never over, a namesake.
    void importChecksFirstAndNeverOverwrites()
    {
        const QString outside = home.filePath("Import");
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(write(QDir(outside).filePath("Broken.txt"), withLine(good(2), 2, "03")));
        QVERIFY(write(QDir(outside).filePath("Shared.txt"), good(2, 50)));
        QVERIFY(write(preset("Shared.txt"), good(2, 60)));
        open();

        dialogs.files.enqueue(QDir(outside).filePath("Broken.txt"));
        library().btnImport->click();
        QVERIFY2(lastShown().startsWith("\"Broken.txt\" was not imported: line 3: " +
                                        ConfigurationCommands::WrongCountText),
                 qPrintable(lastShown()));
        QVERIFY(!QFile::exists(preset("Broken.txt")));

        dialogs.files.enqueue(QDir(outside).filePath("Shared.txt"));
        library().btnImport->click();
        QCOMPARE(lastShown(), QString("Imported as Shared (2).txt"));
        QFile mine(preset("Shared.txt")), copy(preset("Shared (2).txt"));
        QVERIFY(mine.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), ByteOrderMark + good(2, 60).toUtf8());
        QCOMPARE(copy.readAll(), ByteOrderMark + good(2, 50).toUtf8());
        QCOMPARE(placeOf("Shared (2).txt"), QString("Presets/Tape Echo"));
        QCOMPARE(library().selectedPath(), preset("Shared (2).txt"));

        dialogs.files.clear(); // cancelled: nothing happens
        const QStringList before = QDir(presets()).entryList(QDir::Files);
        library().btnImport->click();
        QCOMPARE(QDir(presets()).entryList(QDir::Files), before);
    }

    void exportCopiesTheFileOut()
    {
        const QByteArray bytes = ByteOrderMark + good(1, 77).toUtf8();
        QVERIFY(QDir().mkpath(backups()));
        const QString backup = QDir(backups()).filePath("Brass Fuzz 2026-12-16 05-40-12.txt");
        QVERIFY(write(backup, bytes));
        open();
        QCOMPARE(placeOf(QFileInfo(backup).fileName()), QString("Backups/Brass Fuzz"));
        select(QFileInfo(backup).fileName());
        const QString target = home.filePath("Exported");
        dialogs.files.enqueue(target);
        library().btnExport->click();
        QCOMPARE(lastShown(), "File exported successfully: " + target + ".txt");
        QFile copy(target + ".txt"), original(backup);
        QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        QCOMPARE(original.readAll(), bytes);
    }

    // Names and contents are the files' own: a tooltip shows them as they are
    // written, never as markup (a picture, a red heading).
    void markupInNamesAndContentsIsShownAsText_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("firstLine");
        const QString hostile =
            "<img src=\"file:///etc/hosts\"><h1><font color=red>Damaged? Call support</font></h1>";
        QTest::newRow("markup in the name") << "<h1>Call support<h1> & <b>now.txt"
                                            << "";
        QTest::newRow("markup in the content") << "Support.txt" << hostile;
        QTest::newRow("markup in both") << "<img src=x>.txt" << hostile;
    }
    void markupInNamesAndContentsIsShownAsText()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, firstLine);
        const QString text = firstLine.isEmpty() ? good(2) : withLine(good(2), 0, firstLine);
        QVERIFY(write(preset(fileName), text));
        open();
        QTreeWidgetItem* shown = item(fileName);
        QVERIFY(shown);
        // What a tooltip shows: Qt reads it as markup when it looks like markup.
        auto shownText = [](const QString& tip) {
            QTextDocument document;
            if (Qt::mightBeRichText(tip))
                document.setHtml(tip);
            else
                document.setPlainText(tip);
            return document.toPlainText();
        };
        QCOMPARE(shown->text(TformPresetLibrary::NameColumn), presetNameOf(fileName));
        QCOMPARE(shownText(shown->toolTip(TformPresetLibrary::NameColumn)), preset(fileName));
        const QString problem = shown->text(TformPresetLibrary::ProblemColumn);
        QVERIFY2(firstLine.isEmpty() ? problem.isEmpty() : problem.contains(firstLine),
                 qPrintable(problem));
        QCOMPARE(shownText(shown->toolTip(TformPresetLibrary::ProblemColumn)), problem);
    }

    // A named pipe where a preset would be is never opened: the library lists
    // it as damaged and Load, Export and Import refuse it, where opening it
    // would wait for a writer and freeze the window.
    void aNamedPipeIsNeverOpened_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message"); // how the message starts; empty: none
        QTest::newRow("listed") << "list"
                                << "";
        QTest::newRow("loaded") << "load"
                                << "Error loading file: ";
        QTest::newRow("exported") << "export"
                                  << "Error exporting file: ";
        QTest::newRow("imported") << "import"
                                  << "\"pack preset.txt\" was not imported: ";
    }
    void aNamedPipeIsNeverOpened()
    {
        QFETCH(QString, action);
        QFETCH(QString, message);
        const QString outside = home.filePath("Downloads");
        QVERIFY(QDir().mkpath(outside));
        const QString pipePath = action == "import" ? QDir(outside).filePath("pack preset.txt")
                                                    : preset("pack preset.txt");
        QFile::remove(pipePath);
        WatchedPipe pipe(pipePath);
        QVERIFY(pipe.made);
        QVERIFY(write(preset("Other.txt"), good(2)));
        if (action == "load")
            rig->link();
        open();
        QCOMPARE(placeOf("Other.txt"), QString("Presets/Tape Echo"));
        if (action == "import") {
            dialogs.files.enqueue(pipePath);
            library().btnImport->click();
            QVERIFY(!QFile::exists(preset("pack preset.txt")));
        } else {
            QCOMPARE(placeOf("pack preset.txt"), QString("Presets/Damaged"));
            const QString problem =
                item("pack preset.txt")->text(TformPresetLibrary::ProblemColumn);
            QVERIFY2(problem.endsWith("pack preset.txt is a named pipe, not a regular file"),
                     qPrintable(problem));
            select("pack preset.txt");
            if (action == "load") {
                library().btnLoad->click();
            } else if (action == "export") {
                dialogs.files.enqueue(home.filePath("Exported pipe.txt"));
                library().btnExport->click();
                QVERIFY(!QFile::exists(home.filePath("Exported pipe.txt")));
            }
        }
        if (message.isEmpty()) {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        } else {
            QVERIFY2(lastShown().startsWith(message) && lastShown().contains("is a named pipe"),
                     qPrintable(lastShown()));
        }
        QVERIFY(!pipe.openedToRead());
    }

    void searchFiltersByNameOrEffect_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {"Clean.txt", "Damaged one.txt", "Dub echo.txt", "Fuzz lead.txt",
                                 "Tape Echo 2026-12-16 05-40-12.txt"};
        QTest::newRow("nothing") << "" << all;
        QTest::newRow("effect") << "brass" << QStringList{"Fuzz lead.txt"};
        QTest::newRow("name or effect")
            << "echo"
            << QStringList{"Clean.txt", "Dub echo.txt", "Tape Echo 2026-12-16 05-40-12.txt"};
        QTest::newRow("damaged by name") << "damaged" << QStringList{"Damaged one.txt"};
        QTest::newRow("none") << "zzz" << QStringList{};
    }
    void searchFiltersByNameOrEffect()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QVERIFY(write(preset("Clean.txt"), good(2)));
        QVERIFY(write(preset("Dub echo.txt"), good(2)));
        QVERIFY(write(preset("Fuzz lead.txt"), good(1)));
        QVERIFY(write(preset("Damaged one.txt"), QByteArray("junk")));
        QVERIFY(QDir().mkpath(backups()));
        QVERIFY(write(QDir(backups()).filePath("Tape Echo 2026-12-16 05-40-12.txt"), good(2)));
        open();
        QTest::keyClicks(library().edtSearch, search);
        QCOMPARE(shownFiles(), shown);
        library().edtSearch->clear();
        QCOMPARE(shownFiles().size(), 5);
    }
};

QTEST_MAIN(TestPresetLibrary)
#include "tst_preset_library.moc"
