#include "receive_timers.h"

#include "core/editor_context.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

ReceiveTimers::ReceiveTimers(EditorContext& context, QObject* parent)
    : QObject(parent), m_context(context)
{
    auto timer = [this](const char* name, std::chrono::milliseconds interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        return t;
    };
    Timer_USB_read = timer("Timer_USB_read", ReceiveSafetyTick);
    Timer_USB_read->setTimerType(Qt::PreciseTimer);
    connect(Timer_USB_read, &QTimer::timeout, this, &ReceiveTimers::Timer_USB_readTimer);
    TimerAutoRequest = timer("TimerAutoRequest", AutoRequestDelay);
    connect(TimerAutoRequest, &QTimer::timeout, this, &ReceiveTimers::TimerAutoRequestTimer);
}

void ReceiveTimers::dataArrived()
{
    // Read from the event loop, never inside the port's own notification.
    if (Timer_USB_read->isActive() && !m_dispatching)
        Timer_USB_read->start(0);
}

void ReceiveTimers::Timer_USB_readTimer()
{
    using namespace std::chrono;
    if (m_context.guard.busy()) {
        // An exchange or a pause runs: the dispatcher looks once it has ended.
        Timer_USB_read->start(ReceiveSafetyTick);
        if (!std::exchange(m_dispatchDeferred, true)) {
            m_context.guard.whenIdle([timers = QPointer<ReceiveTimers>(this)] {
                if (!timers)
                    return;
                timers->m_dispatchDeferred = false;
                timers->dataArrived();
            });
        }
        return;
    }
    m_dispatching = true;
    const bool received = dispatchReceivedData && dispatchReceivedData();
    m_dispatching = false;
    if (!Timer_USB_read->isActive())
        return; // a handler stopped the dispatcher
    // After bytes, look once more at once: more may have come while reading.
    auto next = received ? milliseconds(0) : ReceiveSafetyTick;
    if (const auto deadline = nextDeadline ? nextDeadline() : std::nullopt)
        next = std::min(next, ceil<milliseconds>(*deadline - steady_clock::now()));
    Timer_USB_read->start(std::max(next, milliseconds(0)));
}

void ReceiveTimers::doAutomaticRequest()
{
    if (automaticRequest)
        automaticRequest();
}

void ReceiveTimers::TimerAutoRequestTimer()
{
    // In Upgrade Mode the pedal has been asked for its bootloader, or soon
    // will be: its application's settings are not read.
    if (m_context.state.firmwareUpgradeMode) {
        TimerAutoRequest->stop();
        m_autoRequestHeld = true;
        return;
    }
    // Never inside a running exchange: the request waits until it has ended.
    if (m_context.guard.busy()) {
        TimerAutoRequest->stop();
        if (!std::exchange(m_autoRequestDeferred, true)) {
            m_context.guard.whenIdle([timers = QPointer<ReceiveTimers>(this)] {
                if (!timers)
                    return;
                timers->m_autoRequestDeferred = false;
                // Started again meanwhile (an upload's status): that run reads.
                if (timers->TimerAutoRequest->isActive())
                    return;
                if (timers->m_context.state.firmwareUpgradeMode)
                    timers->m_autoRequestHeld = true;
                else
                    timers->doAutomaticRequest();
            });
        }
        return;
    }
    doAutomaticRequest();
    TimerAutoRequest->stop(); // only now, so a start during the request adds none
}

void ReceiveTimers::stopPedalTimers()
{
    TimerAutoRequest->stop();
    m_autoRequestHeld = false;
}

void ReceiveTimers::resumeHeldAutoRequest()
{
    if (std::exchange(m_autoRequestHeld, false))
        startAutoRequest();
}

void ReceiveTimers::startAutoRequest()
{
    // A read held back until an exchange ends gives way to this one: after
    // an upload's status text the pedal's new effect is read two seconds
    // later, not its old one as soon as the upload has ended.
    if (!TimerAutoRequest->isActive())
        TimerAutoRequest->start();
}

void ReceiveTimers::setReceiveTimerRunning(bool running)
{
    // On again: what came while the dispatcher was off is taken at once.
    if (running)
        Timer_USB_read->start(0);
    else
        Timer_USB_read->stop();
}
