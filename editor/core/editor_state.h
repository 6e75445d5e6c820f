#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The flags and values that several parts of the editor share. One instance,
// owned by the application; tests make their own.
struct EditorState
{
    // Set once the pedal was linked in normal mode during this run; never cleared.
    bool pedalLinked = false;
    // The link talks to the pedal's bootloader instead of its application.
    bool firmwareUpgradeMode = false;
    // The pedal answered from its bootloader and has not been started again:
    // no application message is sent to it. Its device's serial number names
    // it when the link has gone: a scan that meets it offers the upgrade.
    bool pedalInBootloader = false;
    QString bootloaderDeviceSerial;
    void bootloaderEntered(const QString& serialNumber)
    {
        pedalInBootloader = true;
        bootloaderDeviceSerial = serialNumber;
    }
    void bootloaderLeft()
    {
        pedalInBootloader = false;
        bootloaderDeviceSerial.clear();
    }
    // An effect image is on its way to the pedal, which has not answered it
    // yet: the pedal takes every byte it gets as more of the image, so no
    // other message is written to it meanwhile.
    bool pedalTakingImage = false;
    // Failed link calls are shown in a message box only while this is set.
    bool showUsbErrors = true;
    // Several devices are being tried in turn: one that does not answer is
    // not a failure to report.
    bool probingQuietly = false;
    // The pedal's firmware is too old for this editor (or it reported none):
    // its controls stay off until it is upgraded or another pedal is linked.
    bool pedalFirmwareRefused = false;
    // The effect selected in the lists is the one the pedal runs.
    bool effectMatchesPedal = false;
    // FX bank mode (three banks) instead of preset mode.
    bool bankMode = false;
    // The bank (0..2) that a bank upload goes to and the pedal last reported.
    int bank = 0;
    // The pedal plays the panel's values live (the last live message sent).
    bool liveOn = false;
    // The MIDI channel the pedal last reported: 0 OMNI, 1..16, or -1 unknown.
    int midiChannel = -1;
    // The settings block is being requested and applied: the panel sends nothing.
    bool applyingSettings = false;
    // The pedal firmware version this editor needs.
    std::uint32_t requiredFirmwareVersion = 0;
    // Show the notice of a newer editor release at start-up.
    bool showUpdateMessage = true;
    // The pedal's last settings reply that was complete, one byte per number.
    QByteArray settingsBlock;
};
