/*
 * Finds the pedal on the bus, links it and keeps the main window in step with the link.
 * ScanAndLink stores each device's serial number and then calls Link, which opens it through
 * OpenPedalLink and enables the controls. A disconnect by menu and a lost device both end in
 * showUnlinked. The methods share the link object, the stored serial number and the device name
 * shown in the window, so the order in which these are set matters.
 */
#include "pedal_linker.h"

#include "shell/dialogs.h"
#include "shell/editor_context.h"
#include "shell/main_window_view.h"
#include "shell/settings_commands.h"

namespace {
// OpenPedalLink appends this and showUnlinked removes it, so both must use the same text.
const QString LinkedSuffix = QStringLiteral(" linked");
}

PedalLinker::PedalLinker(EditorContext& context, MainWindowView& view, SettingsCommands& settings)
    : m_context(context), m_view(view), m_settings(settings)
{
}

void PedalLinker::log(const QString& line)
{
    m_context.log.write(line);
}

// Lists devices without opening any. After several devices, the stored serial number and
// description are those of the last one.
void PedalLinker::FindPedal()
{
    UsbLink& link = m_context.link;
    link.GetFTDeviceCount();
    for (std::uint32_t i = 0; i < link.deviceCount; ++i) {
        link.GetFTDeviceSerialNo(i);
        // Several devices' serial numbers follow each other without separator.
        m_view.setSerialMenuText(m_view.serialMenuText() + link.listedText);
        // Saved before the description is asked for, since both answers arrive in listedText and
        // the second replaces the first.
        deviceSerialNumber = link.listedText;

        link.GetFTDeviceDescription(i);
        // Only the shown name is replaced for the pedal's bridge; deviceDescription keeps the text
        // as listed.
        m_view.setDeviceName(link.listedText == QLatin1String(PedalBridgeDescription)
                                 ? QStringLiteral("Korvo")
                                 : link.listedText);
        deviceDescription = link.listedText;
    }
}

void PedalLinker::ScanAndLink()
{
    UsbLink& link = m_context.link;
    m_view.setDeviceName(QStringLiteral("Device Name"));
    link.GetFTDeviceCount();
    log(QStringLiteral("FT device count: %1").arg(link.deviceCount));
    if (link.deviceCount == 0) {
        m_context.dialogs.showMessage(QStringLiteral("No device found"));
        m_view.setDeviceName(QStringLiteral("No device found"));
        return;
    }
    // Each device is linked in turn; the last one keeps the handle.
    for (std::uint32_t i = 0; i < link.deviceCount; ++i) {
        link.GetFTDeviceSerialNo(i);
        log(QStringLiteral("FT_Device_String: ") + link.listedText);
        // OpenPedalLink opens by this member, so it must be set before Link is called.
        deviceSerialNumber = link.listedText;

        link.GetFTDeviceDescription(i);
        // Must come before Link, because OpenPedalLink adds the suffix to whatever name is shown
        // at that time.
        m_view.setDeviceName(link.listedText);
        deviceDescription = link.listedText;

        Link();
    }
}

// Changes the link's fields only and does not touch an open port; OpenPedalLink makes the calls
// that configure the port.
void PedalLinker::SetLineSettings(std::uint8_t parity)
{
    UsbLink& link = m_context.link;
    link.lineBaudRate = 115200;
    link.lineWordLength = Ft::Bits8;
    link.lineStopBits = Ft::StopBits1;
    link.lineParity = parity;
}

// The result tells only whether the port opened. The outcome of setting the baud rate and the line
// format does not change it.
bool PedalLinker::OpenPedalLink()
{
    UsbLink& link = m_context.link;
    log(QStringLiteral("serial number: ") + deviceSerialNumber);
    const bool opened = link.Open_USB_Device_By_Serial_Number(deviceSerialNumber) == Ft::Ok;
    if (opened) {
        m_view.setDeviceName(m_view.deviceName() + LinkedSuffix);
        link.UsbSetBaudRate();
        link.UsbSetDataCharacteristics();
        // Eight digits padded with zeros: handle 0xC0FF01 is logged as 0x00C0FF01. The prefix
        // stays outside toUpper, which keeps its x small.
        log(QStringLiteral("FT_HANDLE: 0x") +
            QStringLiteral("%1").arg(link.deviceHandle, 8, 16, QLatin1Char('0')).toUpper());
        log(QStringLiteral("baud rate = %1").arg(link.lineBaudRate));
        m_view.setControlEnabled(MainControl::UploadSelectedEffect, true);
        m_view.setControlEnabled(MainControl::RequestSettings, true);
        m_view.setControlEnabled(MainControl::Unlink, true);
        m_view.setControlEnabled(MainControl::ScanAndLink, false);
    }
    // In firmware upgrade mode the bootloader is probed, also after a failed open.
    if (m_context.state.firmwareUpgradeMode && probeBootloader)
        probeBootloader();
    return opened;
}

void PedalLinker::Link()
{
    // After a failed open the controls stay as they were, and ScanAndLink goes on to the next
    // device.
    if (!OpenPedalLink())
        return;
    if (m_context.state.firmwareUpgradeMode) {
        // Talking to the bootloader: no receive timer, pedalLinked stays as it was.
        m_view.setControlEnabled(MainControl::UpgradeMode, true);
        return;
    }
    // Set before getEffectFromPedal runs, so that the callback already finds the pedal marked as
    // linked.
    m_context.state.pedalLinked = true;
    m_view.setControlEnabled(MainControl::UpgradeMode, true);
    m_view.setControlEnabled(MainControl::GetFxStored, true);
    // The callback is optional, and calling an empty std::function would throw.
    if (getEffectFromPedal)
        getEffectFromPedal();
    m_view.setControlEnabled(MainControl::Midi, true);
    m_view.setControlEnabled(MainControl::Mode, true);
    log(QStringLiteral("firmware upgrade mode: ") +
        (m_context.state.firmwareUpgradeMode ? QStringLiteral("True") : QStringLiteral("False")));
    m_view.setReceiveTimerRunning(true);
}

void PedalLinker::menuDisconnectClick()
{
    // Has to go out while the port is still open, so it comes before UsbClose.
    m_settings.SendLiveMode(false);
    // Moving the switch fires its handler: a pedal in live mode hears "off" twice.
    m_view.setLiveSwitch(false);

    if (m_context.link.UsbClose() != Ft::Ok)
        return; // still open: the window keeps its linked state
    showUnlinked();
}

void PedalLinker::pedalDisconnected()
{
    UsbLink& link = m_context.link;
    if (!link.deviceLost)
        return; // unlinked in the meantime
    log(QStringLiteral("the pedal was disconnected"));
    // The switch's live-off message cannot go out; its failure stays quiet.
    m_view.setLiveSwitch(false);
    // The status is not checked, unlike in menuDisconnectClick: the device is gone, so the window
    // changes to unlinked in any case.
    link.UsbClose(); // frees the port, so that it can be opened again
    showUnlinked();
    m_view.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    m_context.dialogs.showMessage(QString::fromLatin1(DisconnectedText));
}

void PedalLinker::showUnlinked()
{
    QString name = m_view.deviceName();
    // Turns "Korvo linked" back into "Korvo"; a name without the suffix stays as it is.
    m_view.setDeviceName(name.remove(LinkedSuffix));
    m_view.setControlEnabled(MainControl::ScanAndLink, true);
    for (MainControl control :
         {MainControl::Unlink, MainControl::UploadSelectedEffect, MainControl::GetFxStored,
          MainControl::RequestSettings, MainControl::Assign, MainControl::Midi, MainControl::Mode,
          MainControl::StoreSettings, MainControl::LiveLabel})
        m_view.setControlEnabled(control, false);
    m_view.setReceiveTimerRunning(false);
    m_view.EnableDisablePanelControls(false);
}
