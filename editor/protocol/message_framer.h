#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <optional>

// Cuts the bytes the pedal sends into its messages, whatever pieces the USB
// bridge hands them over in. A parameter change (first byte 0xAA, 5 bytes)
// and an EEPROM dump (0xAB, 16385 bytes) are taken by their length across
// reads, however many come in one read. Anything else is text (a notice or
// an upload status): it ends where a binary message starts, or once the
// line has stayed quiet for longer than the bridge can hold bytes back (the
// quiet gap). A message that stops short is given up, as it stands, after
// the same quiet; a dump, which the pedal may send in bursts as it reads
// its EEPROM, after DumpStalledTimeout.
//
// Time is passed in, so that the framer can be driven by a test's clock.
class MessageFramer
{
public:
    using Clock = std::chrono::steady_clock;

    // A dump that stops short for this long is handed on as it stands.
    static constexpr auto DumpStalledTimeout = std::chrono::milliseconds(1000);
    // A text that runs on this long without a break is handed on in pieces.
    static constexpr qsizetype MaxTextLength = 65536;

    explicit MessageFramer(std::chrono::milliseconds quietGap) : m_quietGap(quietGap) {}

    // How long the line must stay quiet after a text for it to be complete.
    void setQuietGap(std::chrono::milliseconds gap) { m_quietGap = gap; }
    std::chrono::milliseconds quietGap() const { return m_quietGap; }

    // Bytes as they were read at `now`.
    void add(const QByteArray& bytes, Clock::time_point now);
    // A message known to be whole (one cut off the front of an answer): what
    // was open before it has ended.
    void addWhole(const QByteArray& message, Clock::time_point now);
    // How many bytes the binary message that the held bytes end with still
    // lacks (a knob turn or a dump read in part); 0 when none is open.
    qsizetype binaryBytesAwaited() const;
    // The messages complete by `now`, in the order the pedal sent them.
    QList<QByteArray> take(Clock::time_point now);
    // Everything held, complete or not (the link is gone).
    QList<QByteArray> takeAll();
    // When take() will end a message that is still open, if one is.
    std::optional<Clock::time_point> deadline() const;
    bool isEmpty() const { return m_complete.isEmpty() && m_buffer.isEmpty(); }

    // The length of the binary message (a parameter change or a dump) that
    // `bytes` start with, when all of it is there; 0 otherwise.
    static qsizetype binaryMessageLength(QByteArrayView bytes);
    // Whether a binary message (a parameter change or a dump) starts with `byte`.
    static bool startsBinaryMessage(char byte);

private:
    // The length of the message at `from` in the buffer, if it is complete
    // without looking at the time.
    qsizetype completeLength(qsizetype from = 0) const;

    std::chrono::milliseconds m_quietGap;
    QList<QByteArray> m_complete; // ended before the bytes that followed them
    QByteArray m_buffer;
    // How much of an open text at the start of the buffer holds no binary message.
    mutable qsizetype m_textScanned = 0;
    Clock::time_point m_lastByte{};
};

// The length of an answer of `lines` lines, each ended by CR (and the LF
// after it, when one follows): the effect reply has 4, the settings reply a
// number a line. 0 while the answer is not complete yet.
qsizetype lineAnswerLength(const QByteArray& bytes, int lines);
