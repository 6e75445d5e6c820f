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
    ++m_depth;
}

void ExchangeGuard::leave()
{
    if (--m_depth > 0)
        return;
    if (!m_deferred.empty())
        QTimer::singleShot(0, this, &ExchangeGuard::runDeferred);
}

bool ExchangeGuard::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
                            const IdleWait& idle)
{
    using std::chrono::microseconds;
    Scope scope(*this);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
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
    const bool announced = duration >= LongWait;
    if (announced)
        emit longWaitStarted();
    // Nothing is looked for: the time passes in slices that keep the windows painted.
    waitFor([] { return false; }, duration,
            [](std::chrono::microseconds slice) { std::this_thread::sleep_for(slice); });
    if (announced)
        emit longWaitFinished();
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
