/*
 * Puts a file, a link, a folder, a device or a named pipe where a file is expected, then checks
 * what openRegularFile and three readers make of it. A WatchedPipe stands at the path or behind
 * the link and is asked afterwards whether it was opened to read, so an error message alone does
 * not pass. The rows share one temporary folder and reuse its file names, which works because init
 * empties it before each row.
 */
#include "watched_pipe.h"

#include "config/configuration_commands.h"
#include "core/regular_file.h"
#include "core/settings_files.h"
#include "library/resources.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Files a user or an archive may place are opened only when they are regular
// files: a named pipe, a device or a socket in their place is refused with a
// reason and never opened, so nothing waits for a writer that never comes.
class TestRegularFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    // True only if every byte was taken; the file closes on return, which flushes it before the
    // caller goes on.
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private slots:
    void init()
    {
        // This removes the folder itself too, so it has to be made again. A preset.txt left by an
        // earlier row would make QFile::link fail, since it does not replace an existing file.
        QDir(dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir.path()));
    }

    void opensOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: opened and read
        QTest::newRow("a file") << "file"
                                << "";
        QTest::newRow("a link to a file") << "link to file"
                                          << "";
        QTest::newRow("a named pipe") << "pipe"
                                      << "is a named pipe, not a regular file";
        QTest::newRow("a link to a named pipe") << "link to pipe"
                                                << "is a named pipe, not a regular file";
        // /dev/zero opens at once but gives zeros without end, so reading it to the end would
        // never finish.
        QTest::newRow("a link to a device") << "link to device"
                                            << "is a device, not a regular file";
        QTest::newRow("a folder") << "folder"
                                  << "is a folder, not a regular file";
        QTest::newRow("nothing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("built-in data") << "built-in"
                                       << "";
    }
    void opensOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        const QString target = path("preset.txt");
        // The pipe the target is, or that it links to.
        WatchedPipe pipe(kind == "pipe" ? target : path("pipe"));
        // The pipe is made for every kind, so the check that it stayed unopened can run in each
        // row.
        QVERIFY(pipe.made);
        QVERIFY(write(path("real"), "content"));
        // Three kinds need no branch: "pipe" already has its pipe at the target, "missing" leaves
        // the target absent, and "built-in" opens a Qt resource path instead.
        if (kind == "file")
            QVERIFY(write(target, "content"));
        else if (kind == "link to file")
            QVERIFY(QFile::link(path("real"), target));
        else if (kind == "link to pipe")
            QVERIFY(QFile::link(path("pipe"), target));
        else if (kind == "link to device")
            QVERIFY(QFile::link("/dev/zero", target));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(target));
        const QString opened = kind == "built-in" ? ":/data/EFFECT_LIST" : target;

        QFile file;
        QString error;
        const bool ok = openRegularFile(file, opened, &error);
        // Asked before the result is judged, so opening the pipe fails the test even if a refusal
        // follows.
        QVERIFY(!pipe.openedToRead());
        if (refusal.isEmpty()) {
            QVERIFY2(ok, qPrintable(error));
            QVERIFY(!file.readAll().isEmpty());
        } else {
            QVERIFY(!ok);
            QVERIFY(!file.isOpen());
            // The message begins with the path that was asked for, not the one a link leads to,
            // and ends with the reason. For a missing file only the ending is checked.
            QVERIFY2(error.endsWith(refusal), qPrintable(error));
            if (kind != "missing")
                QVERIFY2(error.startsWith(QDir::toNativeSeparators(target)), qPrintable(error));
        }
    }

    // Each reader of such files, given a named pipe: the settings, a firmware
    // image or other data read from a folder (the pipe put there after the
    // folder was listed), a configuration file.
    void readersRefuseANamedPipe_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("settings file") << "settings";
        QTest::newRow("firmware image") << "firmware";
        QTest::newRow("configuration file") << "configuration";
    }
    void readersRefuseANamedPipe()
    {
        QFETCH(QString, reader);
        if (reader == "settings") {
            const SettingsFiles settings(dir.path());
            // A pipe can be made only in a folder that exists, and init has left this one empty.
            QVERIFY(QDir().mkpath(settings.makerPath()));
            WatchedPipe pipe(settings.styleFile());
            QVERIFY(pipe.made);
            QVERIFY(!settings.read(settings.styleFile()));
            QVERIFY(!pipe.openedToRead());
        } else if (reader == "firmware") {
            QVERIFY(write(path("Firmware_5"), "image"));
            // Built while Firmware_5 is still a regular file, so the refusal has to come from a
            // check made at reading time. The file is then removed because a pipe cannot be made
            // over an existing name.
            const Resources data(dir.path());
            QVERIFY(QFile::remove(path("Firmware_5")));
            WatchedPipe pipe(path("Firmware_5"));
            QVERIFY(pipe.made);
            QString error;
            QVERIFY(!data.read("Firmware_5", &error));
            QVERIFY2(error.contains("is a named pipe"), qPrintable(error));
            QVERIFY(!pipe.openedToRead());
        } else {
            WatchedPipe pipe(path("pack preset.txt"));
            QVERIFY(pipe.made);
            QString error;
            QVERIFY(ConfigurationCommands::readConfigurationFile(path("pack preset.txt"), &error)
                        .isEmpty());
            // The whole text is compared here: the reader's own prefix, the native path, then the
            // reason.
            QCOMPARE(error,
                     "Error loading file: " + QDir::toNativeSeparators(path("pack preset.txt")) +
                         " is a named pipe, not a regular file");
            QVERIFY(!pipe.openedToRead());
        }
    }
};

QTEST_MAIN(TestRegularFile)
#include "tst_regular_file.moc"
