// Renders the editor's windows, linked to the in-process virtual pedal, into
// PNG files for the README. Run it through scripts/screenshots, which starts
// it under Xvfb so that the pictures come out the same on every machine.
#include "catalogue.h"
#include "core/dialogs.h"
#include "core/editor_context.h"
#include "looks/ui/page_view.h"
#include "shell/editor_windows.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeWidget>
#include <QSlider>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

// No dialog may stop the run: messages go to standard error, questions are
// answered Yes, file choosers are cancelled.
class UnattendedDialogs : public Dialogs
{
public:
    void showMessage(const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool confirm(const QString& text) override
    {
        showMessage(text);
        return true;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void openUrl(const QUrl&) override {}
};

// Lets the event loop run until `done` holds or the time is up.
bool settle(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return done();
}

bool save(QWidget& window, const QString& path)
{
    window.raise();
    QApplication::processEvents();
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // As the program does, for the web view of the information window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVO_Editor"));
    QApplication::setApplicationVersion(QStringLiteral(KORVO_VERSION));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    if (!QDir().mkpath(out.path()))
        return 1;

    // Tape Echo: pots, a tap button, a multi-switch and a read-back.
    PedalOptions options;
    options.effectNumber = 2;
    options.image = catalogueImage(options.effectNumber).value_or(QByteArray());
    VirtualPedalBackend pedal(options);
    UnattendedDialogs dialogs;
    EditorContext context(dialogs);
    EditorWindows windows(context, pedal);
    TformMain& main = windows.formMain;
    TformFXParameters& panel = windows.formFXParameters;
    const QTimer* autoRequest = windows.units.timers.autoRequestTimer();
    main.show();
    windows.linker.ScanAndLink();
    const bool linked = settle([&] {
        return panel.isVisible() && panel.potBars[0] && panel.potBars[0]->isEnabled() &&
               !autoRequest->isActive() && !context.guard.busy();
    });
    if (!linked) {
        std::fprintf(stderr, "the virtual pedal was not linked\n");
        return 1;
    }
    // Some settings a guitarist would have dialled in.
    const int values[] = {610, 420, 700, 180, 260, 90};
    for (int i = 0; i < 6; ++i)
        panel.potBars[size_t(i)]->setValue(values[i]);
    settle([] { return false; }, 300);

    bool ok = save(main, out.filePath("main-window-linked.png")) &&
              save(panel, out.filePath("parameter-panel.png"));

    // The description of Tape Echo beside the panel: this build names no
    // server, so the window shows the built-in copy.
    windows.formFXInfo.showDescription();
    bool described = false;
    settle([&] {
        windows.formFXInfo.view()->readText(
            [&](const QString& text) { described = text.contains(QLatin1String("Tape Echo")); });
        return described;
    });
    settle([] { return false; }, 500); // painted
    ok = ok && described && save(windows.formFXInfo, out.filePath("effect-information.png"));
    windows.formFXInfo.hide();

    // The preset library: two presets, a damaged file and two backups.
    windows.backups.backUpBefore(QStringLiteral("the picture"));
    const QString backup = windows.backups.lastBackup;
    const QDir presets(windows.configurations.configurationFolder());
    presets.mkpath(QStringLiteral("."));
    for (const char* name : {"Warm slapback.txt", "Long repeats.txt"})
        QFile::copy(backup, presets.filePath(QLatin1String(name)));
    QFile damaged(presets.filePath(QStringLiteral("Old set.txt")));
    if (damaged.open(QIODevice::WriteOnly))
        damaged.write("0002\r01\r");
    damaged.close();
    panel.potBars[0]->setValue(300);
    settle([] { return false; }, 1100); // a backup of another second
    windows.backups.backUpBefore(QStringLiteral("the picture"));
    windows.formPresetLibrary.open();
    windows.formPresetLibrary.treePresets->expandAll();
    settle([] { return false; }, 300);
    ok = ok && save(windows.formPresetLibrary, out.filePath("preset-library.png"));
    windows.formPresetLibrary.hide();

    windows.formPrint.show();
    settle([] { return false; }, 200);
    ok = ok && save(windows.formPrint, out.filePath("debug-console.png"));
    windows.formPrint.hide();

    windows.formFirmwareUpgrade.show();
    settle([] { return false; }, 200);
    ok = ok && save(windows.formFirmwareUpgrade, out.filePath("firmware-upgrade.png"));
    windows.formFirmwareUpgrade.hide();

    for (int look : {2, 5}) {
        windows.looks.applyLook(look);
        settle([] { return false; }, 200);
        ok = ok && save(main, out.filePath(QStringLiteral("look-%1-main.png").arg(look))) &&
             save(panel, out.filePath(QStringLiteral("look-%1-panel.png").arg(look)));
    }
    windows.looks.applyLook(0);
    windows.linker.menuDisconnectClick();
    return ok ? 0 : 1;
}
