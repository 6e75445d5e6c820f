#pragma once

#include "core/outcome.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct EditorContext;
class MainWindowView;
class PedalTimers;
class UsbLink;

// Finds the pedal on the bus, links it ("Scan and Link") and unlinks it. Every
// FTDI device is taken as the pedal; the bridge's default description
// "FT230X Basic UART" is shown as "Korvo" at start-up.
class PedalLinker
{
public:
    static constexpr std::uint8_t PARITY_NONE = 0;
    static constexpr std::uint8_t PARITY_EVEN = 2;
    static constexpr const char* PedalBridgeDescription = "FT230X Basic UART";
    // The pedal's application is heard through the bridge's default latency
    // timer: its messages are framed whatever the packets, and a longer timer
    // sends fewer packets to the host.
    static constexpr std::uint8_t ApplicationLatencyTimer = 16;

    // What the device label and the serial number's menu entry start with.
    static inline const QString DeviceLabelStart = QStringLiteral("Device Name: ");
    static inline const QString SerialLabelStart = QStringLiteral("Device Serial: ");
    static inline const QString LinkedSuffix = QStringLiteral(" linked");

    PedalLinker(EditorContext& context, UsbLink& link, MainWindowView& view, PedalTimers& timers);

    // The device label and the serial numbers listed, as the window shows them.
    QString deviceLabel() const { return m_deviceLabel; }
    void showDeviceLabel(const QString& text);
    void showSerialNumbers(const QString& text);

    // Start-up listing: shows the pedal's name and serial number, opens nothing.
    void FindPedal();
    // "Scan and Link": lists the devices and links the pedal. With several
    // devices each is tried quietly, the first whose pedal answers is kept and
    // the others are closed; the user is told once which one was linked.
    void ScanAndLink();
    // Link Automatically: links the first of these pedals (serial numbers)
    // that answers, as Scan and Link would, and opens no other device. It
    // tries quietly: what went wrong is said in the status bar, and a box
    // saying the link was lost is closed once the pedal is linked again.
    void linkAppeared(const QStringList& serialNumbers);
    // A scan runs, its messages included: a pedal that appears meanwhile
    // waits for its end, so that scans never nest.
    bool scanning() const { return m_scanning; }
    // Runs `action` from the event loop once no scan runs.
    void whenNotScanning(std::function<void()> action);
    // Stores the line settings for the next configuration of the device.
    void SetLineSettings(std::uint8_t parity);
    // Opens the device of deviceSerialNumber and configures its line.
    bool OpenPedalLink();
    // Opens the device and finishes the link as the mode requires; true when
    // the device opened and (in normal mode) its pedal answered.
    // Done: linked (and in normal mode its pedal answered); NoPedal: the
    // device did not open; NoAnswer: no pedal answered on it; Refused: its
    // firmware is too old for this editor.
    Outcome Link();
    // The application's side of a link on the open device: the pedal's effect
    // and settings are read back and the receive timer runs.
    bool linkApplication();
    // "Unlink".
    void menuDisconnectClick();
    // The device went away under the link (UsbLink::deviceLost()): the port is
    // released, the window returns to its unlinked state and the user is told
    // once. "Scan and Link" links the pedal again when it is back.
    void pedalDisconnected();

    static inline const QString NoPedalAnsweredText = QStringLiteral(
        "None of the %1 devices found answered as a Korvo pedal. Check that the pedal is "
        "switched on, then choose Connection > Scan and Link again.");
    static inline const QString LinkedDeviceText =
        QStringLiteral("Linked to the pedal on %1 (serial number %2).");

    static inline const QString AppearedSilentText = QStringLiteral(
        "The pedal plugged in on %1 (serial number %2) did not answer. Choose Connection > Scan "
        "and Link to try again.");

    static constexpr const char* DisconnectedText =
        "The link was lost: the pedal was disconnected. Check the USB cable and the pedal's "
        "power, then choose Connection > Scan and Link.";

    // The live message with live off (SendLiveMode), sent before Unlink.
    std::function<void()> sendLiveOff;
    // The read-back of the pedal's effect and settings after a normal link;
    // true when the pedal answered.
    std::function<bool()> getEffectFromPedal;
    // The bootloader probe of a link while firmware upgrade mode is armed.
    std::function<void()> probeBootloader;
    // The device found is the one whose pedal this editor left in its
    // bootloader: true when it is to be linked for the upgrade.
    std::function<bool(const QString& serialNumber)> offerToFinishUpgrade;

    QString deviceSerialNumber;
    QString deviceDescription;
    // Whether the device listed as deviceSerialNumber may be linked now.
    bool mayLink();

private:
    void log(const QString& line);
    // The controls of an unlinked editor, after Unlink or a lost device.
    void showUnlinked();

    // Marks a scan as running for its lifetime; what waited for it runs after.
    class ScanScope
    {
    public:
        explicit ScanScope(PedalLinker& linker);
        ~ScanScope();
        ScanScope(const ScanScope&) = delete;
        ScanScope& operator=(const ScanScope&) = delete;

    private:
        PedalLinker& m_linker;
        bool m_outermost;
    };
    // Lists device `index` as the one to link.
    void takeListed(std::uint32_t index);

    EditorContext& m_context;
    UsbLink& m_link;
    MainWindowView& m_view;
    PedalTimers& m_timers;
    QString m_deviceLabel = DeviceLabelStart;
    QString m_serialLabel = SerialLabelStart;
    bool m_scanning = false;
    std::vector<std::function<void()>> m_afterScan;
};
