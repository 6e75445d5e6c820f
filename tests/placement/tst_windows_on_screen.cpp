#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "wav_file.h"

#include "looks/ui/page_view.h"
#include "shell/qt_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Every window of the editor opens wholly inside the available area of the
// screen that holds the main window, wherever the main window stands. CTest
// runs this on a small screen and on a large one at scale factor 2, and the
// shortening on a screen lower than the tallest windows (the offscreen platform's
// screen from a file, KORVO_EXPECTED_SCREEN naming the size the editor should
// see).
class TestWindowsOnScreen : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;
    QTemporaryDir dir;

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static QString text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // The main window moved to where a user left it.
    void moveMainWindow(const QString& where)
    {
        TformMain& main = rig->main();
        main.show(); // a user moves a window that is on screen
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QRect area = available();
        const QSize size = main.frameGeometry().size();
        if (where == "bottom right")
            main.move(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
        else if (where == "top right")
            main.move(area.right() + 1 - size.width(), area.top());
        else if (where == "middle")
            main.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        QCoreApplication::processEvents();
    }

    void select(const QString& name)
    {
        auto* effects = rig->find<QListWidget>("lstEffects");
        for (int category = 0; category < rig->find<QListWidget>("lstCategory")->count();
             ++category) {
            rig->windows.browser.categoryClick(category);
            const auto items = effects->findItems(name, Qt::MatchExactly);
            if (!items.isEmpty()) {
                effects->setCurrentItem(items.first());
                rig->windows.browser.effetto_cliccato(items.first());
                return;
            }
        }
        QFAIL(qPrintable("no effect " + name));
    }

    // Opens the named window as a user does and returns it.
    QWidget* open(const QString& window)
    {
        EditorWindows& w = rig->windows;
        if (window == "parameter panel") {
            select("Tape Echo");
            return &w.formFXParameters;
        }
        if (window == "effect information") {
            select("Tape Echo");
            rig->find<QPushButton>("btnGetFXInfo")->click();
            return &w.formFXInfo;
        }
        if (window == "preset library") {
            rig->trigger("menuPresetLibrary");
            return &w.formPresetLibrary;
        }
        if (window == "debug console") {
            int key = Qt::Key_P;
            rig->main().FormKeyDown(key, Qt::ControlModifier | Qt::ShiftModifier);
            return &w.formPrint;
        }
        if (window == "firmware upgrade") {
            w.formFirmwareUpgrade.StartFirmwareUpgrade();
            return &w.formFirmwareUpgrade;
        }
        if (window == "impulse response")
            return openImpulseResponse();
        if (window == "new version notice") {
            rig->main().WebRequestCompleted(QStringLiteral("99.0.0"));
            return &w.formNewVersionMsg;
        }
        return nullptr;
    }

    QWidget* openImpulseResponse()
    {
        select("Plimt + IR Loader");
        QByteArray samples;
        for (int i = 0; i < 800; ++i)
            put(samples, quint32(i * 1000), 3);
        QFile wav(dir.filePath("room.wav"));
        if (!wav.open(QIODevice::WriteOnly))
            return nullptr;
        wav.write(wavFile(1, 1, 48000, 24, samples));
        wav.close();
        dialogs.files.enqueue(wav.fileName());
        rig->trigger("menuLoadIR");
        return &rig->windows.formImpulseResponse;
    }

    // The frame of the dialog the real Dialogs open over the main window.
    QRect realDialogFrame(const std::function<void(QtDialogs&)>& show)
    {
        QtDialogs real;
        real.setMainWindow(&rig->main());
        QRect frame;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            frame = dialog->frameGeometry();
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
        });
        show(real);
        return frame;
    }

private slots:
    void initTestCase()
    {
        const QString expected = qEnvironmentVariable("KORVO_EXPECTED_SCREEN");
        if (!expected.isEmpty()) {
            const QSize size = QGuiApplication::primaryScreen()->geometry().size();
            QCOMPARE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), expected);
        }
    }

    void init()
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2});
    }
    void cleanup() { rig.reset(); }

    void everyWindowOpensInside_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("window");
        for (const char* where : {"where it starts", "bottom right", "top right", "middle"}) {
            for (const char* window :
                 {"parameter panel", "effect information", "preset library", "debug console",
                  "firmware upgrade", "impulse response", "new version notice"})
                QTest::addRow("%s, %s", window, where) << QString(where) << QString(window);
        }
    }

    void everyWindowOpensInside()
    {
        QFETCH(QString, where);
        QFETCH(QString, window);
        moveMainWindow(where);
        const QRect main = rig->main().frameGeometry();
        QVERIFY2(available().contains(main), qPrintable(text(main)));

        QWidget* opened = open(window);
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        const QRect frame = opened->frameGeometry();
        QVERIFY2(available().contains(frame),
                 qPrintable(text(frame) + " outside " + text(available())));
        // Where it starts, there is room beside the main window for each.
        if (where == "where it starts" && window != "new version notice")
            QVERIFY2(!frame.intersects(main), qPrintable(text(frame) + " over " + text(main)));
    }

    // On a screen lower than a window, the window is shortened to the screen
    // and what it holds scrolls. CTest runs this on a 1366x768 screen at scale
    // factor 2, lower than the tallest panel of the catalogue.
    void aWindowTallerThanTheScreenIsShortened_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("effect"); // the panel of the tallest effect
        QTest::newRow("debug console") << "debug console" << QString();
        QTest::newRow("parameter panel") << "parameter panel"
                                         << "Ping Pong Delay";
        QTest::newRow("effect information") << "effect information"
                                            << "Tape Echo";
    }

    void aWindowTallerThanTheScreenIsShortened()
    {
        QFETCH(QString, window);
        QFETCH(QString, effect);
        if (available().height() >= 676)
            QSKIP("the screen is taller than the console, the tallest window");
        moveMainWindow("where it starts");
        QWidget* opened = nullptr;
        if (window == "parameter panel") {
            select(effect);
            opened = &rig->windows.formFXParameters;
        } else {
            opened = open(window);
        }
        QVERIFY(opened && opened->isVisible());
        const QRect frame = opened->frameGeometry();
        QVERIFY2(available().contains(frame),
                 qPrintable(text(frame) + " outside " + text(available())));

        if (window == "debug console") {
            auto* trace = opened->findChild<QPlainTextEdit*>("Memo1");
            QVERIFY(trace);
            for (int i = 0; i < 200; ++i)
                rig->context.log.write(QStringLiteral("line %1").arg(i));
            QTRY_VERIFY(trace->verticalScrollBar()->maximum() > 0); // the trace scrolls
        } else if (window == "parameter panel") {
            // Every row is reached: the rows scroll, and the last control
            // comes into view when it takes the focus, beside the scroll bar.
            auto* scroll = opened->findChild<QScrollArea*>();
            QVERIFY(scroll);
            QVERIFY(scroll->widget()->height() > scroll->viewport()->height());
            QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
            QCOMPARE(scroll->viewport()->width(), scroll->widget()->width());
            QWidget* last = rig->windows.formFXParameters.reverseCheckBoxes[0];
            for (QWidget* control : scroll->widget()->findChildren<QWidget*>())
                if (control->focusPolicy() & Qt::TabFocus && control->y() > last->y())
                    last = control;
            opened->activateWindow();
            last->setFocus(Qt::TabFocusReason);
            scroll->ensureWidgetVisible(last);
            const QRect shown(last->mapTo(scroll->viewport(), QPoint()), last->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(text(shown)));
        } else {
            auto* page = rig->windows.formFXInfo.view()->widget();
            QVERIFY(opened->rect().contains(page->geometry()));
            QVERIFY(page->height() < 600);
        }
    }

    void dialogsOpenInside_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* where : {"where it starts", "bottom right", "top right"})
            QTest::newRow(where) << QString(where);
    }

    void dialogsOpenInside()
    {
        QFETCH(QString, where);
        moveMainWindow(where);
        const QRect main = rig->main().frameGeometry();
        for (const QRect& frame :
             {realDialogFrame([&](QtDialogs& d) { d.openFileName("Load", dir.path(), "*.cfg"); }),
              realDialogFrame([&](QtDialogs& d) { d.saveFileName("Save", dir.path(), "*.cfg"); }),
              realDialogFrame([](QtDialogs& d) { d.showMessage("A message"); })}) {
            QVERIFY(!frame.isNull());
            QVERIFY2(available().contains(frame),
                     qPrintable(text(frame) + " outside " + text(available())));
            QVERIFY2(frame.intersects(main), qPrintable(text(frame))); // over its window
        }
    }
};

int main(int argc, char* argv[])
{
    // As the program does: the web view is loaded as a module later on.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    TestWindowsOnScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windows_on_screen.moc"
