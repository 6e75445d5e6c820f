#include "upgrade_mode.h"

#include "bootloader.h"
#include "firmware_upgrade.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "protocol/messages.h"
#include "usb/usb_link.h"

UpgradeMode::UpgradeMode(EditorContext& context, UsbLink& link, MainWindowView& mainWindow, PedalTimers& timers,
                         BootloaderClient& bootloader, FirmwareUpgrade& upgrade)
    : m_context(context), m_link(link), m_mainWindow(mainWindow), m_timers(timers), m_bootloader(bootloader),
      m_upgrade(upgrade)
{
}

bool UpgradeMode::pedalLinked() const
{
    // A link that was lost or closed is no link: armed, the next one probes.
    return m_context.state.pedalLinked && m_link.isOpen();
}

void UpgradeMode::arm()
{
    EditorState& state = m_context.state;
    m_timers.setReceiveTimerRunning(false);
    state.showUsbErrors = false;
    state.firmwareUpgradeMode = true;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, true);
}

void UpgradeMode::menuFirmwareUpgradeModeClick()
{
    EditorState& state = m_context.state;
    if (!state.firmwareUpgradeMode) {
        if (pedalLinked())
            enterBootloader();
        else
            arm(); // the next link probes
        return;
    }
    m_timers.setReceiveTimerRunning(false);
    state.showUsbErrors = false;
    state.firmwareUpgradeMode = false;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
    leaveUpgradeMode();
}

FirmwareResult UpgradeMode::enterBootloader()
{
    EditorState& state = m_context.state;
    const bool showUsbErrors = state.showUsbErrors;
    arm();
    if (!pedalLinked()) {
        state.firmwareUpgradeMode = false;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
        state.showUsbErrors = showUsbErrors;
        return {FirmwareOutcome::Refused, NotLinkedText};
    }
    // Left in its bootloader before: it is asked nothing of its application.
    if (state.pedalInBootloader)
        return probeAtLink();
    return enterFromApplication();
}

FirmwareResult UpgradeMode::enterFromApplication()
{
    EditorState& state = m_context.state;
    if (beforeUpgrading && !beforeUpgrading()) {
        state.firmwareUpgradeMode = false;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
        m_timers.setReceiveTimerRunning(true);
        m_timers.resumeHeldAutoRequest();
        return {FirmwareOutcome::Refused, NotBackedUpText};
    }
    m_timers.setReceiveTimerRunning(false); // a backup read started it again

    sendPedalMessage(m_link, m_context.guard, PedalMessages::bypass(true));
    if (!m_context.dialogs.confirm(EnterQuestion)) {
        state.firmwareUpgradeMode = false;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
        m_mainWindow.EnableEditorObjects(true);
        m_timers.setReceiveTimerRunning(true); // the pedal goes on as before
        m_timers.resumeHeldAutoRequest();
        return {FirmwareOutcome::Refused, NotEnteredText};
    }
    m_mainWindow.EnableEditorObjects(false);
    sendPedalMessage(m_link, m_context.guard, PedalMessages::enterBootloader());
    state.firmwareUpgradeMode = true;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, true);
    if (!m_bootloader.ProbeBootloader()) {
        m_context.dialogs.showMessage(FirmwareUpgrade::ProbeFailedText);
        return {FirmwareOutcome::NoAnswer, FirmwareUpgrade::ProbeFailedText};
    }
    bootloaderAnswered(EnteredText);
    return {FirmwareOutcome::Done, EnteredText};
}

FirmwareResult UpgradeMode::probeAtLink()
{
    if (!m_bootloader.ProbeBootloader(m_context.state.pedalInBootloader)) {
        m_context.dialogs.showMessage(FirmwareUpgrade::ProbeFailedText);
        return {FirmwareOutcome::NoAnswer, FirmwareUpgrade::ProbeFailedText};
    }
    bootloaderAnswered(ReadyAtLinkText);
    return {FirmwareOutcome::Done, ReadyAtLinkText};
}

void UpgradeMode::bootloaderAnswered(const QString& message)
{
    m_context.state.bootloaderEntered(QString::fromLatin1(m_link.openSerialNumber().data()));
    m_context.dialogs.showMessage(message);
    m_mainWindow.setControlVisible(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, false);
    m_mainWindow.setControlEnabled(MainControl::UploadSelectedEffect, false);
    StartFirmwareUpgrade();
}

bool UpgradeMode::offerToFinishUpgrade(const QString& serialNumber)
{
    if (!m_context.dialogs.confirm(InBootloaderQuestion.arg(serialNumber)))
        return false;
    m_context.state.firmwareUpgradeMode = true;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, true);
    return true;
}

void UpgradeMode::StartFirmwareUpgrade()
{
    m_timers.setReceiveTimerRunning(false);
    m_context.state.showUsbErrors = false;
    if (openWindow)
        openWindow();
}

void UpgradeMode::leaveUpgradeMode()
{
    EditorState& state = m_context.state;
    if ((windowShown && windowShown()) || m_upgrade.flashIncomplete()) {
        // The pedal is in its bootloader: it leaves as closing the window
        // leaves, or stays there when the user keeps a half-written flash.
        if (closeWindow)
            closeWindow();
        else
            m_upgrade.leaveBootloader();
        state.firmwareUpgradeMode = m_upgrade.flashIncomplete();
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, state.firmwareUpgradeMode);
        return;
    }
    // Only armed: nothing was sent, the application goes on as it was.
    state.showUsbErrors = true;
    // A link made while armed opened the device for a bootloader that did not
    // answer: the application runs there, unread and unheard until it is linked.
    if (m_link.isOpen() && !state.pedalLinked && linkApplication) {
        linkApplication();
        return;
    }
    m_timers.setReceiveTimerRunning(state.pedalLinked && m_link.isOpen());
    // A pedal that did not go into its bootloader plays on: its controls come back.
    m_mainWindow.settleControls();
}
