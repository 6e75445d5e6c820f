#pragma once

#include "core/pedal_timers.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

struct EditorContext;
class QTimer;

// Timer_USB_read runs while the receive dispatcher is on, but it does not
// poll: bytes from the pedal wake it at once (dataArrived), and it looks by
// itself only when a text the pedal sent may have ended, and every
// ReceiveSafetyTick for a wake-up that never came. A linked editor left alone
// keeps no core awake. TimerAutoRequest reads the pedal's settings two
// seconds after something changed them. Neither ever runs inside an exchange:
// what comes due then waits for its end.
class ReceiveTimers : public QObject, public PedalTimers
{
    Q_OBJECT

public:
    static constexpr auto ReceiveSafetyTick = std::chrono::milliseconds(1000);
    static constexpr auto AutoRequestDelay = std::chrono::milliseconds(2000);

    explicit ReceiveTimers(EditorContext& context, QObject* parent = nullptr);

    // What the timers drive, wired by the editor's units.
    // Reads what came from the pedal and handles it; true when bytes came.
    std::function<bool()> dispatchReceivedData;
    // When a text the pedal sent will have ended, if one is under way.
    std::function<std::optional<std::chrono::steady_clock::time_point>()> nextDeadline;
    // One settings read, as Request Settings does.
    std::function<void()> automaticRequest;

    // The link's notification: bytes came in, or the device went away.
    void dataArrived();
    void TimerAutoRequestTimer();

    QTimer* receiveTimer() const { return Timer_USB_read; }
    QTimer* autoRequestTimer() const { return TimerAutoRequest; }

    // PedalTimers
    void setReceiveTimerRunning(bool running) override;
    void startAutoRequest() override;
    void resumeHeldAutoRequest() override;
    void stopPedalTimers() override;
    void doAutomaticRequest() override;

private:
    void Timer_USB_readTimer();

    EditorContext& m_context;
    QTimer* Timer_USB_read = nullptr;
    QTimer* TimerAutoRequest = nullptr;
    bool m_autoRequestDeferred = false;
    bool m_autoRequestHeld = false; // came due in Upgrade Mode
    bool m_dispatching = false;
    bool m_dispatchDeferred = false;
};
