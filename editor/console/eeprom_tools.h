#pragma once

#include <QString>

struct EditorContext;
class UsbLink;

// The service tools on the pedal's settings EEPROMs (I2C address as two hex
// digits, "50" or "51") and the raw parameter message. The pedal answers a
// dump request with the EEPROM's bytes, which the receive path traces.
void EraseEEPROM(EditorContext& context, UsbLink& link, const QString& address);
void ReadEEPROM(EditorContext& context, UsbLink& link, const QString& address);
// "01" + address + data, written when it makes the 7 bytes of a parameter
// message. A tool whose message does not leave says why in the console.
inline const QString RawMessageTooShortText =
    QStringLiteral("Not sent: a parameter message takes 4 hex digits of address and 8 of data.");
inline const QString NotSentInBootloaderText =
    QStringLiteral("Not sent: the pedal is in its bootloader.");
void sendRawParameterMessage(EditorContext& context, UsbLink& link, const QString& address,
                             const QString& data);
