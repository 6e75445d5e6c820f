// KORVO_Win_Updater: replaces the Korvo Editor with its newest signed release
// and starts it. Arguments: the download target and the editor's program file.

#include "update_run.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>

namespace {

class MessageBoxUi : public UpdaterUi
{
public:
    void message(const QString& text) override
    {
        QMessageBox::information(nullptr, QStringLiteral("Updater"), text);
    }
};

QString programName(const QString& base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION));
    const QStringList args = QApplication::arguments().mid(1);
    const QString target =
        args.value(0, QDir::current().filePath(programName("KORVO_Editor_Update")));
    const QString program = args.value(1, QDir::current().filePath(programName("KORVO_Editor")));

    MessageBoxUi ui;
    UpdateRun::Settings settings;
    settings.release = QUrl(QStringLiteral("https://" KORVO_DOWNLOAD_HOST
                                           "/download/korvo/update/KORVO_Editor_Update.exe"));
    settings.installedVersion = QStringLiteral(KORVO_VERSION);
    settings.downloadTarget = target;
    settings.programFile = program;
    settings.start = [](const QString& path) { return QProcess::startDetached(path, {}); };
    const auto key = publicKeyFromHex(QStringLiteral(KORVO_UPDATE_PUBLIC_KEY));
    if (QStringLiteral(KORVO_DOWNLOAD_HOST).isEmpty()) {
        ui.message(QStringLiteral("Download failed: this updater has no download server"));
    } else if (!key) {
        ui.message(QStringLiteral("Download failed: this updater carries no release key"));
    } else {
        settings.key = *key;
        UpdateRun run(ui, settings);
        if (run.run())
            return 0;
    }
    // A failed update leaves the window open until the user closes it.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Form1"));
    form.setFixedSize(234, 118);
    auto* label = new QLabel(QStringLiteral("Updater"), &form);
    label->move(16, 16);
    form.show();
    return app.exec();
}
