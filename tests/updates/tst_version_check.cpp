/*
 * Drives the editor's version check against a local HTTPS server and reads the outcome from the
 * menu, the notice window and the scripted dialogs. A test publishes an answer, calls start() to
 * build an editor with its web addresses, certificates and trust, and then awaitCheck() to wait
 * for a version or a message. Other tests press on to the launch of the updater, with the starting
 * of programs replaced by a function that only records it. The server and signers are shared by
 * all tests, while the rig, the dialogs and the settings files begin anew for each.
 */
#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "local_https_server.h"
#include "release_signer.h"
#include "scripted_dialogs.h"

#include "updates/self_update.h"
#include "updates/ui/tform_new_version_msg.h"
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

// The rig works on `backend` and `dialogs`, so it is declared after them and is destroyed first.
class TestVersionCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;
    // Only the maker's key is ever passed as trusted; the forger signs for the unknown key row.
    std::unique_ptr<ReleaseSigner> maker, forger;
    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;
    // Both pointers lead into the rig. cleanup() destroys it without clearing them, so they hold
    // only from the start() of the same test.
    TformMain* form = nullptr;
    TformNewVersionMsg* notice = nullptr;

    // With the leading slash that server->url() is given; publishFile() and sitePath() get it
    // without, through mid(1).
    static inline const QString ManifestPath =
        "/download/korvo/update/KORVO_Editor_Update.exe.manifest";

    // An editor that updates itself, or one a package manager installed.
    void start(const QUrl& versionFile, bool showNotice = true, bool updatesItself = true,
               const ReleaseTrust& trust = {})
    {
        // On a second start() in one test the new rig is built before the old one is destroyed,
        // and the two pointers below must then be set again.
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
        // Set after the rig is built, so it relies on no check having begun by then.
        rig->windows.versionCheck.setSslConfiguration(server->trusting());
        // With the default, empty trust the plain version file decides; with a key the signed
        // manifest does.
        rig->windows.versionCheck.setReleaseTrust(trust);
        // Before any check; without a version file it only says why it cannot update.
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(), versionFile.isEmpty());
    }
    // Ends at the first version or message. An answer that is not newer fills newAppVersion() too,
    // so those rows do not run into the limit. The 10 s leave room for the check that gives up
    // after 5 s. Messages from an earlier check must be cleared first, or this returns at once.
    void awaitCheck()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form->newAppVersion().isEmpty() || !dialogs.shown.isEmpty(),
                                 10000);
    }

private slots:
    void initTestCase()
    {
        // Moves the paths QStandardPaths gives to test folders. It has to come before the first
        // init(), which removes a settings folder.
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
        // Assigned in place, so answers queued and messages kept by the test before are gone.
        dialogs = ScriptedDialogs();
        // Every test starts as on a first run: no settings files yet.
        QDir(SettingsFiles().makerPath()).removeRecursively();
    }
    void cleanup()
    {
        rig.reset();
        // Several tests set another version, and it belongs to the whole application, so it is put
        // back here even when a test failed.
        QCoreApplication::setApplicationVersion("1.8.0");
    }

    // Number by number, as the updater compares (its table holds the order itself).
    void comparison_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("newer"); // -1: no version
        const auto row = [](const char* name, const QString& current, const QString& server,
                            int newer) { QTest::newRow(name) << current << server << newer; };
        row("1.9", "1.8", "1.9", 1);
        row("1.8", "1.8", "1.8", 0);
        row("1.10", "1.8", "1.10", 1);
        row("2.0", "1.8", "2.0", 1);
        row("1.7", "1.8", "1.7", 0);
        row("garbage", "1.8", "<html>", -1);
        row("empty", "1.8", "", -1);
        row("editor 1.10, server 2.0", "1.10", "2.0", 1);
        row("editor 1.10, server 1.9.9", "1.10", "1.9.9", 0);
        row("editor 0.1.0, server 0.1", "0.1.0", "0.1", 0);
        row("editor 1.8, server 1.8.0", "1.8", "1.8.0", 0);
        row("patch rollback", "1.8.5", "1.8.1", 0);
        row("patch release", "1.8.5", "1.8.6", 1);
    }
    // `newer` is 1 or 0 where both texts are versions, and -1 where no value may come back. The
    // fetched `server` is a text that hides the member of that name.
    void comparison()
    {
        QFETCH(QString, current);
        QFETCH(QString, server);
        QFETCH(int, newer);
        const auto result = VersionCheck::isNewer(current, server);
        QCOMPARE(result.has_value(), newer >= 0);
        if (result)
            QCOMPARE(int(*result), newer);
    }

    // The shown version drops a last part of 0: 1.8.0 reads as 1.8. Without a version a sentence
    // stands in its place.
    void ownVersion()
    {
        QCOMPARE(VersionCheck::currentVersion("1.8.0"), QString("1.8"));
        QCOMPARE(VersionCheck::currentVersion(""), QString("Version info not available"));
        // An empty address means there is no version file, so the timer that begins the check must
        // stay idle.
        start({});
        QCOMPARE(rig->find<QAction>("menuAppVersion")->text(), QString("Editor Version:  1.8"));
        QVERIFY(!rig->timer("TimerCheckWebVersion")->isActive()); // nothing to ask
    }

    // Each row gives the running version and the server's answer, then the menu text and whether
    // the notice opens. Switching the notice off hides the window only; the menu still names the
    // new version.
    void serverAnswers_data()
    {
        QTest::addColumn<QString>("running"); // the editor's whole version
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<bool>("showNotice");
        QTest::addColumn<QString>("menuText");
        QTest::addColumn<bool>("noticeShown");
        QTest::newRow("newer") << "1.8.0" << QByteArray("1.9") << true
                               << "New version available: 1.9" << true;
        QTest::newRow("newer, notice off")
            << "1.8.0" << QByteArray("1.9") << false << "New version available: 1.9" << false;
        QTest::newRow("same") << "1.8.0" << QByteArray("1.8") << true << "No update available"
                              << false;
        // The line end after the number must not spoil it.
        QTest::newRow("older") << "1.8.0" << QByteArray("1.7\n") << true << "No update available"
                               << false;
        // The whole version counts, number by number.
        QTest::newRow("patch rollback")
            << "1.8.5" << QByteArray("1.8.1") << true << "No update available" << false;
        QTest::newRow("patch release")
            << "1.8.5" << QByteArray("1.8.6") << true << "New version available: 1.8.6" << true;
        QTest::newRow("this build's own version")
            << "0.1.0" << QByteArray("0.1.0") << true << "No update available" << false;
        QTest::newRow("editor 1.10, server 2.0")
            << "1.10.0" << QByteArray("2.0") << true << "New version available: 2.0" << true;
        QTest::newRow("editor 1.10, server 1.9.9")
            << "1.10.0" << QByteArray("1.9.9") << true << "No update available" << false;
    }
    // Everything is compared with the whole running version, so 1.8.1 is no update for 1.8.5. Only
    // the notice shows the shortened form.
    void serverAnswers()
    {
        QFETCH(QString, running);
        QFETCH(QByteArray, published);
        QFETCH(bool, showNotice);
        QFETCH(QString, menuText);
        QFETCH(bool, noticeShown);
        QCoreApplication::setApplicationVersion(running);
        // Must come before start(), so that the check finds this row's answer.
        server->publish(published);
        start(server->url("/download/korvo/korvo-version.php"), showNotice);
        awaitCheck();
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(), menuText);
        // The update can be chosen exactly when a newer version was found.
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(),
                 menuText != "No update available");
        QCOMPARE(notice->isVisible(), noticeShown);
        if (noticeShown)
            QCOMPARE(notice->Label2->text(),
                     "Your version: " + VersionCheck::currentVersion(running) +
                         "     New version: " + published);
    }

    void failuresAreShownOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("404") << "/download/korvo/missing.php";
        // Nothing is expected to listen on this port, so the connection itself fails.
        QTest::newRow("no server") << "https://localhost:1/download/korvo/korvo-version.php";
        QTest::newRow("plain HTTP") << "http://localhost/download/korvo/korvo-version.php";
    }
    void failuresAreShownOnce()
    {
        QFETCH(QString, url);
        // Rows that begin with a slash go to the test server; the others are whole addresses and
        // are used as they stand.
        start(url.startsWith("/") ? server->url(url) : QUrl(url));
        awaitCheck();
        // Gives a second message time to arrive; without the wait the count of 1 would prove
        // little.
        QTest::qWait(200);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().startsWith("Error: "));
        // The entry ends at the colon: no number was found to follow it.
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(),
                 QString("New version available:"));
    }

    // The server's answer would be a good one, so nothing but the certificate can cause the error.
    void untrustedCertificateIsRefused()
    {
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"));
        // Replaces the trust start() has just set up, and must do so before the check runs.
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
        QTest::newRow("patch rollback") << "patch rollback"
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
    // Signs a manifest for the row, serves it, and expects either a menu text without any message
    // or exactly one error with no version taken over.
    void signedManifest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        // If this file were read, the menu would offer 9.9 and the row would fail.
        server->publish("9.9"); // the plain version file is not what counts
        const ReleaseSigner& signer = kind == "key" ? *forger : *maker;
        if (kind == "patch rollback")
            QCoreApplication::setApplicationVersion("1.8.5");
        // Under "patch rollback" the editor runs as 1.8.5 and is offered 1.8.1, which is newer
        // than 1.8 but not than what runs.
        const QString version = kind == "same" ? "1.8" : kind == "patch rollback" ? "1.8.1" : "1.9";
        // The signed bytes are a dummy and are not published: the check has to manage with the
        // manifest and its signature.
        const auto manifest = signer.sign("program", version,
                                          kind == "platform" ? "KORVO_Editor/Windows-x86_64"
                                                             : ReleaseSigner::target(),
                                          ReleaseSigner::inDays(kind == "expired" ? -2 : 30));
        server->publishFile(ManifestPath.mid(1), manifest.manifest);
        server->publishFile(ManifestPath.mid(1) + ".sig", manifest.signature);
        // Taken away explicitly, since the row before left a signature of this name on the server.
        if (kind == "unsigned")
            QFile::remove(server->sitePath(ManifestPath.mid(1) + ".sig"));
        start(server->url("/download/korvo/korvo-version.php"), true, true,
              {{maker->key}, ReleaseSigner::target()});
        awaitCheck();
        QTest::qWait(100); // a second message would come now
        if (outcome.startsWith("Error: ")) {
            QCOMPARE(dialogs.shown.size(), 1);
            // Only the beginning is compared, because what follows, such as the date of expiry,
            // changes from run to run.
            QVERIFY2(dialogs.shown.first().startsWith(outcome), qPrintable(dialogs.shown.first()));
            QVERIFY(form->newAppVersion().isEmpty());
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.shown.join(" | ")));
            QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(), outcome);
        }
        QCOMPARE(rig->find<QAction>("menuUpdateNow")->isEnabled(), kind == "newer");
    }

    // A server that sends its headers ("200 OK") and then too slowly the rest:
    // the message says what happened, not the status line's "OK".
    void aServerThatStopsAfterItsHeaders()
    {
        server->publish(QByteArray(200, '1')); // a byte every 50 ms: 10 s
        server->trickle("download/korvo/korvo-version.php");
        start(server->url("/download/korvo/korvo-version.php"));
        awaitCheck();
        // Switched off before the checks: a failing one leaves the function, and the shared server
        // would stay slow for the tests after it.
        server->trickle("download/korvo/korvo-version.php", false);
        QCOMPARE(dialogs.shown,
                 QStringList{"Error: the server did not finish its answer within 5 s"});
        QVERIFY(form->newAppVersion().isEmpty());
    }

    // What the server sends is read and shown only in small amounts.
    void longAnswers()
    {
        // 1000 digits would make a valid number, so it is the length of over 256 bytes that is
        // refused.
        server->publish(QByteArray(1000, '7'));
        start(server->url("/download/korvo/korvo-version.php"));
        awaitCheck();
        QCOMPARE(dialogs.shown, QStringList{"Error: the server's answer is longer than 256 bytes"});

        // Without this, the message of the first half would end awaitCheck() at once.
        dialogs = ScriptedDialogs();
        // 119 bytes in all, so the length limit lets it through and it fails as a version instead.
        server->publish("<p>" + QByteArray(100, 'x') + "</p>\nsecond line");
        start(server->url("/download/korvo/korvo-version.php"));
        awaitCheck();
        // The quoted text stops after 40 characters, the 3 of the tag and 37 of the 100 x's, and
        // the second line does not appear.
        QCOMPARE(dialogs.shown,
                 QStringList{"Error: \"<p>" + QString(37, 'x') + "...\" is not a version number"});
    }

    // Follows the launch through a disabled entry, a refusal and a consent. The program and its
    // arguments are only recorded, and a failure is reported so that its text can be read.
    void startingTheUpdate()
    {
        QCoreApplication::setApplicationVersion("1.8.5");
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"), false);
        QString program;
        QStringList arguments;
        bool ended = false;
        notice->startProgram = [&](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            // A text is the reason why the start failed; an empty one would mean that it worked,
            // as with startDetachedProgram().
            return QStringLiteral("The updater is missing.");
        };
        notice->terminate = [&] { ended = true; };
        rig->trigger("menuUpdateNow"); // disabled: no check has found a release yet
        QVERIFY(program.isEmpty() && !ended);
        awaitCheck();
        QVERIFY(rig->find<QAction>("menuUpdateNow")->isEnabled());

        // The user says no to the question, so neither a start nor an end may follow.
        dialogs.answers.enqueue(false);
        rig->trigger("menuUpdateNow");
        QVERIFY(program.isEmpty());
        QVERIFY(!ended);

        dialogs.answers.enqueue(true);
        // The notice was switched off in start(), yet its button leads to the same launch as the
        // menu entry.
        notice->btnLaunchUpdate->click();
        QVERIFY(program.endsWith("KORVO_Win_Updater") || program.endsWith("KORVO_Win_Updater.exe"));
        // Staged in the user's own folder, and told the editor's whole version,
        // so that it refuses a patch release below it too.
        QCOMPARE(arguments.size(), 3);
        QCOMPARE(QFileInfo(arguments[0]).absolutePath(), updateStagingFolder());
        QCOMPARE(arguments[1], QCoreApplication::applicationFilePath());
        QCOMPARE(arguments[2], QString("1.8.5"));
        // The failure says why, and no advice that does not fit.
        QCOMPARE(dialogs.shown.last(),
                 QString("Failed to launch updater. The updater is missing."));
        // The editor ends even though the updater could not be started.
        QVERIFY(ended);
    }

    // Why the updater did not start, in the words the user reads after
    // "Failed to launch updater.".
    void startingAProgramSaysWhyItDidNot_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: it started
        QTest::newRow("missing") << "missing"
                                 << "is missing: reinstall the editor.";
        QTest::newRow("a folder") << "folder"
                                  << "is not a program file.";
        QTest::newRow("not executable") << "plain"
                                        << "it is not executable.";
        QTest::newRow("a program") << "program"
                                   << "";
    }
    // Puts something, or nothing, at the updater's path and starts it for real. The script makes
    // the file named by its first argument, so `ran` exists only if it truly ran.
    void startingAProgramSaysWhyItDidNot()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString updater = dir.filePath("KORVO_Win_Updater");
        const QString ran = dir.filePath("ran");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(updater));
        } else if (kind != "missing") {
            QFile file(updater);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\ntouch \"$1\"\n");
            // Closed before the start, so that the script is fully written and no longer open for
            // writing when it is run.
            file.close();
            if (kind == "program")
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        // Empty on success, otherwise the sentence for the user, which has to name the path as
        // well.
        const QString why = startDetachedProgram(updater, {ran});
        QVERIFY2(reason.isEmpty() ? why.isEmpty() : why.endsWith(reason), qPrintable(why));
        if (!reason.isEmpty())
            QVERIFY2(why.contains(updater), qPrintable(why));
        // The script runs on its own after the call has returned, so its file may come a little
        // later.
        QTRY_COMPARE(QFile::exists(ran), reason.isEmpty());
    }

    // An editor installed by a package manager says where the new version
    // comes from, and starts nothing.
    void aPackagedEditorDoesNotUpdateItself()
    {
        server->publish("1.9");
        start(server->url("/download/korvo/korvo-version.php"), true, false);
        bool started = false;
        // Should stay unused: a call would set the flag and fail the test without starting
        // anything.
        notice->startProgram = [&](const QString&, const QStringList&) {
            started = true;
            return QString();
        };
        notice->terminate = [] {};
        awaitCheck();
        QCOMPARE(rig->find<QAction>("menuNewAppVersion")->text(),
                 QString("New version available: 1.9"));
        QVERIFY(!rig->find<QAction>("menuUpdateNow")->isEnabled());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->lblPackageManaged->isVisible());
        QVERIFY(!notice->btnLaunchUpdate->isVisible());
        // Even with a yes waiting and the hidden button's handler called directly, nothing may
        // start.
        dialogs.answers.enqueue(true);
        notice->btnLaunchUpdateClick();
        QVERIFY(!started);
        QVERIFY(!mayUpdateItself("/usr/bin/KORVO_Editor")); // as root too: never elevated
    }

    // The menu entry and the box on the notice write the same setting, in opposite senses: a
    // checked entry means YES, a checked box NO. Where the file has been removed, neither a YES
    // nor a NO brings it back through the menu.
    void noticeSettingIsWrittenOnlyWhereItsFileExists()
    {
        start({});
        const QString file =
            QDir(rig->context.settingsFiles.productPath()).filePath(SettingsFiles::NoticeFile);
        QFile::remove(file);
        rig->trigger("menuShowUpdateMsg");
        QVERIFY(!QFile::exists(file));
        rig->context.settingsFiles.write(file, "YES");
        // Sets a known state first, whatever the earlier trigger left, so that the next one surely
        // unchecks it.
        rig->find<QAction>("menuShowUpdateMsg")->setChecked(true);
        rig->trigger("menuShowUpdateMsg"); // now unchecked
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("NO"));
        rig->trigger("menuShowUpdateMsg");
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("YES"));
        notice->CheckBox1->setChecked(true);
        QCOMPARE(rig->context.settingsFiles.read(file).value(), QString("NO"));
        QVERIFY(rig->context.state.showUpdateMessage); // this run is not changed

        // The pages opened from here on are built from the host that start() gave to forHost().
        rig->trigger("menuSupport");
        QCOMPARE(dialogs.opened.last(), QUrl("https://localhost/contact-us/"));
        notice->btnSeeWhatsNew->click();
        QCOMPARE(dialogs.opened.last(),
                 QUrl("https://localhost/download/korvo/update/whatsnew.html"));
    }

    // A build that names no server says so at the Info entries that need one.
    void aBuildWithoutServerSaysWhy()
    {
        // Built without start(), so no addresses are filled in. Only `notice` is set here; `form`
        // must not be used in this test.
        rig = std::make_unique<EditorRig>(backend, dialogs);
        notice = &rig->windows.formNewVersionMsg;
        bool started = false;
        notice->startProgram = [&](const QString&, const QStringList&) {
            started = true;
            return QString();
        };
        rig->trigger("menuSupport");
        QCOMPARE(dialogs.shown.last(), TformMain::NoServerForSupportText);
        rig->trigger("menuUpdateNow");
        QCOMPARE(dialogs.shown.last(), TformMain::NoServerForUpdatesText);
        // The explanation takes the place of the action: no page is opened and no program started.
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(!started);
    }
};

// The editor's windows are widgets, so a full QApplication is needed.
QTEST_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
