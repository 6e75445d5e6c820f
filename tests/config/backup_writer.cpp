// A second program that writes backups through the editor's own code, for
// the test of two writers in one folder. Arguments: FOLDER TAG COUNT GO.
// Once the file GO exists it writes COUNT backups of Tape Echo, all stamped
// with the same second, and prints for each the path it was told and the
// text its file holds, separated by a tab.

#include "config/backup_files.h"
#include "library/resources.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString folder = args[1], tag = args[2], go = args[4];
    const int count = args[3].toInt();
    for (QDeadlineTimer wait(30000); !QFile::exists(go);) {
        if (wait.hasExpired())
            return 3;
        QThread::msleep(1);
    }
    const Resources resources;
    const BackupFiles files(folder, resources);
    const QDateTime sameSecond(QDate(2024, 5, 1), QTime(12, 0, 0));
    for (int i = 0; i < count; ++i) {
        const QString text = QStringLiteral("writer %1, backup %2").arg(tag).arg(i);
        QString error;
        const QString path = files.write(QStringLiteral("Tape Echo"), sameSecond, text, &error);
        if (path.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%s\t%s\n", path.toUtf8().constData(), text.toUtf8().constData());
    }
    return 0;
}
