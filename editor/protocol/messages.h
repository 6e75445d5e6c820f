#pragma once

#include <QString>

class UsbLink;

// The editor's commands to the pedal application, each as the hex text that
// is traced and sent.

constexpr int LiveMessageLength = 3;
// 0A 01 00 turns live mode on, 0A 00 00 off.
QString liveMessage(bool on);

// Converts the hex text into the start of the transmit buffer and writes
// exactly `length` bytes in one write, as every sender does.
void sendHexMessage(UsbLink& link, const QString& hex, int length);
