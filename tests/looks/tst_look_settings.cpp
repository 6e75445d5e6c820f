#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "library/effect_library.h"
#include "looks/tform_fx_info.h"
#include "shell/editor_context.h"
#include "shell/tform_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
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
    std::unique_ptr<EditorContext> context;
    std::unique_ptr<TformMain> form;

    QString product(const QString& file) const
    {
        return documents->filePath("Tavrix/Korvo/" + file);
    }
    void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A start of the editor on this documents folder.
    void start()
    {
        form.reset();
        context = std::make_unique<EditorContext>(backend, dialogs);
        context->settingsFiles = SettingsFiles(documents->path());
        form = std::make_unique<TformMain>(*context);
    }
    QByteArray look(int n)
    {
        return context->library.resources().read(QString("style_%1").arg(n)).value();
    }

private slots:
    void init()
    {
        documents = std::make_unique<QTemporaryDir>();
        qApp->setStyleSheet({});
    }
    void cleanup()
    {
        form.reset();
        context.reset();
    }

    void firstStart()
    {
        start();
        QCOMPARE(read(product("ShowMessageVersionAtStartup.txt")), QByteArray("YES"));
        QCOMPARE(read(product("Mode.txt")), QByteArray("PRESET"));
        QCOMPARE(read(documents->filePath("Tavrix/style.txt")), QByteArray("<missing>"));
        QVERIFY(form->menuShowUpdateMsg->isChecked());
        QVERIFY(form->menuModePreset->isChecked());
        QVERIFY(!context->state.bankMode);
        QCOMPARE(qApp->styleSheet().toUtf8(), look(0));
        QCOMPARE(form->menuLook->actions().size(), 7);
        QCOMPARE(form->menuLook->actions().last()->text(), QString("6"));
    }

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
        QCOMPARE(context->state.bankMode, bank);
        QCOMPARE(form->menuModeBank->isChecked(), bank);
        QCOMPARE(form->menuModePreset->isChecked(), presetChecked);
        if (bank)
            QVERIFY(form->rdbtnBank1->isChecked());
        QCOMPARE(read(product("Mode.txt")), content); // reading never rewrites it
    }

    void noticeSetting()
    {
        write(product("ShowMessageVersionAtStartup.txt"), "NO");
        start();
        QVERIFY(!context->state.showUpdateMessage);
        QVERIFY(!form->menuShowUpdateMsg->isChecked());
    }

    void chosenLookComesBackAtTheNextStart()
    {
        start();
        form->menuLook->actions().at(3)->trigger();
        QCOMPARE(qApp->styleSheet().toUtf8(), look(3));
        QCOMPARE(read(documents->filePath("Tavrix/style.txt")), QByteArray("3"));
        qApp->setStyleSheet({});
        start();
        QCOMPARE(qApp->styleSheet().toUtf8(), look(3));
    }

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

    void effectInformationPage()
    {
        const QUrl page = TformFXInfo::pageAddress(QUrl("https://host/download/korvo/fxinfo/"),
                                                   "Basic IR Loader");
        QCOMPARE(page.path(), QString("/download/korvo/fxinfo/Basic IR Loader-info.html"));
        QVERIFY(page.toEncoded().endsWith("/fxinfo/Basic%20IR%20Loader-info.html"));

        context = std::make_unique<EditorContext>(backend, dialogs);
        context->settingsFiles = SettingsFiles(documents->path());
        context->web = WebAddresses::forHost("host");
        form = std::make_unique<TformMain>(*context);
        TformFXInfo info(*context, nullptr);
        form->setEffectInformation(&info);
        form->browser->categoryClick(EffectLibrary::ImpulseResponseCategory);
        form->browser->effetto_cliccato(form->lstEffects->item(0));
        form->btnGetFXInfo->click();
        QVERIFY(info.isVisible());
        QCOMPARE(info.windowTitle(), form->lstEffects->item(0)->text());
        QCOMPARE(dialogs.opened.last(),
                 TformFXInfo::pageAddress(context->web.infoFolder, info.windowTitle()));
        // A new selection while it is open refreshes caption and page.
        form->browser->effetto_cliccato(form->lstEffects->item(1));
        QCOMPARE(info.windowTitle(), form->lstEffects->item(1)->text());
        QVERIFY(dialogs.opened.last().toString().contains(info.windowTitle()));
        form.reset();
    }
};

QTEST_MAIN(TestLookSettings)
#include "tst_look_settings.moc"
