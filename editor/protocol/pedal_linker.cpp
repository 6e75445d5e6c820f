/*
 * Lists the FTDI devices, opens one of them and keeps the window's controls in step with the link.
 * A scan puts one device's serial number and description into the public fields; mayLink() and
 * Link() then work on those, so a device has to be listed before it is linked. Link() opens the
 * port and, outside firmware upgrade mode, learns from the getEffectFromPedal callback whether a
 * pedal answered. showUnlinked() takes the window back after a failed probe, an unlink or a lost
 * device. Actions that must not run into a scan are held until its ScanScope ends.
 */
#include "pedal_linker.h"

#include "hex_text.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "usb/usb_link.h"

#include <utility>

namespace {
}

// The four objects are kept by reference and must outlive the linker.
PedalLinker::PedalLinker(EditorContext& context, UsbLink& link, MainWindowView& view, PedalTimers& timers)
    : m_context(context), m_link(link), m_view(view), m_timers(timers)
{
}

namespace {
// A pedal answered the link, whether or not its firmware will do.
bool answeredLink(Outcome outcome)
{
    // Refused counts too: a scan of several devices stops at a pedal with too old firmware instead
    // of searching on. NoPedal and NoAnswer let it continue.
    return outcome == Outcome::Done || outcome == Outcome::Refused;
}
} // namespace

void PedalLinker::log(const QString& line)
{
    m_context.log.write(line);
}

void PedalLinker::showDeviceLabel(const QString& text)
{
    // The text is kept as well as shown, because OpenPedalLink() appends its suffix to it and
    // showUnlinked() takes the suffix off again.
    m_deviceLabel = text;
    m_view.setDeviceName(text);
}

void PedalLinker::showSerialNumbers(const QString& text)
{
    m_serialLabel = text;
    m_view.setSerialMenuText(text);
}

void PedalLinker::FindPedal()
{
    m_link.GetFTDeviceCount();
    for (std::uint32_t i = 0; i < m_link.deviceCount(); ++i) {
        m_link.GetFTDeviceSerialNo(i);
        // Several devices' serial numbers follow each other without separator.
        showSerialNumbers(m_serialLabel + m_link.listedText());
        // Both queries hand their result back through listedText(), so the serial number is copied
        // before the description is asked for. With several devices the fields end up holding the
        // last one.
        deviceSerialNumber = m_link.listedText();

        m_link.GetFTDeviceDescription(i);
        showDeviceLabel(m_link.listedText() == QLatin1String(PedalBridgeDescription)
                                 ? QStringLiteral("Korvo")
                                 : m_link.listedText());
        // The field keeps the device's own description; the name shown in its place above is for
        // the label only.
        deviceDescription = m_link.listedText();
    }
}

// The exchange returns the flag's former value: the first scope finds false and becomes the
// outermost, while one inside it finds true and leaves both the flag and the waiting actions to
// the first.
PedalLinker::ScanScope::ScanScope(PedalLinker& linker)
    : m_linker(linker), m_outermost(!std::exchange(linker.m_scanning, true))
{
}

PedalLinker::ScanScope::~ScanScope()
{
    if (!m_outermost)
        return;
    // The flag falls first and the list is moved out before the loop, so an action that starts a
    // scan or queues another cannot change the vector being walked.
    m_linker.m_scanning = false;
    for (auto& action : std::exchange(m_linker.m_afterScan, {}))
        m_linker.m_context.guard.whenIdle(std::move(action));
}

// Either way the action ends up with the guard's whenIdle(); a running scan only delays handing it
// over, and the order of the calls is kept.
void PedalLinker::whenNotScanning(std::function<void()> action)
{
    if (m_scanning)
        m_afterScan.push_back(std::move(action));
    else
        m_context.guard.whenIdle(std::move(action));
}

// Must come before mayLink() and Link(), which both read deviceSerialNumber. Setting the label
// afresh also drops a suffix left from an earlier link.
void PedalLinker::takeListed(std::uint32_t index)
{
    m_link.GetFTDeviceSerialNo(index);
    deviceSerialNumber = m_link.listedText();
    m_link.GetFTDeviceDescription(index);
    deviceDescription = m_link.listedText();
    showDeviceLabel(deviceDescription);
}

void PedalLinker::linkAppeared(const QStringList& serialNumbers)
{
    ScanScope scan(*this);
    m_link.GetFTDeviceCount();
    log(QStringLiteral("FT device count: %1").arg(m_link.deviceCount()));
    // A link that is already open ends the loop before its first turn, so a newly plugged pedal
    // does not displace it.
    for (std::uint32_t i = 0; i < m_link.deviceCount() && !m_link.isOpen(); ++i) {
        m_link.GetFTDeviceSerialNo(i);
        if (!serialNumbers.contains(m_link.listedText()))
            continue; // there before: not probed
        takeListed(i);
        log(QStringLiteral("linking the pedal that appeared: ") + deviceSerialNumber);
        if (!mayLink())
            continue;
        // While this is set, a time-out in ReceivePath::waitForAnswer() shows no box. It is
        // cleared right after the attempt, or later time-outs would go unreported too.
        m_context.state.probingQuietly = true;
        const bool answered = answeredLink(Link());
        m_context.state.probingQuietly = false;
        if (answered) {
            m_context.dialogs.withdrawMessage(QString::fromLatin1(DisconnectedText));
            m_view.showStatusMessage(LinkedDeviceText.arg(deviceDescription, deviceSerialNumber));
            return;
        }
        // A device that opened but stayed silent is still open here. Left so, it would end the
        // loop, and the next pedal would not be tried.
        if (m_link.isOpen())
            m_link.UsbClose();
        showUnlinked();
        m_view.showStatusMessage(AppearedSilentText.arg(deviceDescription, deviceSerialNumber));
    }
}

void PedalLinker::ScanAndLink()
{
    ScanScope scan(*this);
    showDeviceLabel(QStringLiteral("Device Name"));
    m_link.GetFTDeviceCount();
    log(QStringLiteral("FT device count: %1").arg(m_link.deviceCount()));
    if (m_link.deviceCount() == 0) {
        m_context.dialogs.showMessage(QStringLiteral("No device found"));
        showDeviceLabel(QStringLiteral("No device found"));
        return;
    }
    const std::uint32_t count = m_link.deviceCount();
    // One device is linked as it is; of several, only the pedal stays open.
    const bool several = count > 1 && !m_context.state.firmwareUpgradeMode;
    for (std::uint32_t i = 0; i < count; ++i) {
        m_link.GetFTDeviceSerialNo(i);
        log(QStringLiteral("FT_Device_String: ") + m_link.listedText());
        deviceSerialNumber = m_link.listedText();

        m_link.GetFTDeviceDescription(i);
        showDeviceLabel(m_link.listedText());
        deviceDescription = m_link.listedText();

        if (!mayLink()) {
            log(QStringLiteral("left in its bootloader, not linked: ") + deviceSerialNumber);
            showDeviceLabel(deviceDescription);
            continue;
        }
        // A lone device is linked without the quiet flag, so a silent pedal is reported by the
        // read itself, and its port stays open.
        if (!several) {
            Link();
            continue;
        }
        m_context.state.probingQuietly = true;
        const bool answered = answeredLink(Link());
        m_context.state.probingQuietly = false;
        if (answered) {
            m_context.dialogs.showMessage(
                LinkedDeviceText.arg(deviceDescription, deviceSerialNumber));
            return;
        }
        log(QStringLiteral("no pedal on ") + deviceSerialNumber);
        if (m_link.isOpen())
            m_link.UsbClose(); // another adapter stays free for its own program
        showUnlinked();
    }
    // With several devices this is reached only when none was linked: the first that answers
    // returns from inside the loop.
    if (several) {
        showDeviceLabel(QStringLiteral("Device Name"));
        m_context.dialogs.showMessage(NoPedalAnsweredText.arg(count));
    }
}

bool PedalLinker::mayLink()
{
    const EditorState& state = m_context.state;
    // The pedal this editor left in its bootloader hears no application
    // message: it is linked for its upgrade or not at all.
    if (!state.pedalInBootloader || state.firmwareUpgradeMode ||
        deviceSerialNumber != state.bootloaderDeviceSerial)
        return true;
    // Only the device with the remembered serial number gets this far. With no callback set, it is
    // not linked.
    return offerToFinishUpgrade && offerToFinishUpgrade(deviceSerialNumber);
}

// Only the parity varies; rate, word length and stop bits are fixed. Call it before
// OpenPedalLink(), which configures the line after opening.
void PedalLinker::SetLineSettings(std::uint8_t parity)
{
    m_link.setLine(
        {.baudRate = 115200, .wordLength = Ft::Bits8, .stopBits = Ft::StopBits1, .parity = parity});
}

bool PedalLinker::OpenPedalLink()
{
    log(QStringLiteral("serial number: ") + deviceSerialNumber);
    const bool opened = m_link.Open_USB_Device_By_Serial_Number(deviceSerialNumber) == Ft::Ok;
    if (opened) {
        // "Korvo" becomes "Korvo linked". showUnlinked() removes the same constant, so the two
        // must keep using it.
        showDeviceLabel(m_deviceLabel + LinkedSuffix);
        m_link.UsbSetBaudRate();
        m_link.UsbSetDataCharacteristics();
        m_link.UsbSetLatencyTimer(ApplicationLatencyTimer);
        log(QStringLiteral("FT_HANDLE: 0x") + hexNumber(m_link.deviceHandle(), 8));
        log(QStringLiteral("baud rate = %1").arg(m_link.line().baudRate));
        m_view.setControlEnabled(MainControl::UploadSelectedEffect, true);
        m_view.setControlEnabled(MainControl::RequestSettings, true);
        m_view.setControlEnabled(MainControl::Unlink, true);
        m_view.setControlEnabled(MainControl::ScanAndLink, false);
    }
    // In firmware upgrade mode the bootloader is probed, also after a failed open.
    if (m_context.state.firmwareUpgradeMode && probeBootloader)
        probeBootloader();
    // The result tells of the open alone; what the bootloader probe found does not change it.
    return opened;
}

Outcome PedalLinker::Link()
{
    if (!OpenPedalLink())
        return Outcome::NoPedal;
    if (m_context.state.firmwareUpgradeMode) {
        // Talking to the bootloader: no receive timer, pedalLinked stays as it was.
        m_view.setControlEnabled(MainControl::UpgradeMode, true);
        return Outcome::Done;
    }
    // NoAnswer leaves the port open, the controls enabled and the receive timer running. Closing
    // the port and calling showUnlinked() is up to the caller, as both scans do when they probe
    // quietly.
    if (!linkApplication())
        return Outcome::NoAnswer;
    return m_context.state.pedalFirmwareRefused ? Outcome::Refused : Outcome::Done;
}

bool PedalLinker::linkApplication()
{
    m_context.state.pedalLinked = true;
    m_view.setControlEnabled(MainControl::UpgradeMode, true);
    m_view.setControlEnabled(MainControl::GetFxStored, true);
    // Without a callback there is nothing to ask, and the pedal counts as having answered.
    const bool answered = !getEffectFromPedal || getEffectFromPedal();
    m_view.setControlEnabled(MainControl::Midi, true);
    m_view.setControlEnabled(MainControl::Mode, true);
    log(QStringLiteral("firmware upgrade mode: ") +
        (m_context.state.firmwareUpgradeMode ? QStringLiteral("True") : QStringLiteral("False")));
    // Started after the read-back, and also when no pedal answered; showUnlinked() stops it.
    m_timers.setReceiveTimerRunning(true);
    return answered;
}

void PedalLinker::menuDisconnectClick()
{
    // Live off has to go out while the port is still open, so it comes before the close.
    if (sendLiveOff)
        sendLiveOff();
    // Moving the switch fires its handler: a pedal in live mode hears "off" twice.
    m_view.setLiveSwitch(false);

    if (m_link.UsbClose() != Ft::Ok)
        return; // still open: the window keeps its linked state
    showUnlinked();
}

void PedalLinker::pedalDisconnected()
{
    if (!m_link.deviceLost())
        return; // unlinked in the meantime
    log(QStringLiteral("the pedal was disconnected"));
    m_context.state.bootloaderLeft(); // plugged in again, it starts anew
    // The switch's live-off message cannot go out; its failure stays quiet.
    m_view.setLiveSwitch(false);
    m_link.UsbClose(); // frees the port, so that it can be opened again
    showUnlinked();
    m_view.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    // The box comes last, when the port is released and the window already shows its unlinked
    // state. linkAppeared() withdraws it by this very text, so both must use the same constant.
    m_context.dialogs.showMessage(QString::fromLatin1(DisconnectedText));
}

void PedalLinker::showUnlinked()
{
    m_context.state.pedalFirmwareRefused = false; // the next pedal linked is read anew
    // remove() changes the string in place, so it works on a copy. A label without the suffix
    // comes through unchanged, which lets this run after a failed open as well.
    QString name = m_deviceLabel;
    showDeviceLabel(name.remove(LinkedSuffix));
    m_view.setControlEnabled(MainControl::ScanAndLink, true);
    // A control that needs the open port belongs in this list, or it would stay usable after the
    // link has ended. UpgradeMode is not touched here.
    for (MainControl control :
         {MainControl::Unlink, MainControl::UploadSelectedEffect, MainControl::GetFxStored,
          MainControl::RequestSettings, MainControl::Assign, MainControl::Midi, MainControl::Mode,
          MainControl::StoreSettings, MainControl::LiveLabel})
        m_view.setControlEnabled(control, false);
    m_timers.setReceiveTimerRunning(false);
    m_timers.stopPedalTimers();
    m_view.EnableDisablePanelControls(false);
}
