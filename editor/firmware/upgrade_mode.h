#pragma once

#include "firmware_outcome.h"

#include <QString>

#include <functional>

struct EditorContext;
class BootloaderClient;
class FirmwareUpgrade;
class MainWindowView;
class PedalTimers;
class UsbLink;

// The way into the pedal's bootloader and back out of Upgrade Mode. With a
// pedal linked normally it keeps what the pedal holds (the backup), puts
// the effect in bypass, asks the user to hold B2 (SAVE), sends the
// enter-bootloader message and probes; without one it arms the mode, so
// that the next link probes. `firmwareUpgradeMode` in EditorState is the
// mode; the main window's "Upgrade Mode" check mark only shows it.
class UpgradeMode
{
public:
    static inline const QString EnterQuestion = QStringLiteral(
        "To enter Firmware Upgrade Mode keep B2(SAVE) button on the pedal pressed while clicking "
        "YES.");
    static inline const QString EnteredText =
        QStringLiteral("Connection to bootloader succeeded. Release B2(SAVE) button and click OK.");
    static inline const QString ReadyAtLinkText =
        QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade");
    // Scan and Link met the pedal this editor left in its bootloader.
    static inline const QString InBootloaderQuestion = QStringLiteral(
        "The pedal on %1 is still in its bootloader: its firmware has not been started again. "
        "Link it to finish the firmware upgrade? No leaves it unlinked; switching the pedal off "
        "and on restarts it.");
    // Returned by enterBootloader() only; the menu shows nothing in these cases.
    static inline const QString NotLinkedText = QStringLiteral(
        "No pedal is linked: nothing was sent. Link the pedal first, or arm Upgrade Mode and "
        "link a pedal that is in its bootloader.");
    static inline const QString NotBackedUpText = QStringLiteral(
        "The pedal's settings were not backed up, and the firmware upgrade was not started: "
        "the pedal runs its application as before.");
    static inline const QString NotEnteredText = QStringLiteral(
        "The pedal was not sent to its bootloader: it runs its application as before.");

    UpgradeMode(EditorContext& context, UsbLink& link, MainWindowView& mainWindow, PedalTimers& timers,
                BootloaderClient& bootloader, FirmwareUpgrade& upgrade);

    // "Upgrade Mode" clicked: leaves the mode when it is on; otherwise arms
    // it and, with a linked pedal, brings the pedal into its bootloader.
    void menuFirmwareUpgradeModeClick();
    // Into the bootloader of the linked pedal, as the menu does it: Done once
    // the bootloader answered (the upgrade window is then open). Refused when
    // no pedal is linked (Upgrade Mode is left off), the backup or the
    // question was answered No (the pedal plays on, in the bypass sent
    // before the question); NoAnswer when no bootloader answered the probe.
    FirmwareResult enterBootloader();
    // The link opened (or failed to open) the device while the mode is
    // armed: Done when its bootloader answered, else NoAnswer.
    FirmwareResult probeAtLink();
    // Scan and Link found the device whose pedal this editor left in its
    // bootloader: true when the user links it for the upgrade (Upgrade Mode
    // is armed then), false when it stays unlinked. Nothing is sent here.
    bool offerToFinishUpgrade(const QString& serialNumber);
    // The bootloader answered: no receive timer, no link errors in boxes, and
    // the upgrade window opens.
    void StartFirmwareUpgrade();
    // Upgrade Mode unticked: a pedal in its bootloader leaves it as closing
    // the upgrade window does; only armed, the application goes on unsent.
    void leaveUpgradeMode();

    // Runs before a linked pedal is sent into its bootloader; false stops it.
    std::function<bool()> beforeUpgrading;
    // Links the application on the device a link opened for the bootloader.
    std::function<void()> linkApplication;
    // The upgrade window, where there is one: placed and shown; whether it
    // is shown; closed as the user closes it (which leaves the bootloader).
    std::function<void()> openWindow;
    std::function<bool()> windowShown;
    std::function<void()> closeWindow;

private:
    // Upgrade Mode on: the link speaks to no application until it is left.
    void arm();
    bool pedalLinked() const;
    // From the application of the linked pedal into its bootloader.
    FirmwareResult enterFromApplication();
    // Upgrade Mode given up before the bootloader was asked for.
    void giveUp();
    // The probe was answered: the pedal on the open device runs its bootloader.
    void bootloaderAnswered(const QString& message);

    EditorContext& m_context;
    UsbLink& m_link;
    MainWindowView& m_mainWindow;
    PedalTimers& m_timers;
    BootloaderClient& m_bootloader;
    FirmwareUpgrade& m_upgrade;
};
