// KORVO_Win_Updater: replaces the Korvo Editor with its newest signed release
// and starts it. Arguments: the download target (in a folder only the user
// can write), the editor's program file and the editor's version.

#include "update_run.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>

namespace {

class MessageBoxUi : public UpdaterUi
{
public:
    MessageBoxUi()
    {
        m_progress.setWindowTitle(QStringLiteral("Updater"));
        m_progress.setLabelText(QStringLiteral("Downloading the new editor..."));
        m_progress.setMinimumDuration(0);
        m_progress.reset(); // hidden until the download starts
    }
    void message(const QString& text) override
    {
        m_progress.reset();
        // Texts carry paths and the server's words: shown as they are, never as markup.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Updater"), text);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    void progress(qint64 received, qint64 total) override
    {
        m_progress.setMaximum(int(total / 1024) + 1);
        m_progress.setValue(int(received / 1024));
    }
    bool cancelled() const override { return m_progress.wasCanceled(); }

private:
    QProgressDialog m_progress;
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
    // Started by hand, without the editor's version, the updater's own stands for it.
    settings.installedVersion = args.value(2, QStringLiteral(KORVO_VERSION));
    settings.versionRecord =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(QStringLiteral("highest-installed-version"));
    settings.downloadTarget = target;
    settings.programFile = program;
    settings.start = [](const QString& path) { return QProcess::startDetached(path, {}); };
    settings.trust = builtInTrust();
    if (QStringLiteral(KORVO_DOWNLOAD_HOST).isEmpty()) {
        ui.message(QStringLiteral("Download failed: this updater has no download server"));
    } else if (settings.trust.isEmpty()) {
        ui.message(QStringLiteral("Download failed: this updater carries no release key"));
    } else {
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
