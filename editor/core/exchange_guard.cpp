#include "exchange_guard.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {
// Between two looks the thread sleeps this long unless told how to wait:
// long enough not to burn a core, short enough to take an answer promptly.
constexpr auto PollInterval = std::chrono::microseconds(200);
// The windows repaint at least this often during a wait.
constexpr auto LongestIdle = std::chrono::milliseconds(2);
} // namespace

ExchangeGuard::Scope::Scope(ExchangeGuard& guard) : m_guard(guard)
{
    m_guard.enter();
}

ExchangeGuard::Scope::~Scope()
{
    m_guard.leave();
}

ExchangeGuard::ExchangeGuard(QObject* parent) : QObject(parent) {}

void ExchangeGuard::enter()
{
    if (m_depth++ == 0 && !m_stretchStart)
        m_stretchStart = Clock::now();
}

void ExchangeGuard::leave()
{
    if (--m_depth > 0)
        return;
    if (!m_deferred.empty())
        QTimer::singleShot(0, this, &ExchangeGuard::runDeferred);
    // The next step of a sequence may follow at once: the stretch ends only
    // when the event loop comes back to this timer with nothing running.
    QTimer::singleShot(0, this, &ExchangeGuard::endStretchIfIdle);
}

void ExchangeGuard::announceIfLong()
{
    if (m_announced || !m_stretchStart || Clock::now() - *m_stretchStart < LongWait)
        return;
    m_announced = true;
    emit longWaitStarted();
}

void ExchangeGuard::endStretchIfIdle()
{
    if (busy() || !m_stretchStart)
        return;
    m_stretchStart.reset();
    if (m_announced) {
        m_announced = false;
        emit longWaitFinished();
    }
    emit stretchEnded();
}

bool ExchangeGuard::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
                            const IdleWait& idle)
{
    using std::chrono::microseconds;
    Scope scope(*this);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        announceIfLong();
        processEvents();
        if (ready())
            return true;
        if (linkGone())
            return false;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<microseconds>(deadline - now);
        if (idle)
            idle(std::min<microseconds>(left, LongestIdle));
        else
            std::this_thread::sleep_for(std::min<microseconds>(left, PollInterval));
    }
}

void ExchangeGuard::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ExchangeGuard::pause(std::chrono::milliseconds duration)
{
    // Nothing is looked for: the time passes in slices that keep the windows painted.
    waitFor([] { return false; }, duration,
            [](std::chrono::microseconds slice) { std::this_thread::sleep_for(slice); });
}

void ExchangeGuard::whenIdle(std::function<void()> action)
{
    m_deferred.push_back(std::move(action));
    if (!busy())
        QTimer::singleShot(0, this, &ExchangeGuard::runDeferred);
}

void ExchangeGuard::runDeferred()
{
    // An action may start an exchange of its own; the rest wait for its end.
    while (!m_deferred.empty() && !busy()) {
        auto action = std::move(m_deferred.front());
        m_deferred.erase(m_deferred.begin());
        action();
    }
}
