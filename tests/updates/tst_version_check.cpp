#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "local_https_server.h"
#include "release_signer.h"
#include "scripted_dialogs.h"

#include "updates/self_update.h"
#include "updates/tform_new_version_msg.h"
#include "updates/version_check.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestVersionCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;
    std::unique_ptr<ReleaseSigner> maker, forger;
    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;
    TformMain* form = nullptr;
    TformNewVersionMsg* notice = nullptr;

    static inline const QString ManifestPath =
        "/download/korvo/update/KORVO_Editor_Update.exe.manifest";

    // An editor that updates itself, or one a package manager installed.
    void start(const QUrl& versionFile, bool showNotice = true, bool updatesItself = true,
               const ReleaseTrust& trust = {})
    {
        rig =
            std::make_unique<EditorRig>(backend, dialogs, Resources(), [&](EditorContext& context) {
                context.web = WebAddresses::forHost("localhost");
                context.web.versionFile = versionFile;
                context.web.releaseManifest = server->url(ManifestPath);
                context.state.showUpdateMessage = showNotice;
            });
        form = &rig->main();
        notice = &rig->windows.formNewVersionMsg;
        notice->updatesItself = updatesItself;
        rig->windows.versionCheck.setSslConfiguration(server->trusting());
        rig->windows.versionCheck.setReleaseTrust(trust);
        // Before any check; without a version file it only says why it cannot update.
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(), versionFile.isEmpty());
    }
    void awaitCheck()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->newAppVersion().isEmpty() || !dialogs.shown.isEmpty(),
                                 10000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationVersion("1.8.0");
        server = std::make_unique<LocalHttpsServer>();
        QVERIFY(server->port > 0);
        maker = std::make_unique<ReleaseSigner>();
        forger = std::make_unique<ReleaseSigner>();
    }
    void cleanupTestCase() { server.reset(); }
    void init()
    {
        dialogs = ScriptedDialogs();
        // Every test starts as on a first run: no settings files yet.
        QDir(SettingsFiles().makerPath()).removeRecursively();
    }
    void cleanup() { rig.reset(); }

    void comparison_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("newer"); // -1: no version
        QTest::newRow("1.9") << "1.9" << 1;
        QTest::newRow("1.8") << "1.8" << 0;
        QTest::newRow("1.10") << "1.10" << 1;
        QTest::newRow("2.0") << "2.0" << 1;
        QTest::newRow("1.7") << "1.7" << 0;
        QTest::newRow("garbage") << "<html>" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void comparison()
    {
        QFETCH(QString, server);
        QFETCH(int, newer);
        const auto result = VersionCheck::isNewer("1.8", server);
        QCOMPARE(result.has_value(), newer >= 0);
        if (result)
            QCOMPARE(int(*result), newer);
    }

    void ownVersion()
    {
        QCOMPARE(VersionCheck::currentVersion("1.8.0"), QString("1.8"));
        QCOMPARE(VersionCheck::currentVersion(""), QString("Version info not available"));
        start({});
        QCOMPARE(rig->find<QAction>("menuAppVersion")->text(), QString("Editor Version:  1.8"));
        QVERIFY(!rig->timer("TimerCheckWebVersion")->isActive()); // nothing to ask
    }

    void serverAnswers_data()
    {
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<bool>("showNotice");
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<bool>("noticeShown");
        QTest::newRow("newer") << QByteArray("1.9") << true << "New version available: 1.9" << true;
        QTest::newRow("newer, notice off")
            << QByteArray("1.9") << false << "New version available: 1.9" << false;
        QTest::newRow("same") << QByteArray("1.8") << true << "No update available" << false;
        QTest::newRow("older") << QByteArray("1.7\n") << true << "No update available" << false;
    }
    void serverAnswers()
    {
        QFETCH(QByteArray, published);
        QFETCH(bool, showNotice);
        QFETCH(QString, menuText);
        QFETCH(bool, noticeShown);
        server->publish(published);
        start(server->url("/download/korvo/korvo-version.php"), showNotice);
        awaitCheck();
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(), menuText);
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(),
                 menuText != "No update available");
        QCOMPARE(notice->isVisible(), noticeShown);
        if (noticeShown)
            QCOMPARE(notice->Label2->text(), QString("Your version: 1.8     New version: 1.9"));
    }

    void failuresAreShownOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("404") << "/download/korvo/missing.php";
        QTest::newRow("no server") << "https://localhost:1/download/korvo/korvo-version.php";
        QTest::newRow("plain HTTP") << "http://localhost/download/korvo/korvo-version.php";
    }
    void failuresAreShownOnce()
    {
        QFETCH(QString, url);
        start(url.startsWith("/") ? server->url(url) : QUrl(url));
        awaitCheck();
        QTest::qWait(200);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().startsWith("Error: "));
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(),
                 QString("New version available:"));
    }

    void untrustedCertificateIsRefused()
    {
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"));
        rig->windows.versionCheck.setSslConfiguration(QSslConfiguration::defaultConfiguration());
        awaitCheck();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(form->newAppVersion().isEmpty());
    }

    // The signed manifest, where the build carries release keys: its version
    // counts, and a server cannot replay an old one to hide newer releases.
    void signedManifest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome"); // the menu text, or the start of the error
        QTest::newRow("newer") << "newer"
                               << "New version available: 1.9";
        QTest::newRow("same") << "same"
                              << "No update available";
        QTest::newRow("expired: a frozen server") << "expired"
                                                  << "Error: the release information expired on";
        QTest::newRow("another platform") << "platform"
                                          << "Error: the release is for KORVO_Editor/Windows";
        QTest::newRow("unknown key") << "key"
                                     << "Error: the release is not signed by the maker";
        QTest::newRow("no signature") << "unsigned"
                                      << "Error: ";
    }
    void signedManifest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        server->publish("9.9"); // the plain version file is not what counts
        const ReleaseSigner& signer = kind == "key" ? *forger : *maker;
        const auto manifest = signer.sign("program", kind == "same" ? "1.8" : "1.9",
                                          kind == "platform" ? "KORVO_Editor/Windows-x86_64"
                                                             : ReleaseSigner::target(),
                                          ReleaseSigner::inDays(kind == "expired" ? -2 : 30));
        server->publishFile(ManifestPath.mid(1), manifest.manifest);
        server->publishFile(ManifestPath.mid(1) + ".sig", manifest.signature);
        if (kind == "unsigned")
            QFile::remove(server->sitePath(ManifestPath.mid(1) + ".sig"));
        start(server->url("/download/korvo/korvo-version.php"), true, true,
              {{maker->key}, ReleaseSigner::target()});
        awaitCheck();
        QTest::qWait(100); // a second message would come now
        if (outcome.startsWith("Error: ")) {
            QCOMPARE(dialogs.shown.size(), 1);
            QVERIFY2(dialogs.shown.first().startsWith(outcome), qPrintable(dialogs.shown.first()));
            QVERIFY(form->newAppVersion().isEmpty());
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
            QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(), outcome);
        }
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(), kind == "newer");
    }

    // What the server sends is read and shown only in small amounts.
    void longAnswers()
    {
        server->publish(QByteArray(1000, '7'));
        start(server->url("/download/korvo/korvo-version.php"));
        awaitCheck();
        QCOMPARE(dialogs.shown, QStringList{"Error: the server's answer is longer than 256 bytes"});

        dialogs = ScriptedDialogs();
        server->publish("<p>" + QByteArray(100, 'x') + "</p>\nsecond line");
        start(server->url("/download/korvo/korvo-version.php"));
        awaitCheck();
        QCOMPARE(dialogs.shown,
                 QStringList{"Error: \"<p>" + QString(37, 'x') + "...\" is not a version number"});
    }

    void startingTheUpdate()
    {
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"), false);
        QString program;
        QStringList arguments;
        bool ended = false;
        notice->startProgram = [&](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            return false;
        };
        notice->terminate = [&] { ended = true; };
        rig->trigger("menuUpdateNow"); // disabled: no check has found a release yet
        QVERIFY(program.isEmpty() && !ended);
        awaitCheck();
        QVERIFY(rig->find<QAction>("menuUpdateNow")->isEnabled());

        dialogs.answers.enqueue(false);
        rig->trigger("menuUpdateNow");
        QVERIFY(program.isEmpty());
        QVERIFY(!ended);

        dialogs.answers.enqueue(true);
        notice->btnLaunchUpdate->click();
        QVERIFY(program.endsWith("KORVO_Win_Updater") || program.endsWith("KORVO_Win_Updater.exe"));
        // Staged in the user's own folder, and told the editor's version.
        QCOMPARE(arguments.size(), 3);
        QCOMPARE(QFileInfo(arguments[0]).absolutePath(), updateStagingFolder());
        QCOMPARE(arguments[1], QCoreApplication::applicationFilePath());
        QCOMPARE(arguments[2], QString("1.8"));
        QCOMPARE(dialogs.shown.last(), TformNewVersionMsg::LaunchFailedText);
        QVERIFY(ended);
    }

    // An editor installed by a package manager says where the new version
    // comes from, and starts nothing.
    void aPackagedEditorDoesNotUpdateItself()
    {
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"), true, false);
        bool started = false;
        notice->startProgram = [&](const QString&, const QStringList&) { return started = true; };
        notice->terminate = [] {};
        awaitCheck();
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(),
                 QString("New version available: 1.9"));
        QVERIFY(!rig->find<QAction>("menuUpdateNow")->isEnabled());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->lblPackageManaged->isVisible());
        QVERIFY(!notice->btnLaunchUpdate->isVisible());
        dialogs.answers.enqueue(true);
        notice->btnLaunchUpdateClick();
        QVERIFY(!started);
        QVERIFY(!mayUpdateItself("/usr/bin/KORVO_Editor")); // as root too: never elevated
    }

    void noticeSettingIsWrittenOnlyWhereItsFileExists()
    {
        start({});
        const QString file =
            QDir(rig->context.settingsFiles.productPath()).filePath(SettingsFiles::NoticeFile);
        QFile::remove(file);
        rig->trigger("menuShowUpdateMsg");
        QVERIFY(!QFile::exists(file));
        rig->context.settingsFiles.write(file, "YES");
        rig->find<QAction>("menuShowUpdateMsg")->setChecked(true);
        rig->trigger("menuShowUpdateMsg"); // now unchecked
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("NO"));
        rig->trigger("menuShowUpdateMsg");
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("YES"));
        notice->CheckBox1->setChecked(true);
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("NO"));
        QVERIFY(rig->context.state.showUpdateMessage); // this run is not changed

        rig->trigger("menuSupport");
        QCOMPARE(dialogs.opened.last(), QUrl("https://localhost/contact-us/"));
        notice->btnSeeWhatsNew->click();
        QCOMPARE(dialogs.opened.last(),
                 QUrl("https://localhost/download/korvo/update/whatsnew.html"));
    }

    // A build that names no server says so at the Info entries that need one.
    void aBuildWithoutServerSaysWhy()
    {
        rig = std::make_unique<EditorRig>(backend, dialogs);
        notice = &rig->windows.formNewVersionMsg;
        bool started = false;
        notice->startProgram = [&](const QString&, const QStringList&) { return started = true; };
        rig->trigger("menuSupport");
        QCOMPARE(dialogs.shown.last(), TformMain::NoServerForSupportText);
        rig->trigger("menuUpdateNow");
        QCOMPARE(dialogs.shown.last(), TformMain::NoServerForUpdatesText);
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(!started);
    }
};

QTEST_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
