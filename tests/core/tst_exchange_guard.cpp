/*
 * Checks how an ExchangeGuard waits while the event loop keeps turning: a wait ends on its
 * condition or its time limit, the guard reads busy meanwhile, work given to whenIdle is held
 * until the exchange is over, and long stretches are announced by a pair of signals. Each test
 * builds its own guard, so none depends on another. They run on real time and check bounds and
 * order, not exact durations.
 */
#include "core/exchange_guard.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class TestExchangeGuard : public QObject
{
    Q_OBJECT

private slots:
    void waitEndsWhenTheAnswerComes()
    {
        ExchangeGuard guard;
        bool answered = false;
        // Fires on this same thread, so waitFor sees the answer only if it runs the event loop
        // while it waits.
        QTimer::singleShot(20, [&] { answered = true; });
        QVERIFY(guard.waitFor([&] { return answered; }, 5s));
        QVERIFY(!guard.busy());
    }

    void waitIsBoundedWhenNothingComes()
    {
        ExchangeGuard guard;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!guard.waitFor([] { return false; }, 50ms));
        QVERIFY(clock.elapsed() >= 50);
        QVERIFY(clock.elapsed() < 5000);
    }

    void timersStillRunButSeeTheGuardBusy()
    {
        ExchangeGuard guard;
        int ticks = 0, ticksWhileBusy = 0;
        QTimer tick;
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            // busy() adds 0 or 1, so the two counts match only if every tick saw the guard busy;
            // the check on ticks rules out a match of 0 with 0.
            ticksWhileBusy += guard.busy();
        });
        tick.start();
        guard.pause(30ms);
        QVERIFY(ticks > 0);
        QCOMPARE(ticksWhileBusy, ticks);
    }

    void deferredWorkRunsAfterTheExchange()
    {
        ExchangeGuard guard;
        QStringList order;
        {
            ExchangeGuard::Scope exchange(guard);
            guard.whenIdle([&] { order << "deferred"; });
            guard.pause(10ms); // a nested wait ending must not run it yet
            // Gives work released too early its chance to run, which would put "deferred" before
            // "exchange done".
            QCoreApplication::processEvents();
            order << "exchange done";
        }
        QTRY_COMPARE(order, (QStringList{"exchange done", "deferred"}));
    }

    void onlyLongPausesAreAnnounced()
    {
        ExchangeGuard guard;
        QSignalSpy started(&guard, &ExchangeGuard::longWaitStarted);
        QSignalSpy finished(&guard, &ExchangeGuard::longWaitFinished);
        guard.pause(1ms);
        QCoreApplication::processEvents();
        QCOMPARE(started.size(), 0);
        QCOMPARE(finished.size(), 0);
        guard.pause(ExchangeGuard::LongWait + 10ms);
        QCOMPARE(started.size(), 1);
        QTRY_COMPARE(finished.size(), 1);
    }

    // Erase Settings and the read-back after a link are many short waits in a
    // row: together they are one busy stretch, announced once, and it ends
    // only when the event loop is back with nothing running.
    void waitsInARowAreOneAnnouncedStretch()
    {
        ExchangeGuard guard;
        QSignalSpy started(&guard, &ExchangeGuard::longWaitStarted);
        QSignalSpy finished(&guard, &ExchangeGuard::longWaitFinished);
        const auto step = ExchangeGuard::LongWait / 4;
        // Six steps make one and a half LongWait, so the limit is passed in the second loop though
        // no single pause reaches it.
        for (int i = 0; i < 3; ++i)
            guard.pause(step);
        QCOMPARE(started.size(), 0); // three quarters of LongWait
        for (int i = 0; i < 3; ++i)
            guard.pause(step);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 0); // no event loop yet between the steps
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(started.size(), 1);
    }

    void deferredWorkRunsPromptlyWhenIdle()
    {
        ExchangeGuard guard;
        bool ran = false;
        guard.whenIdle([&] { ran = true; });
        QTRY_VERIFY(ran);
    }
};

QTEST_GUILESS_MAIN(TestExchangeGuard)
#include "tst_exchange_guard.moc"
