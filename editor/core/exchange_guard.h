#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// Owns the editor's waits. The editor is single-threaded: an exchange with the
// pedal waits for its answer in place, and pauses after writes block. While
// any of them runs, the windows keep repainting but user input is held back
// until it ends, the receive dispatcher skips its ticks (busy()), and work
// queued with whenIdle() runs only after it. Every wait is bounded. Waits
// that follow each other without the event loop coming back in between (the
// steps of Erase Settings, the read-back after a link) make one busy
// stretch, which is announced once it has lasted LongWait.
class ExchangeGuard : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // Marks an exchange as running for its lifetime; scopes may nest.
    class Scope
    {
    public:
        explicit Scope(ExchangeGuard& guard);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ExchangeGuard& m_guard;
    };

    explicit ExchangeGuard(QObject* parent = nullptr);

    bool busy() const { return m_depth > 0; }

    // Blocks for at most the given time, or less when something may be ready.
    using IdleWait = std::function<void(std::chrono::microseconds)>;

    // Waits until `ready` holds or `timeout` has passed; returns whether it
    // holds. Between looks it calls `idle` (a short sleep when none is given):
    // a wait for the link blocks there until bytes arrive.
    bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
                 const IdleWait& idle = {});
    // A pause after a write, during which nothing else reaches the pedal.
    void pause(std::chrono::milliseconds duration);
    // Lets the windows repaint and timers run once, holding back user input.
    static void processEvents();
    // Runs `action` from the event loop as soon as no exchange is running.
    void whenIdle(std::function<void()> action);

    // Asked at every look of every wait (pauses included): while it holds,
    // the link the exchanges talk over has gone, and each wait ends at once,
    // unanswered, instead of running on against a dead link.
    void setLinkGoneCheck(std::function<bool()> linkGone) { m_linkGone = std::move(linkGone); }

    // A busy stretch that lasts this long is announced, so the windows can
    // show that the editor is busy; shorter ones pass unseen.
    static constexpr auto LongWait = std::chrono::milliseconds(300);

signals:
    // The running stretch has lasted LongWait.
    void longWaitStarted();
    // The stretch announced ended: the event loop is back with no wait running.
    void longWaitFinished();
    // Any busy stretch ended, long or short: nothing waits for the pedal now,
    // so the controls may take the state the link calls for.
    void stretchEnded();

private:
    void enter();
    void leave();
    void runDeferred();
    // Announces the running stretch once it has lasted LongWait.
    void announceIfLong();
    // Ends the stretch unless a wait began again since its last one ended.
    void endStretchIfIdle();

    bool linkGone() const { return m_linkGone && m_linkGone(); }

    int m_depth = 0;
    // When the running busy stretch began, and whether it was announced.
    std::optional<Clock::time_point> m_stretchStart;
    bool m_announced = false;
    std::function<bool()> m_linkGone;
    std::vector<std::function<void()>> m_deferred;
};
