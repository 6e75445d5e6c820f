#pragma once

// The two timers that keep the editor in touch with a linked pedal: the
// receive dispatcher's (Timer_USB_read) and the automatic settings read's
// (TimerAutoRequest). The units start and stop them through this; the editor's
// units own them, so that the command line runs them as the windows do.
class PedalTimers
{
public:
    virtual ~PedalTimers() = default;

    // Starts or stops Timer_USB_read, which drives the receive dispatcher.
    virtual void setReceiveTimerRunning(bool running) = 0;
    // Starts TimerAutoRequest unless it runs already: one settings read
    // follows, in place of one held back until an exchange has ended.
    virtual void startAutoRequest() = 0;
    // Upgrade Mode was given up before the pedal was sent to its bootloader:
    // a settings read held back meanwhile follows now.
    virtual void resumeHeldAutoRequest() = 0;
    // Stops every timer that would talk to the pedal (the pending settings
    // read): the link is gone.
    virtual void stopPedalTimers() = 0;
    // The settings read with applyingSettings set, then Load and Save Configuration.
    virtual void doAutomaticRequest() = 0;
};
