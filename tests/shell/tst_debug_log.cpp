/*
 * Checks that DebugLog collects written lines and passes them to its views in batches, either once
 * the event loop runs or at once on flush(). Each test builds its own log; the console tests
 * attach a TformPrint to it and read Memo1. They flush before looking, since write() alone sends
 * no batch.
 */
#include "console/tform_print.h"
#include "shell/debug_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void aBurstOfLinesReachesTheViewsAsOneBatch()
    {
        DebugLog log;
        QSignalSpy batches(&log, &DebugLog::linesAppended);
        for (int p = 0; p < 16384; ++p)
            log.write(QStringLiteral("%1: FF").arg(p));
        // No event loop has run since the writes, so a batch sent from inside write() would be
        // counted here.
        QCOMPARE(batches.size(), 0);
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(batches.first().first().toStringList().size(), 16384);
        QCOMPARE(log.lines().size(), 16384);
        log.flush();
        QCOMPARE(batches.size(), 1); // nothing new, nothing sent
    }

    void emptyTextIsAnEmptyLine()
    {
        DebugLog log;
        log.write("a");
        log.write("");
        log.write("b");
        QCOMPARE(log.lines(), (QStringList{"a", "", "b"}));
    }

    void consoleShowsEarlierAndLaterLinesOnce()
    {
        DebugLog log;
        log.write("before");
        // "before" is still unflushed here, so it could arrive twice: from the stored lines and
        // with the pending batch.
        TformPrint console(log);
        log.write("after");
        log.flush();
        QCOMPARE(console.Memo1->toPlainText(), QString("before\nafter"));
        QCOMPARE(console.windowTitle(), QString("Debug Console"));
        QVERIFY(console.Memo1->isReadOnly());
    }

    void autoScrollFollowsTheLastLineOnlyWhenOn()
    {
        DebugLog log;
        TformPrint console(log);
        console.show();
        QScrollBar* bar = console.Memo1->verticalScrollBar();
        for (int i = 0; i < 500; ++i)
            log.write(QString::number(i));
        log.flush();
        QCOMPARE(bar->value(), bar->maximum());

        console.autoScroll = false;
        // Starting from the top, any scroll to the end would change the value from 0.
        bar->setValue(0);
        for (int i = 0; i < 500; ++i)
            log.write(QString::number(i));
        log.flush();
        QCOMPARE(bar->value(), 0);

        // Lines appended without a scroll request leave the view alone too.
        console.autoScroll = true;
        log.write("quiet", false);
        log.flush();
        QCOMPARE(bar->value(), 0);
    }
};

QTEST_MAIN(TestDebugLog)
#include "tst_debug_log.moc"
