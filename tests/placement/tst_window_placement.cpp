/*
 * Checks placement arithmetic on bare rectangles, so no window or screen is needed. A slot ending
 * in _data fills a table, and QTest runs the slot of the same name once for each row, which hands
 * the row to WindowPlacement and compares the resulting rectangle. The beside table pins which
 * place is taken when the wanted side lacks room, the inside table how a frame is shifted or cut
 * to fit.
 */
#include "placement/window_placement.h"

#include <QTest>

using WindowPlacement::Side;

Q_DECLARE_METATYPE(WindowPlacement::Side)

// Where a window opens beside another, as plain geometry: inside the area
// always, beside its neighbour where there is room.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void beside_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("neighbour");
        QTest::addColumn<Side>("side");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");

        const QRect small(0, 0, 1366, 740); // 1366x768 less a panel at the bottom
        const QRect main(37, 31, 400, 416);
        QTest::newRow("right, room")
            << QSize(420, 500) << main << Side::Right << small << QRect(437, 31, 420, 500);
        QTest::newRow("below, room")
            << QSize(640, 280) << main << Side::Below << small << QRect(37, 447, 640, 280);
        // Below would end at 716 + 480 = 1196, past 740, and above would start at 300 - 480, under
        // 0. To the right x is 37 + 400 = 437, and the top moves up to 740 - 480 = 260.
        QTest::newRow("below, no room below or above: right, slid up")
            << QSize(640, 480) << QRect(37, 300, 400, 416) << Side::Below << small
            << QRect(437, 260, 640, 480);
        QTest::newRow("right, too tall for its top: slid up along the side")
            << QSize(420, 600) << QRect(37, 300, 400, 416) << Side::Right << small
            << QRect(437, 140, 420, 600);
        QTest::newRow("right, no room: left") << QSize(420, 500) << QRect(900, 31, 400, 416)
                                              << Side::Right << small << QRect(480, 31, 420, 500);
        QTest::newRow("right, no room either side: below")
            << QSize(612, 300) << QRect(437, 31, 420, 400) << Side::Right << small
            << QRect(437, 431, 612, 300);
        // Right would end at 857 + 612 = 1469, past 1366, and the other three sides are too small
        // as well. So x is pulled back to 1366 - 612 = 754, while y stays at 31 because 31 + 640
        // fits in 740.
        QTest::newRow("no side has room: moved in over the neighbour")
            << QSize(612, 640) << QRect(437, 31, 420, 610) << Side::Right << small
            << QRect(754, 31, 612, 640);
        QTest::newRow("taller than the area: cut to it")
            << QSize(506, 900) << main << Side::Below << small << QRect(437, 0, 506, 740);
        // The right end, 1800 + 300 = 2100, is beyond the area's width of 1280 but within its edge
        // at 1366 + 1280 = 2646, so the origin has to be counted in.
        QTest::newRow("area not at the origin (a second screen, a panel on the left)")
            << QSize(300, 200) << QRect(1400, 10, 400, 416) << Side::Right
            << QRect(1366, 0, 1280, 720) << QRect(1800, 10, 300, 200);
    }

    void beside()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, neighbour);
        QFETCH(Side, side);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        const QRect placed = WindowPlacement::beside(frame, neighbour, side, available);
        QVERIFY2(available.contains(placed), qPrintable(toText(placed)));
        QCOMPARE(placed, expected);
    }

    void inside_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside already") << QRect(10, 10, 100, 100) << QRect(10, 10, 100, 100);
        // The size is kept and the corner moves: 1366 - 200 = 1166 and 720 - 100 = 620.
        QTest::newRow("past the right and bottom")
            << QRect(1300, 700, 200, 100) << QRect(1166, 620, 200, 100);
        QTest::newRow("past the left and top")
            << QRect(-50, -20, 200, 100) << QRect(0, 0, 200, 100);
        QTest::newRow("larger than the area")
            << QRect(100, 100, 2000, 1000) << QRect(0, 0, 1366, 720);
    }

    void inside()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::inside(frame, QRect(0, 0, 1366, 720)), expected);
    }

private:
    static QString toText(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
};

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
