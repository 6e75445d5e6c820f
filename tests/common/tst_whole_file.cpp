#include "small_disk.h"
#include "whole_file.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Every file the editor and the updater write goes through these: a write
// that fails says so and the old file stays whole.
class TestWholeFile : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static bool put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // How a test writes `bytes` to `path`: whole, or in pieces as a copy streams.
    static bool writeAs(const QString& how, const QString& path, const QByteArray& bytes,
                        QString* error)
    {
        if (how == "whole")
            return WholeFile::write(path, bytes, error);
        WholeFileWriter writer(path);
        bool ok = writer.open();
        for (qsizetype at = 0; ok && at < bytes.size(); at += 100)
            ok = writer.append(bytes.mid(at, 100));
        ok = ok && writer.commit();
        *error = writer.errorString();
        return ok;
    }

private slots:
    void writesAndReplaces_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("whole") << "whole";
        QTest::newRow("in pieces") << "in pieces";
    }
    void writesAndReplaces()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("preset.txt");
        QString error;
        QVERIFY(writeAs(how, path, "first", &error));
        QCOMPARE(read(path), QByteArray("first"));
        const QByteArray longer(1000, 'x');
        QVERIFY(writeAs(how, path, longer, &error));
        QCOMPARE(read(path), longer);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"preset.txt"});
    }

    // The disk fills up while the file is written: the write reports the
    // system's reason, the old file keeps every byte and no temporary file
    // stays behind. Qt's buffer hides the failure until it is flushed.
    void aFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("size");
        QTest::newRow("whole, buffered") << "whole" << 500;
        QTest::newRow("whole, larger than the buffer") << "whole" << 100000;
        QTest::newRow("in pieces") << "in pieces" << 500;
    }
    void aFullDiskKeepsTheOldFile()
    {
        QFETCH(QString, how);
        QFETCH(int, size);
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP(qPrintable(disk.whyNot));
        const QString path = disk.filePath("preset.txt");
        const QByteArray old(129, 'p');
        QVERIFY(put(path, old));
        QVERIFY(disk.fill());

        QString error;
        QVERIFY(!writeAs(how, path, QByteArray(size, 'n'), &error));
        QCOMPARE(error, QString("No space left on device"));
        QCOMPARE(read(path), old);
        QCOMPARE(disk.files(), QStringList{"preset.txt"});

        disk.free(); // with room again the same write goes through
        QVERIFY(writeAs(how, path, QByteArray(size, 'n'), &error));
        QCOMPARE(read(path), QByteArray(size, 'n'));
    }

    // A device that takes nothing: the buffered bytes fail at the flush.
    void writeAllChecksTheFlush()
    {
        QFile full("/dev/full");
        if (!full.open(QIODevice::WriteOnly))
            QSKIP("no /dev/full");
        QVERIFY(!WholeFile::writeAll(full, QByteArray(500, 'x')));
        QCOMPARE(full.errorString(), QString("No space left on device"));
    }

    // Permissions asked for are the file's whatever the umask, also where
    // an open file was there before.
    void givenPermissionsHoldWhateverTheUmask()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("record");
        QVERIFY(put(path, "old"));
        QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x7777)));
        const mode_t before = ::umask(0);
        QString error;
        const bool written =
            WholeFile::write(path, "2.0\n", &error, QFile::ReadOwner | QFile::WriteOwner);
        ::umask(before);
        QVERIFY2(written, qPrintable(error));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    // create() takes the first free name, also when another writer takes a
    // name between the look and the write: that file is never replaced.
    void createTakesAFreeNameOnly()
    {
        QTemporaryDir dir;
        const auto name = [&](int n) {
            return dir.filePath(n == 0 ? QString("Backup.txt")
                                       : QString("Backup (%1).txt").arg(n + 1));
        };
        QVERIFY(put(name(0), "there before"));
        QString error;
        QCOMPARE(WholeFile::create(name, "mine", &error), name(1));

        // Another writer takes "(3)" while this one is writing.
        const auto racing = [&](int n) {
            if (n == 2 && !QFile::exists(name(2)))
                put(name(2), "the other writer's");
            return name(n);
        };
        QCOMPARE(WholeFile::create(racing, "mine too", &error), name(3));
        QCOMPARE(read(name(0)), QByteArray("there before"));
        QCOMPARE(read(name(1)), QByteArray("mine"));
        QCOMPARE(read(name(2)), QByteArray("the other writer's"));
        QCOMPARE(read(name(3)), QByteArray("mine too"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    // A new file that does not fit leaves nothing: no empty file, no temporary one.
    void createOnAFullDiskLeavesNothing()
    {
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP(qPrintable(disk.whyNot));
        QVERIFY(disk.fill());
        QString error;
        const auto name = [&](int n) { return disk.filePath(QString("Backup %1.txt").arg(n)); };
        QCOMPARE(WholeFile::create(name, QByteArray(500, 'b'), &error), QString());
        QCOMPARE(error, QString("No space left on device"));
        QCOMPARE(disk.files(), QStringList());
    }

    // A new file is made for everybody to read, as any file the user makes.
    void createGivesTheUsualPermissions()
    {
        QTemporaryDir dir;
        const mode_t before = ::umask(022);
        QString error;
        const QString path =
            WholeFile::create([&](int) { return dir.filePath("new.txt"); }, "x", &error);
        ::umask(before);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0644));
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_whole_file.moc"
