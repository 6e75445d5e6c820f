#include "device_follower.h"

#include "pedal_linker.h"

#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "usb/usb_link.h"

#include <memory>
#include <utility>

namespace {
const QString Yes = QStringLiteral("YES");
const QString No = QStringLiteral("NO");
} // namespace

DeviceFollower::DeviceFollower(EditorContext& context, UsbLink& link, MainWindowView& view,
                               PedalLinker& linker)
    : m_context(context), m_link(link), m_view(view), m_linker(linker),
      m_emptyDeviceName(PedalLinker::DeviceLabelStart),
      m_emptySerialMenu(PedalLinker::SerialLabelStart)
{
}

void DeviceFollower::start()
{
    const QString file = m_context.settingsFiles.linkAutomaticallyFile();
    m_linkAutomatically = m_context.settingsFiles.read(file).value_or(No) == Yes;
    m_view.setControlChecked(MainControl::LinkAutomatically, m_linkAutomatically);
    // What is plugged in at start waits for the user, as it always did.
    const bool showErrors = std::exchange(m_context.state.showUsbErrors, false);
    m_link.GetFTDeviceCount();
    m_knownPedals.clear();
    for (std::uint32_t i = 0; i < m_link.deviceCount(); ++i) {
        m_link.GetFTDeviceDescription(i);
        if (m_link.listedText() != QLatin1String(PedalLinker::PedalBridgeDescription))
            continue;
        m_link.GetFTDeviceSerialNo(i);
        m_knownPedals.append(m_link.listedText());
    }
    m_context.state.showUsbErrors = showErrors;
}

void DeviceFollower::setLinkAutomatically(bool on)
{
    m_linkAutomatically = on;
    const QString file = m_context.settingsFiles.linkAutomaticallyFile();
    QString error;
    if (!m_context.settingsFiles.write(file, on ? Yes : No, &error))
        m_context.log.write(QStringLiteral("Link Automatically not remembered: ") + error);
}

void DeviceFollower::devicesChanged()
{
    // Several changes before the look (a burst of udev events) make one look;
    // during an exchange the list waits until it has ended.
    if (std::exchange(m_lookPending, true))
        return;
    lookWhenFree();
}

void DeviceFollower::lookWhenFree()
{
    // After a running exchange, and after a running scan with its messages:
    // a pedal that appears during a scan is never linked inside it.
    m_linker.whenNotScanning([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired())
            return; // the editor's windows went first
        if (m_linker.scanning()) {
            lookWhenFree();
            return;
        }
        m_lookPending = false;
        follow();
    });
}

void DeviceFollower::linkLost()
{
    m_knownPedals.removeAll(m_linker.deviceSerialNumber);
    devicesChanged();
}

DeviceFollower::Listing DeviceFollower::listAndShow()
{
    const bool linked = m_link.isOpen();
    const bool showErrors = std::exchange(m_context.state.showUsbErrors, false);
    m_link.GetFTDeviceCount();
    QString serials;
    QString name = m_emptyDeviceName;
    QString serialNumber, description;
    Listing listing;
    for (std::uint32_t i = 0; i < m_link.deviceCount(); ++i) {
        m_link.GetFTDeviceSerialNo(i);
        serialNumber = m_link.listedText();
        serials += serialNumber; // without separator, as the start-up listing shows them
        listing.devices.append(serialNumber);
        m_link.GetFTDeviceDescription(i);
        description = m_link.listedText();
        const bool pedal = description == QLatin1String(PedalLinker::PedalBridgeDescription);
        name = pedal ? QStringLiteral("Korvo") : description;
        if (pedal)
            listing.pedals.append(serialNumber);
    }
    m_context.state.showUsbErrors = showErrors;
    m_linker.showSerialNumbers(m_emptySerialMenu + serials);
    if (!linked) {
        // The last device listed is the one Link opens, as after the start-up listing.
        m_linker.showDeviceLabel(name);
        m_linker.deviceSerialNumber = serialNumber;
        m_linker.deviceDescription = description;
    }
    return listing;
}

void DeviceFollower::follow()
{
    const Listing listing = listAndShow();
    const QStringList& pedals = listing.pedals;
    EditorState& state = m_context.state;
    // A pedal left in its bootloader that was pulled starts anew when it is back.
    if (state.pedalInBootloader && !m_link.isOpen() &&
        !listing.devices.contains(state.bootloaderDeviceSerial))
        state.bootloaderLeft();
    QStringList appeared;
    for (const QString& pedal : pedals) {
        if (!m_knownPedals.contains(pedal))
            appeared.append(pedal);
    }
    m_knownPedals = pedals;
    m_context.log.write(QStringLiteral("devices changed: %1 listed").arg(m_link.deviceCount()));
    // A linked editor keeps its pedal; a firmware upgrade links on its own terms.
    if (appeared.isEmpty() || m_link.isOpen() || m_context.state.firmwareUpgradeMode ||
        m_context.state.pedalInBootloader)
        return;
    if (m_linkAutomatically)
        m_linker.linkAppeared(appeared);
    else
        m_view.setStatusText(PluggedInText);
}
