#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>

// What one block read from the pedal is. The pedal's messages carry no
// framing: a block is told apart by its first characters, in this order:
// "0" bank notice, "1" effect-number notice, the upload status texts, and the
// binary messages by their first byte. A binary block passes the text tests
// too (and so counts as unrecognised text).
struct ReceivedBlock
{
    enum class Notice { None, Bank, EffectNumber, Malformed };

    Notice notice = Notice::None;
    int bank = 0;                   // of a bank notice (decimal)
    std::uint16_t effectNumber = 0; // of an effect-number notice (hex, low 16 bits)
    bool uploadStatus = false;      // "Upload complete" or "Upload Failed", nothing more
    bool parameterChange = false;   // first byte 0xAA
    bool eepromDump = false;        // first byte 0xAB

    bool unrecognisedText() const { return notice == Notice::None && !uploadStatus; }
};

namespace PedalReplies {
constexpr std::uint8_t ParameterChangeCode = 0xAA;
constexpr std::uint8_t EepromDumpCode = 0xAB;
constexpr int ParameterChangeLength = 5;
constexpr int EepromSize = 16384;
constexpr int EepromDumpLength = 1 + EepromSize;
// The catalogue numbers the pedal's effects up to 0x3F; 0 is an empty pedal.
constexpr int HighestEffectNumber = 0x3F;
inline const QString UploadComplete = QStringLiteral("Upload complete");
inline const QString UploadFailed = QStringLiteral("Upload Failed");
} // namespace PedalReplies

ReceivedBlock recogniseBlock(const QByteArray& block);
// The block as ASCII for the trace: bytes above 0x7F become '?'.
QString asciiText(const QByteArray& block);

// The pedal's notices and status texts, sent close together, can reach one
// read glued ("12" "01" as "1201"). When a text block cuts into whole
// messages of the pedal (a bank notice "0" and a bank 0 to 2, an
// effect-number notice "1" and an effect number in hex without leading zeros,
// a status text), these are its pieces in order; of several such cuts, the
// one with the most messages, then the shortest first message. A block that
// no cut explains stays whole and is handled as it always was.
QList<QByteArray> splitGluedMessages(const QByteArray& block);
// Whether `text` is exactly one of the pedal's text messages, as the pedal
// writes them: a bank notice of bank 0 to 2, an effect-number notice of a
// catalogue number without leading zeros, or a status text.
bool isWholeTextMessage(QByteArrayView text);
