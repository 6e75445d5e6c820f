#include "editor_rig.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

// While the editor waits for the pedal the main window keeps painting and
// shows that it is busy: a moving bar and the busy cursor.
class TestBusyIndicator : public QObject
{
    Q_OBJECT

    // Counts the paint events of one widget.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };

    // What a look at the main window during a wait found.
    struct Seen
    {
        int looks = 0;
        int barShown = 0;
        int busyCursor = 0;
    };

private slots:
    void eraseSettingsShowsTheWaitAndRepaints()
    {
        ScriptedDialogs dialogs; // Yes to the question
        EditorRig rig(dialogs, {.effectNumber = 2});
        rig.main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.main()));
        rig.link();
        auto* bar = rig.find<QProgressBar>("busyIndicator");
        QTRY_VERIFY(!bar->isVisible()); // the link's read-back may have shown it
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        PaintCounter counter;
        rig.main().installEventFilter(&counter);
        Seen seen;
        QTimer look;
        look.setInterval(200);
        connect(&look, &QTimer::timeout, [&] {
            ++seen.looks;
            seen.barShown += bar->isVisible();
            const QCursor* cursor = QApplication::overrideCursor();
            seen.busyCursor += cursor && cursor->shape() == Qt::WaitCursor;
            rig.main().update(); // something to paint, as a window moved over it would ask
        });
        look.start();
        rig.trigger("menuEraseSettings"); // returns when the erasing has ended
        look.stop();

        // About eight seconds of the pedal's EEPROM pauses, seen every 0.2 s.
        QVERIFY2(seen.looks >= 20, qPrintable(QString::number(seen.looks)));
        // Hidden for the first 0.3 s at most, then shown to the end.
        QVERIFY2(seen.barShown >= seen.looks - 2, qPrintable(QString::number(seen.barShown)));
        QVERIFY2(seen.busyCursor >= seen.looks - 2, qPrintable(QString::number(seen.busyCursor)));
        QVERIFY2(counter.paints >= seen.looks / 2, qPrintable(QString::number(counter.paints)));

        // Gone once the event loop is back.
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        rig.main().removeEventFilter(&counter);
    }
};

QTEST_MAIN(TestBusyIndicator)
#include "tst_busy_indicator.moc"
