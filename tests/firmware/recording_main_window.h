/*
 * Stands in for both the view and the timer interface that the firmware units call, so that one
 * object can be passed for both and the units run without widgets. Setters that tests care about
 * store their last value, add to a list or raise a counter; the rest do nothing. The units write
 * through the interfaces, and the tests then read the public fields directly. Nothing here calls
 * back into the units, so no timer fires and no menu action runs by itself.
 */
#pragma once

#include "core/main_window_view.h"
#include "core/pedal_timers.h"

#include <QList>
#include <QStringList>

#include <map>

// The main window as the units see it, without a window: it keeps what they
// show, so that a test reads the check marks, the enabled controls and the
// receive timer as the window would show them.
class RecordingMainWindow : public MainWindowView, public PedalTimers
{
public:
    void setControlEnabled(MainControl control, bool on) override { enabled[control] = on; }
    // A control that was never set reads as disabled, whatever a real window would show at its
    // start.
    bool isControlEnabled(MainControl control) const override { return value(enabled, control); }
    void setControlVisible(MainControl control, bool on) override { visible[control] = on; }
    void setControlChecked(MainControl control, bool on) override { checked[control] = on; }
    bool isControlChecked(MainControl control) const override { return value(checked, control); }
    void setControlFocus(MainControl) override {}

    // Every item gets index 0 and its callback is dropped, so a test cannot trigger a menu action
    // through this class.
    int addMenuItem(MainMenu, const QString&, bool, std::function<void()>) override { return 0; }
    void setMenuItemChecked(MainMenu, int, bool) override {}

    void setDeviceName(const QString& text) override { m_deviceName = text; }
    void setSerialMenuText(const QString& text) override { m_serialMenuText = text; }
    void setFirmwareVersionText(const QString&) override {}
    void setLiveLabelText(const QString&) override {}
    void setLiveSwitch(bool on) override { m_live = on; }
    void setStatusText(const QString&) override {}
    void showStatusMessage(const QString& text) override { statusMessages << text; }
    void checkBank(int) override {}
    QRect windowFrame() const override { return {37, 31, 400, 392}; }

    void setReceiveTimerRunning(bool running) override { receiveTimerRunning = running; }
    void startAutoRequest() override {}
    void resumeHeldAutoRequest() override { ++heldRequestsResumed; }
    void stopPedalTimers() override {}
    void doAutomaticRequest() override {}
    // Keeps the whole history, so a test can check the final state with last() even when a
    // sequence switches the controls off and on again.
    void EnableEditorObjects(bool status) override { editorObjects << status; }
    void settleControls() override { ++settled; }
    void EnableDisablePanelControls(bool) override {}

    std::map<MainControl, bool> enabled;
    std::map<MainControl, bool> visible;
    std::map<MainControl, bool> checked;
    bool receiveTimerRunning = false;
    int heldRequestsResumed = 0;
    int settled = 0;
    // Every EnableEditorObjects call, in order.
    QList<bool> editorObjects;
    QStringList statusMessages;

private:
    // Uses find because the map is const here and a lookup must not add an entry; a control
    // without an entry gives false.
    static bool value(const std::map<MainControl, bool>& states, MainControl control)
    {
        const auto found = states.find(control);
        return found != states.end() && found->second;
    }

    QString m_deviceName;
    QString m_serialMenuText;
    bool m_live = false;
};
