#include "exchange_guard.h"

#include <QCoreApplication>
#include <QTimer>

#include <thread>

namespace {
// Between two looks at the link the thread sleeps this long, so that a wait
// does not burn a core, yet a one-byte bootloader reply is taken promptly.
constexpr auto PollInterval = std::chrono::microseconds(200);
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

bool ExchangeGuard::waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout)
{
    Scope scope(*this);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        processEvents();
        if (ready())
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(PollInterval);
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
    waitFor([] { return false; }, duration);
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
