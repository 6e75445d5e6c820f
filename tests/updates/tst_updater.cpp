/*
 * Runs whole updates against a local HTTPS server and checks what is left on the disk, along with
 * tables for version order and key lists. A test publishes a release with its manifest and
 * signature, spoils one thing on the server, in the settings or in the file system, and calls
 * runUpdate(), which gathers the result, the messages and the started programs into an Outcome.
 * Refusals are judged by verifyNothingReplaced(). The server and the two signers live for the
 * whole run, while init() empties the work folder and puts an old editor there before each test or
 * data row.
 */
#include "local_https_server.h"
#include "release_signer.h"
#include "small_disk.h"
#include "watched_pipe.h"

#include "installer.h"
#include "release_check.h"
#include "staging.h"
#include "update_run.h"
#include "version_order.h"

#include <QTest>

#include <sys/stat.h>

namespace {

// Takes the user's place: a message is kept in `shown` and then passed to onMessage, which runs
// inside the updater's own call. A test can thus change files at that very step of the update.
class RecordingUi : public UpdaterUi
{
public:
    void message(const QString& text) override
    {
        shown << text;
        if (onMessage)
            onMessage(text);
    }
    bool cancelled() const override { return cancel; }
    QStringList shown;
    std::function<void(const QString&)> onMessage;
    // Read through cancelled() when the updater asks, so setting it before the run cancels from
    // the start.
    bool cancel = false;
};

// Without a leading slash, as publishFile() and sitePath() are given it; runUpdate() adds the
// slash for the URL. The manifest and the signature have the same name with a suffix.
const QString ReleasePath = "download/korvo/update/KORVO_Editor_Update.exe";

// A file that cannot be opened reads as empty, so an empty result does not prove that a file is
// absent; the tests ask QFile::exists() for that.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is cut to nothing and keeps its mode. The content is flushed when `file` goes
// out of scope, so it is on disk once this returns.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that stat() cannot reach gives mode 0 and matches no expected mode.
    // stat() follows links: the mode is the target's.
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky, so an
    // unwanted special bit fails a comparison too.
    return info.st_mode & 07777;
}

} // namespace

// The updater against a local HTTPS server: only a release signed with one of
// the maker's keys, for this program and platform, not expired, complete and
// newer than anything installed before, replaces the editor, and only with
// the bytes that were checked.
class TestUpdater : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;
    // runUpdate() trusts the maker's key alone; what the forger signs counts as unsigned unless a
    // test adds its key.
    std::unique_ptr<ReleaseSigner> maker, forger;
    QTemporaryDir work;
    const QByteArray release = QByteArray("new editor ") + QByteArray(5000, 'n');

    QString stage() const { return work.filePath("cache/update"); }
    QString staged() const { return stage() + "/KORVO_Editor_Update"; }
    QString program() const { return work.filePath("bin/KORVO_Editor"); }
    QString record() const { return work.filePath("config/highest-installed-version"); }

    // The file is given apart from the manifest, so a test may serve bytes other than those that
    // were signed.
    void publish(const QByteArray& file, const ReleaseSigner::Signed& manifest)
    {
        server->publishFile(ReleasePath, file);
        server->publishFile(ReleasePath + ".manifest", manifest.manifest);
        server->publishFile(ReleasePath + ".manifest.sig", manifest.signature);
    }
    void publish(const QString& version) { publish(release, maker->sign(release, version)); }

    struct Outcome
    {
        bool installed;
        QStringList shown;
        QStringList started;
    };
    // Fills in settings under which a 1.9 signed by the maker installs, then lets `adjust` change
    // them. No real program is started: the paths handed to settings.start are only listed.
    Outcome runUpdate(RecordingUi& ui, const std::function<void(UpdateRun::Settings&)>& adjust = {})
    {
        QStringList started;
        UpdateRun::Settings settings;
        settings.release = server->url("/" + ReleasePath);
        settings.trust = {{maker->key}, ReleaseSigner::target()};
        settings.installedVersion = "1.8";
        settings.versionRecord = record();
        settings.downloadTarget = staged();
        settings.programFile = program();
        settings.ssl = server->trusting();
        settings.start = [&](const QString& path) {
            started << path;
            // True tells the updater that the start worked; failedStartPutsTheOldEditorBack()
            // returns false here.
            return true;
        };
        // Comes after the defaults, so that a test's values win, and before UpdateRun is given the
        // settings.
        if (adjust)
            adjust(settings);
        UpdateRun run(ui, settings);
        const bool installed = run.run();
        return {installed, ui.shown, started};
    }
    Outcome runUpdate(const std::function<void(UpdateRun::Settings&)>& adjust = {})
    {
        RecordingUi ui;
        return runUpdate(ui, adjust);
    }
    // Expects the reason in the last message, no start, and the content init() wrote. A check that
    // fails in here leaves only this helper: the test is marked as failed, but its next lines
    // still run.
    void verifyNothingReplaced(const Outcome& outcome, const QString& reason)
    {
        QVERIFY(!outcome.installed);
        QVERIFY(outcome.started.isEmpty());
        QVERIFY2(!outcome.shown.isEmpty() && outcome.shown.last().contains(reason),
                 qPrintable(outcome.shown.join(" | ")));
        QCOMPARE(readFile(program()), QByteArray("old editor"));
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<LocalHttpsServer>();
        maker = std::make_unique<ReleaseSigner>();
        forger = std::make_unique<ReleaseSigner>();
    }
    void cleanupTestCase() { server.reset(); }
    void init()
    {
        // Removes the work folder itself with the staging folder, backup and version record of the
        // test before; mkpath() then makes it again together with bin.
        QDir(work.path()).removeRecursively();
        QDir().mkpath(work.filePath("bin"));
        writeFile(program(), "old editor");
        // The server outlives the tests, so slow sending and the cut mark would otherwise carry
        // over into the next row.
        server->trickle(ReleasePath, false);
        QFile::remove(server->sitePath(ReleasePath + ".cut"));
    }

    // The one order of versions, the editor's and the updater's: number by
    // number, a missing part counting as 0.
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // of a against b; 2: not versions
        const auto row = [](const char* name, const QString& a, const QString& b, int order) {
            QTest::newRow(name) << a << b << order;
        };
        row("1.9 > 1.8", "1.9", "1.8", 1);
        row("1.10 > 1.9", "1.10", "1.9", 1);
        row("2.0 > 1.10", "2.0", "1.10", 1);
        row("1.8 = 1.8", "1.8", "1.8", 0);
        row("1.7 < 1.8", "1.7", "1.8", -1);
        row("1.10 < 2.0", "1.10", "2.0", -1);
        row("1.9.9 < 1.10", "1.9.9", "1.10", -1);
        row("1.8 = 1.8.0", "1.8", "1.8.0", 0);
        row("1.8.5 > 1.8.1", "1.8.5", "1.8.1", 1);
        row("1.8.1 < 1.8.5", "1.8.1", "1.8.5", -1);
        row("1.8.0.1 > 1.8", "1.8.0.1", "1.8", 1);
        row("0.1 = 0.1.0", "0.1", "0.1.0", 0);
        row("leading zeros", "1.08", "1.8", 0);
        // As text, the 9 would win over the 1; the expected 1 comes only from comparing the
        // numbers at their full size.
        row("numbers past 64 bits", "1.100000000000000000000", "1.99999999999999999999", 1);
        row("blanks and a line end", " 1.9\n", "1.8", 1);
        row("empty", "", "1.8", 2);
        row("two points", "1..8", "1.8", 2);
        row("a point first", ".8", "1.8", 2);
        row("a point last", "1.8.", "1.8", 2);
        row("letters", "1.8a", "1.8", 2);
        row("a sign", "-1.8", "1.8", 2);
        row("markup", "1.8", "<html>", 2);
    }
    // Checks each pair both ways round: where a against b gives 1, b against a must give -1. Text
    // that is no version must yield no value, and isNewerVersion() must then say false.
    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto compared = compareVersions(a, b);
        QCOMPARE(compared.has_value(), order != 2);
        if (compared) {
            QCOMPARE(*compared, order);
            QCOMPARE(*compareVersions(b, a), -order);
        }
        QCOMPARE(isNewerVersion(a, b), order == 1);
    }

    // The whole good path: one message, one start, the new bytes in place with mode 0755, the old
    // editor kept as a backup, the staged file gone and the version noted.
    void genuineReleaseInstallsAndStarts()
    {
        publish("1.9");
        const Outcome outcome = runUpdate();
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        QCOMPARE(outcome.shown, QStringList{"Update downloaded! Click OK to install."});
        QCOMPARE(outcome.started, QStringList{program()});
        QCOMPARE(readFile(program()), release);
        QCOMPARE(modeOf(program()), mode_t(0755));
        QCOMPARE(readFile(backupPath(program())), QByteArray("old editor"));
        QCOMPARE(modeOf(stage()), mode_t(0700)); // made for the user alone
        QVERIFY(!QFile::exists(staged()));
        QCOMPARE(UpdateRun::highestInstalled(record()), QString("1.9"));
    }

    // The maker's second key signs while the first is still trusted, and an
    // editor that trusts both installs its releases.
    void aSecondKeyIsAccepted()
    {
        // The signer that is unknown in refusedReleases() is here the second of two trusted keys.
        publish(release, forger->sign(release, "1.9"));
        const Outcome outcome = runUpdate([&](UpdateRun::Settings& s) {
            s.trust.keys = {maker->key, forger->key};
        });
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        QCOMPARE(readFile(program()), release);
    }

    // `tamper` picks what refusedReleases() spoils, and `reason` is a part of the last message
    // that row must end with. It ties each row to its own check, so a refusal for some other cause
    // fails.
    void refusedReleases_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered file") << "file"
                                       << "SHA-256";
        QTest::newRow("tampered manifest") << "manifest"
                                           << "not signed by the maker";
        QTest::newRow("unknown key") << "key"
                                     << "not signed by the maker";
        QTest::newRow("larger than signed") << "oversize"
                                            << "larger than the release";
        QTest::newRow("downgrade") << "downgrade"
                                   << "not newer";
        QTest::newRow("patch rollback") << "patch rollback"
                                        << "release 1.8.1 is not newer than the installed 1.8.5";
        QTest::newRow("missing file") << "404"
                                      << "404";
        QTest::newRow("shorter than signed") << "truncated"
                                             << "bytes, the release";
        QTest::newRow("signature cut short") << "short signature"
                                             << "not signed by the maker";
        QTest::newRow("server not trusted") << "untrusted"
                                            << "SSL handshake failed";
        QTest::newRow("expired manifest") << "expired"
                                          << "expired on";
        QTest::newRow("another platform") << "platform"
                                          << "is for KORVO_Editor/Windows-x86_64";
        QTest::newRow("another program") << "program"
                                         << "is for KORVO_Win_Updater/Test-x86_64";
        QTest::newRow("a server that trickles") << "trickle"
                                                << "within 1 s";
        QTest::newRow("a transfer cut short") << "cut"
                                              << "closed";
        QTest::newRow("cancelled") << "cancel"
                                   << "cancelled";
    }
    // Each row starts from a release that would install and spoils one thing. Key, platform,
    // program, expiry and the two version rows differ before signing, the file and server rows
    // after publishing, and the untrusted and cancelled rows in the run itself.
    void refusedReleases()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, reason);
        // The downgrade row offers 1.8 to an installed 1.8: an equal version is refused like an
        // older one.
        const QString version = tamper == "downgrade"        ? "1.8"
                                : tamper == "patch rollback" ? "1.8.1"
                                                             : "1.9";
        const ReleaseSigner& signer = tamper == "key" ? *forger : *maker;
        const QString target = tamper == "platform"  ? "KORVO_Editor/Windows-x86_64"
                               : tamper == "program" ? "KORVO_Win_Updater/Test-x86_64"
                                                     : ReleaseSigner::target();
        // -1 signs a manifest that ran out yesterday; its signature is still genuine, so only the
        // date can refuse it.
        const QDateTime expires = ReleaseSigner::inDays(tamper == "expired" ? -1 : 30);
        const ReleaseSigner::Signed manifest = signer.sign(release, version, target, expires);
        // Published whole before the branches below, which also replaces what an earlier row left
        // on the server.
        publish(release, manifest);
        if (tamper == "file") {
            QByteArray changed = release;
            // Byte 100 lies in the run of 'n', so this is a real change, and the size stays 5011:
            // only the hash can tell.
            changed[100] = 'X';
            server->publishFile(ReleasePath, changed);
        } else if (tamper == "manifest") {
            // Raises the version but leaves the signature as it was. 9.9 would pass the version
            // check, so the signature has to stop it.
            server->publishFile(
                ReleasePath + ".manifest",
                QByteArray(manifest.manifest).replace("version=1.9", "version=9.9"));
        } else if (tamper == "oversize") {
            // 105011 bytes are served where 5011 were signed.
            server->publishFile(ReleasePath, release + QByteArray(100000, 'x'));
        } else if (tamper == "404") {
            // Only the manifest goes; the release and the signature are still served.
            QFile::remove(server->sitePath(ReleasePath + ".manifest"));
        } else if (tamper == "truncated") {
            // 2505 of the 5011 signed bytes, sent as a complete answer, unlike the row whose
            // transfer breaks off.
            server->publishFile(ReleasePath, release.left(release.size() / 2));
        } else if (tamper == "short signature") {
            server->publishFile(ReleasePath + ".manifest.sig", manifest.signature.chopped(1));
        } else if (tamper == "trickle") {
            server->trickle(ReleasePath);
        } else if (tamper == "cut") {
            server->cutShort(ReleasePath);
        }
        RecordingUi ui;
        ui.cancel = tamper == "cancel";
        const Outcome outcome = runUpdate(ui, [&](UpdateRun::Settings& s) {
            // The default configuration does not know the test server's certificate, so the
            // handshake itself has to fail.
            if (tamper == "untrusted")
                s.ssl = QSslConfiguration::defaultConfiguration();
            // With the default 1.8 the offered 1.8.1 would count as newer and install.
            if (tamper == "patch rollback")
                s.installedVersion = "1.8.5"; // as the editor passes it: whole
            // Keeps the trickling row short and gives the "within 1 s" its message is checked for.
            s.downloadDeadline = std::chrono::seconds(1);
        });
        verifyNothingReplaced(outcome, reason);
        // The prefix tells the stage: each of these refusals comes before installation, whose
        // failures begin with "Installation failed: ".
        QVERIFY(outcome.shown.last().startsWith("Download failed: "));
        QVERIFY(!QFile::exists(staged()));
    }

    // A release replaces only the editor: after an update to 2.0, a signed
    // 1.9 is refused even where the installed version is given as 1.8.
    void noRollbackPastTheHighestInstalled()
    {
        // This first run leaves the record at 2.0. init() does not run between the two updates, so
        // the second one finds it.
        publish("2.0");
        QVERIFY(runUpdate().installed);
        // Puts back the content verifyNothingReplaced() looks for. The installed version is still
        // given as 1.8, which 1.9 would beat, so only the record can refuse it.
        writeFile(program(), "old editor");
        publish("1.9");
        verifyNothingReplaced(runUpdate(), "release 1.9 is older than 2.0, installed before");
    }

    // Under umask 000 every folder the updater makes on the staging path is
    // still the user's alone: one open to all could be swapped by another user.
    void stagingFoldersAreTheUsersUnderAnyUmask()
    {
        publish("1.9");
        // Neither this folder nor the two below it exist yet, so the updater has to make all
        // three.
        const QString fresh = work.filePath("fresh");
        const QString folder = fresh + "/cache/update";
        // init() made this folder with mkpath(), so its mode follows the umask of the test run and
        // is noted, not assumed.
        const mode_t workMode = modeOf(work.path());
        // The umask belongs to the whole process. It is put back before the first check, because a
        // failing check leaves the function at once.
        const mode_t before = ::umask(0);
        const Outcome outcome = runUpdate(
            [&](UpdateRun::Settings& s) { s.downloadTarget = folder + "/KORVO_Editor_Update"; });
        ::umask(before);
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        for (const QString& made : {fresh, fresh + "/cache", folder})
            QCOMPARE(modeOf(made), mode_t(0700));
        QCOMPARE(modeOf(work.path()), workMode); // there before: left as it was
    }

    // What another user may have put where the release is staged.
    void stagingPath_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason"); // empty: installed all the same
        QTest::newRow("a file open to all") << "file"
                                            << "";
        QTest::newRow("a link") << "link"
                                << "is in the way";
        QTest::newRow("a folder") << "folder"
                                  << "is in the way";
        QTest::newRow("a folder open to all") << "open folder"
                                              << "is open to other users";
        QTest::newRow("a link as the folder") << "folder link"
                                              << "is not a folder";
    }
    // Plants one thing on the staging path and then offers a good release. The update must either
    // install that release with its own bytes and mode or refuse and replace nothing.
    void stagingPath()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        const QString victim = work.filePath("victim");
        writeFile(victim, "someone's file");
        QDir().mkpath(stage());
        // Leaves the folder to its owner alone, so that what is planted is the only thing that can
        // be refused.
        QFile::setPermissions(stage(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (planted == "file") {
            writeFile(staged(), "planted program");
            // Qt has one hex digit each for owner, user, group and others: 6 is read and write,
            // and 7 adds execute.
            QFile::setPermissions(staged(), QFileDevice::Permissions(0x6666));
        } else if (planted == "link") {
            QFile::link(victim, staged());
        } else if (planted == "folder") {
            QDir().mkpath(staged());
        } else if (planted == "open folder") {
            QFile::setPermissions(stage(), QFileDevice::Permissions(0x7777));
        } else if (planted == "folder link") {
            // The real folder must go before a link can take its name. The link leads to a folder
            // that exists, so it is the link that is refused, not a dead target.
            QDir(stage()).removeRecursively();
            QFile::link(work.path(), stage());
        }
        publish("1.9");
        const Outcome outcome = runUpdate();
        // Holds for every row: a write through the planted link would have changed this file.
        QCOMPARE(readFile(victim), QByteArray("someone's file"));
        if (reason.isEmpty()) {
            QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
            QCOMPARE(readFile(program()), release);
            // The planted file was 0666, so this also shows that its mode does not pass to the
            // installed editor.
            QCOMPARE(modeOf(program()), mode_t(0755));
        } else {
            verifyNothingReplaced(outcome, reason);
        }
    }

    // The staged file changed while the user read "Update downloaded!".
    void aFileSwappedAfterTheCheckIsNotInstalled()
    {
        publish("1.9");
        RecordingUi ui;
        // message() calls this after the check and before the installation, the moment at which
        // the swap has to happen.
        ui.onMessage = [&](const QString& text) {
            if (text.startsWith("Update downloaded!")) {
                QFile::remove(staged());
                // The same 5011 bytes in length, so the size cannot give the swap away.
                writeFile(staged(), QByteArray(release.size(), 'e'));
            }
        };
        const Outcome outcome = runUpdate(ui);
        verifyNothingReplaced(outcome, "changed after it was checked");
        QVERIFY(outcome.shown.last().startsWith("Installation failed: "));
        QVERIFY(!QFile::exists(staged()));
    }

    // "File not found" is said before the new editor is put in place.
    void aMissingEditorIsReportedFirst()
    {
        publish("1.9");
        QFile::remove(program());
        RecordingUi ui;
        bool startedBeforeMessage = false;
        ui.onMessage = [&](const QString& text) {
            // Notes whether the editor's file was already back when the message came; no start is
            // looked at.
            if (text == "File not found")
                startedBeforeMessage = QFile::exists(program());
        };
        const Outcome outcome = runUpdate(ui);
        QVERIFY(outcome.installed);
        QCOMPARE(outcome.shown,
                 QStringList({"Update downloaded! Click OK to install.", "File not found"}));
        QVERIFY(!startedBeforeMessage);
        QCOMPARE(readFile(program()), release);
    }

    // The start is tried after the new editor has taken its place, so a failure has to bring the
    // old file back. The version must stay unnoted, or the record would name a release that is not
    // installed.
    void failedStartPutsTheOldEditorBack()
    {
        publish("1.9");
        const Outcome outcome = runUpdate(
            [](UpdateRun::Settings& s) { s.start = [](const QString&) { return false; }; });
        QVERIFY(!outcome.installed);
        QVERIFY(outcome.shown.last().startsWith("Installation failed: "));
        QCOMPARE(readFile(program()), QByteArray("old editor"));
        QVERIFY(UpdateRun::highestInstalled(record()).isEmpty());
    }

    // The updater's record of the highest version it installed is the
    // user's alone whatever the umask: its folder 0700, the record 0600,
    // also where an earlier run had left them open to all.
    void theRecordIsTheUsersAloneUnderAnyUmask_data()
    {
        QTest::addColumn<bool>("leftOpenBefore");
        QTest::newRow("made now") << false;
        QTest::newRow("left open to all before") << true;
    }
    void theRecordIsTheUsersAloneUnderAnyUmask()
    {
        QFETCH(bool, leftOpenBefore);
        const QString folder = QFileInfo(record()).absolutePath();
        if (leftOpenBefore) {
            QVERIFY(QDir().mkpath(folder));
            // Lower than 1.9, so the update goes through whether or not this record is believed.
            writeFile(record(), "1.8.5\n");
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            QVERIFY(::chmod(QFile::encodeName(record()).constData(), 0600) == 0);
        }
        publish("1.9");
        const mode_t before = ::umask(0);
        const Outcome outcome = runUpdate();
        ::umask(before);
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        QCOMPARE(readFile(record()), QByteArray("1.9\n"));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(record()), mode_t(0600));
    }

    // What another user may have put in the record's place: none of it is
    // believed, read through or waited on; the update goes on and leaves a
    // record of the user's.
    void aRecordOthersCouldTouchIsNotBelieved_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a record open to all") << "open";
        QTest::newRow("a named pipe") << "pipe";
        QTest::newRow("a link to another file") << "link";
    }
    void aRecordOthersCouldTouchIsNotBelieved()
    {
        QFETCH(QString, planted);
        QVERIFY(QDir().mkpath(QFileInfo(record()).absolutePath()));
        const QString victim = work.filePath("victim");
        // If this version were believed, 2.0 would be refused as older. An installed 2.0 therefore
        // shows that the planted record did not count.
        writeFile(victim, "999.0\n");
        // Declared outside the branch so that its watch runs through the whole update; it stays
        // null in the other rows.
        std::unique_ptr<WatchedPipe> pipe;
        if (planted == "open") {
            writeFile(record(), "999.0\n");
            QVERIFY(::chmod(QFile::encodeName(record()).constData(), 0666) == 0);
        } else if (planted == "pipe") {
            pipe = std::make_unique<WatchedPipe>(record());
            QVERIFY(pipe->made);
        } else {
            QVERIFY(QFile::link(victim, record()));
        }
        publish("2.0");
        const Outcome outcome = runUpdate();
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        // Asked before the test itself reads that path below.
        if (pipe)
            QVERIFY(!pipe->openedToRead());
        // Shows that the new record replaced the link and was not written through it.
        QCOMPARE(readFile(victim), QByteArray("999.0\n"));
        QVERIFY(Staging::isOwnRegularFile(record()));
        QCOMPARE(readFile(record()), QByteArray("2.0\n"));
        QCOMPARE(modeOf(record()), mode_t(0600));
    }

    // A disk that fills up: staging the release says so and installs nothing;
    // a record that cannot be noted is said to be unnoted and keeps its old
    // word. Nothing half written stays.
    void aFullDiskIsReported_data()
    {
        QTest::addColumn<QString>("onTheDisk");
        QTest::newRow("staging") << "staging";
        QTest::newRow("record") << "record";
    }
    void aFullDiskIsReported()
    {
        QFETCH(QString, onTheDisk);
        SmallDisk disk;
        // Without a mounted disk there is nothing to fill, so the row is skipped, not failed.
        if (!disk.mounted)
            QSKIP(qPrintable(disk.whyNot));
        const QString stagedOnDisk = disk.filePath("update/KORVO_Editor_Update");
        const QString recordOnDisk = disk.filePath("config/highest-installed-version");
        QVERIFY(QDir().mkpath(disk.filePath("config")));
        QVERIFY(::chmod(QFile::encodeName(disk.filePath("config")).constData(), 0700) == 0);
        // Must be written before fill() takes the room. 1.8.9 is below 1.9, so it does not stop
        // the update.
        writeFile(recordOnDisk, "1.8.9\n");
        QVERIFY(::chmod(QFile::encodeName(recordOnDisk).constData(), 0600) == 0);
        if (onTheDisk == "record")
            QVERIFY(QDir().mkpath(disk.filePath("update"))); // the staging folder, elsewhere
        QVERIFY(disk.fill());
        publish("1.9");
        const Outcome outcome = runUpdate([&](UpdateRun::Settings& s) {
            if (onTheDisk == "staging")
                s.downloadTarget = stagedOnDisk;
            // The record is on the full disk in both rows; only the staging folder moves.
            s.versionRecord = recordOnDisk;
        });
        if (onTheDisk == "staging") {
            verifyNothingReplaced(outcome, "could not be written: No space left on device");
            QVERIFY(outcome.shown.last().startsWith("Download failed: "));
        } else {
            // The editor is in place by the time the record fails, so the run still counts as
            // installed and the last message only warns.
            QVERIFY(outcome.installed);
            QCOMPARE(readFile(program()), release);
            QVERIFY2(outcome.shown.last().startsWith("The new editor 1.9 is installed, but the "
                                                     "updater could not note it") &&
                         outcome.shown.last().contains("No space left on device"),
                     qPrintable(outcome.shown.join(" | ")));
        }
        QCOMPARE(readFile(recordOnDisk), QByteArray("1.8.9\n"));
        QVERIFY(!QFile::exists(stagedOnDisk));
        // Hidden files are listed too, so a temporary file left beside the record would show up.
        QCOMPARE(QDir(disk.filePath("config")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"highest-installed-version"});
    }

    // A key is 64 hex digits in either case, with blanks and a line end around it allowed. Empty
    // text is a valid list of no keys, while one key of 63 digits makes the whole text invalid.
    void keyLists()
    {
        const QString a(64, 'a'), b(64, 'B');
        QCOMPARE(publicKeysFromText(a + " ;" + b + "\n")->size(), 2);
        QCOMPARE(publicKeysFromText("")->size(), 0);
        QVERIFY(!publicKeysFromText(a + ";" + b.left(63)));
    }
};

// Needs no display: a QCoreApplication supplies the event loop.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
