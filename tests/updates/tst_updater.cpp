#include "local_https_server.h"

#include "installer.h"
#include "release_check.h"
#include "update_run.h"

#include <QTest>

namespace {

class RecordingUi : public UpdaterUi
{
public:
    void message(const QString& text) override { shown << text; }
    QStringList shown;
};

const QString ReleasePath = "download/korvo/update/KORVO_Editor_Update.exe";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

} // namespace

// The updater against a local HTTPS server: only a release signed with the
// maker's key, complete and newer, replaces the editor.
class TestUpdater : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpsServer> server;
    QTemporaryDir work;
    QString keyFile, otherKeyFile;
    PublicKey key{};
    const QByteArray release = QByteArray("new editor ") + QByteArray(5000, 'n');

    // Signs `program` as `version` with `signingKey` and publishes all three files.
    void publish(const QByteArray& program, const QString& version, const QString& signingKey)
    {
        const QString local = work.filePath("release.exe");
        writeFile(local, program);
        QCOMPARE(QProcess::execute(SIGN_RELEASE, {"sign", signingKey, local, version}), 0);
        server->publishFile(ReleasePath, program);
        server->publishFile(ReleasePath + ".manifest", readFile(local + ".manifest"));
        server->publishFile(ReleasePath + ".manifest.sig", readFile(local + ".manifest.sig"));
    }

    struct Outcome
    {
        bool installed;
        QStringList shown;
        QStringList started;
    };
    Outcome runUpdate(bool startWorks = true, bool trustServer = true)
    {
        writeFile(work.filePath("KORVO_Editor"), "old editor");
        QFile::remove(backupPath(work.filePath("KORVO_Editor")));
        RecordingUi ui;
        QStringList started;
        UpdateRun::Settings settings;
        settings.release = server->url("/" + ReleasePath);
        settings.key = key;
        settings.installedVersion = "1.8";
        settings.downloadTarget = work.filePath("KORVO_Editor_Update");
        settings.programFile = work.filePath("KORVO_Editor");
        if (trustServer)
            settings.ssl = server->trusting();
        settings.start = [&](const QString& path) {
            started << path;
            return startWorks;
        };
        UpdateRun run(ui, settings);
        const bool installed = run.run();
        return {installed, ui.shown, started};
    }
    void verifyNothingReplaced(const Outcome& outcome, const QString& reason)
    {
        QVERIFY(!outcome.installed);
        QVERIFY(outcome.started.isEmpty());
        QCOMPARE(outcome.shown.size(), 1);
        QVERIFY2(outcome.shown.first().startsWith("Download failed: ") &&
                     outcome.shown.first().contains(reason),
                 qPrintable(outcome.shown.first()));
        QCOMPARE(readFile(work.filePath("KORVO_Editor")), QByteArray("old editor"));
        QVERIFY(!QFile::exists(work.filePath("KORVO_Editor_Update")));
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<LocalHttpsServer>();
        keyFile = work.filePath("maker.pem");
        otherKeyFile = work.filePath("forger.pem");
        QProcess keygen;
        keygen.start(SIGN_RELEASE, {"new-key", keyFile});
        QVERIFY(keygen.waitForFinished());
        key = publicKeyFromHex(QString::fromLatin1(keygen.readAll().trimmed())).value();
        QCOMPARE(QProcess::execute(SIGN_RELEASE, {"new-key", otherKeyFile}), 0);
    }
    void cleanupTestCase() { server.reset(); }

    void versions()
    {
        QVERIFY(isNewerVersion("1.9", "1.8"));
        QVERIFY(isNewerVersion("1.10", "1.9"));
        QVERIFY(isNewerVersion("2.0", "1.10"));
        QVERIFY(!isNewerVersion("1.8", "1.8"));
        QVERIFY(!isNewerVersion("1.7", "1.8"));
    }

    void genuineReleaseInstallsAndStarts()
    {
        publish(release, "1.9", keyFile);
        const Outcome outcome = runUpdate();
        QVERIFY2(outcome.installed, qPrintable(outcome.shown.join(" | ")));
        QCOMPARE(outcome.shown, QStringList{"Update downloaded! Click OK to install."});
        QCOMPARE(outcome.started, QStringList{work.filePath("KORVO_Editor")});
        QCOMPARE(readFile(work.filePath("KORVO_Editor")), release);
        QCOMPARE(readFile(backupPath(work.filePath("KORVO_Editor"))), QByteArray("old editor"));
        QVERIFY(QFileInfo(work.filePath("KORVO_Editor")).isExecutable());
    }

    void refusedReleases_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered file") << "file"
                                       << "SHA-256";
        QTest::newRow("tampered manifest") << "manifest"
                                           << "not signed by the maker";
        QTest::newRow("wrong key") << "key"
                                   << "not signed by the maker";
        QTest::newRow("larger than signed") << "oversize"
                                            << "larger than the release";
        QTest::newRow("downgrade") << "downgrade"
                                   << "not newer";
        QTest::newRow("missing file") << "404"
                                      << "404";
        QTest::newRow("shorter than signed") << "truncated"
                                             << "bytes, the release";
        QTest::newRow("signature cut short") << "short signature"
                                             << "not signed by the maker";
        QTest::newRow("server not trusted") << "untrusted"
                                            << "SSL handshake failed";
    }
    void refusedReleases()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, reason);
        publish(release, tamper == "downgrade" ? "1.8" : "1.9",
                tamper == "key" ? otherKeyFile : keyFile);
        if (tamper == "file") {
            QByteArray changed = release;
            changed[100] = 'X';
            server->publishFile(ReleasePath, changed);
        } else if (tamper == "manifest") {
            const QString local = work.filePath("release.exe.manifest");
            server->publishFile(ReleasePath + ".manifest",
                                readFile(local).replace("version=1.9", "version=9.9"));
        } else if (tamper == "oversize") {
            server->publishFile(ReleasePath, release + QByteArray(100000, 'x'));
        } else if (tamper == "404") {
            server->publishFile(ReleasePath + ".manifest", {});
            QFile::remove(server->sitePath(ReleasePath + ".manifest"));
        } else if (tamper == "truncated") {
            server->publishFile(ReleasePath, release.left(release.size() / 2));
        } else if (tamper == "short signature") {
            const QString local = work.filePath("release.exe.manifest.sig");
            server->publishFile(ReleasePath + ".manifest.sig", readFile(local).chopped(1));
        }
        verifyNothingReplaced(runUpdate(true, tamper != "untrusted"), reason);
    }

    void failedStartPutsTheOldEditorBack()
    {
        publish(release, "1.9", keyFile);
        const Outcome outcome = runUpdate(false);
        QVERIFY(!outcome.installed);
        QVERIFY(outcome.shown.last().startsWith("Installation failed: "));
        QCOMPARE(readFile(work.filePath("KORVO_Editor")), QByteArray("old editor"));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
