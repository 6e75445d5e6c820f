/*
 * Starts the editor on a throwaway documents folder and checks how its settings files turn into
 * menu ticks, state and the application's style sheet, and back into files. A test writes the
 * files it wants first, because start() builds the rig that reads them, and then compares what the
 * rig shows with what is on disk. Calling start() twice on one folder plays two runs in a row. The
 * style sheet belongs to the application object and outlives a rig, so it is emptied before each
 * test.
 */
#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "library/effect_library.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// The settings kept between runs in the documents folder, and the looks.
class TestLookSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> documents;
    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    // Declared last so that it is destroyed first: the rig is built on the backend, the dialogs
    // and the folder above.
    std::unique_ptr<EditorRig> rig;

    QString product(const QString& file) const
    {
        return documents->filePath("Tavrix/Korvo/" + file);
    }
    // Makes the parent folders as needed. A failed QVERIFY leaves only this helper, so the calling
    // test is marked as failed but runs on.
    void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The "<missing>" marker keeps a file that was never written apart from one that is empty.
    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A start of the editor on this documents folder.
    void start()
    {
        // The old editor must be gone first; a bare assignment would build the new one while the
        // old one was still alive on the same backend.
        rig.reset();
        rig = std::make_unique<EditorRig>(backend, dialogs, Resources(),
                                          [this](EditorContext& context) {
                                              context.settingsFiles =
                                                  SettingsFiles(documents->path());
                                          });
    }
    QByteArray look(int n)
    {
        return rig->windows.library.resources().read(QString("style_%1").arg(n)).value();
    }

private slots:
    void init()
    {
        documents = std::make_unique<QTemporaryDir>();
        qApp->setStyleSheet({});
    }
    void cleanup() { rig.reset(); }

    // A file where a settings folder should be: the start-up says so and goes on.
    void foldersThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<QString>("message");
        QTest::newRow("maker folder") << "Tavrix"
                                      << "Error creating folder: ";
        QTest::newRow("product folder") << "Tavrix/Korvo"
                                        << "Error creating subfolder: ";
    }
    void foldersThatCannotBeMade()
    {
        QFETCH(QString, inTheWay);
        QFETCH(QString, message);
        // With "Tavrix/Korvo" in the way, write() first makes a real Tavrix folder, so only the
        // second level fails.
        write(documents->filePath(inTheWay), "a file");
        // The dialogs outlive a data row, so messages of the row before could otherwise satisfy
        // the check.
        dialogs = ScriptedDialogs();
        start();
        QVERIFY2(!dialogs.shown.filter(message).isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        QVERIFY(rig->main().isEnabled());
    }

    void firstStart()
    {
        start();
        QCOMPARE(read(product("ShowMessageVersionAtStartup.txt")), QByteArray("YES"));
        QCOMPARE(read(product("Mode.txt")), QByteArray("PRESET"));
        QCOMPARE(read(documents->filePath("Tavrix/style.txt")), QByteArray("<missing>"));
        QVERIFY(rig->find<QAction>("menuShowUpdateMsg")->isChecked());
        QVERIFY(rig->find<QAction>("menuModePreset")->isChecked());
        QVERIFY(!rig->context.state.bankMode);
        QCOMPARE(qApp->styleSheet().toUtf8(), look(0));
        QCOMPARE(rig->find<QMenu>("menuLook")->actions().size(), 7);
        QCOMPARE(rig->find<QMenu>("menuLook")->actions().last()->text(), QString("6"));
    }

    // Only the exact bytes BANK switch the mode: lower case or a trailing line end leaves bank
    // mode off and neither menu entry ticked. A byte order mark before PRESET does no harm.
    void modeFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("bank");
        QTest::addColumn<bool>("presetChecked");
        QTest::newRow("BANK") << QByteArray("BANK") << true << false;
        QTest::newRow("bank") << QByteArray("bank") << false << false;
        QTest::newRow("BANK with a line end") << QByteArray("BANK\r\n") << false << false;
        QTest::newRow("PRESET with a BOM") << QByteArray("\xEF\xBB\xBFPRESET") << false << true;
    }
    void modeFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, bank);
        QFETCH(bool, presetChecked);
        write(product("Mode.txt"), content);
        start();
        QCOMPARE(rig->context.state.bankMode, bank);
        QCOMPARE(rig->find<QAction>("menuModeBank")->isChecked(), bank);
        QCOMPARE(rig->find<QAction>("menuModePreset")->isChecked(), presetChecked);
        if (bank)
            QVERIFY(rig->find<QRadioButton>("rdbtnBank1")->isChecked());
        QCOMPARE(read(product("Mode.txt")), content); // reading never rewrites it
    }

    void noticeSetting()
    {
        write(product("ShowMessageVersionAtStartup.txt"), "NO");
        start();
        QVERIFY(!rig->context.state.showUpdateMessage);
        QVERIFY(!rig->find<QAction>("menuShowUpdateMsg")->isChecked());
    }

    void chosenLookComesBackAtTheNextStart()
    {
        start();
        rig->find<QMenu>("menuLook")->actions().at(3)->trigger();
        QCOMPARE(qApp->styleSheet().toUtf8(), look(3));
        QCOMPARE(read(documents->filePath("Tavrix/style.txt")), QByteArray("3"));
        // Emptied so that the second start has to apply look 3 from the file; the sheet left over
        // from the first would pass anyway.
        qApp->setStyleSheet({});
        start();
        QCOMPARE(qApp->styleSheet().toUtf8(), look(3));
    }

    // A number without a look applies nothing, so the sheet stays empty as init() left it, while
    // text that is no number falls back to look 0.
    void styleFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("applied"); // -1: none
        QTest::newRow("7, only reachable this way") << QByteArray("7") << 7;
        QTest::newRow("9, no such look") << QByteArray("9") << -1;
        QTest::newRow("no whole number") << QByteArray("two") << 0;
    }
    void styleFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, applied);
        write(documents->filePath("Tavrix/style.txt"), content);
        start();
        QCOMPARE(qApp->styleSheet().toUtf8(), applied < 0 ? QByteArray() : look(applied));
    }
};

QTEST_MAIN(TestLookSettings)
#include "tst_look_settings.moc"
