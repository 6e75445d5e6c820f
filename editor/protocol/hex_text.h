#pragma once

#include <QByteArray>
#include <QString>

// Messages, images and stored values travel as upper-case hex text, two digits
// per byte, the form the debug log shows.

// Converts pairs of hex digits (either case) into bytes, stopping after `count`
// bytes or at the first pair that is not two hex digits.
QByteArray hexToBytes(const QString& text, int count);
// Two upper-case hex digits per byte.
QString bytesToHex(const QByteArray& bytes);
