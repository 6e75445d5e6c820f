#pragma once

#include "pedal_state.h"
#include "pedal_violation.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>
#include <utility>

class Flash;

// The pedal's application firmware as the link sees it: it gathers the bytes
// the editor writes into messages, changes the pedal's state and answers.
// Time is passed in, so that the caller decides whether it runs in real time.
class PedalApplication
{
public:
    using Clock = std::chrono::steady_clock;

    // A message the pedal sends, and the quiet time on the line before it.
    // Unsolicited messages keep a gap between them, so that the editor's
    // reads take them one at a time.
    struct Message
    {
        QByteArray bytes;
        std::chrono::milliseconds gapBefore{0};
        bool settingsReply = false; // the answer to a settings request
    };

    static constexpr auto NoticeGap = std::chrono::milliseconds(60);
    // An upload that stops short of its length for this long is given up.
    static constexpr auto IncompleteTimeout = std::chrono::milliseconds(300);
    // After garbage the pedal drops bytes until the line has been quiet this long.
    static constexpr auto QuietGap = std::chrono::milliseconds(50);

    PedalApplication(PedalState& state, Flash& flash);

    QList<Message> receive(const QByteArray& bytes, Clock::time_point now);
    // Lets time pass without new bytes.
    QList<Message> idle(Clock::time_point now);

    // When a half-received message will be given up, if one is pending.
    std::optional<Clock::time_point> pendingDeadline() const
    {
        if (m_pending.isEmpty())
            return std::nullopt;
        return m_lastByte + IncompleteTimeout;
    }

    // True while part of a message has arrived and the rest is awaited.
    bool midMessage() const { return !m_pending.isEmpty(); }
    // True while an effect image is coming in and its length is not reached.
    bool takingUpload() const;
    // "4095 of 6672 bytes of an image": how far the image coming in has got.
    QString uploadProgress() const;

    // What the messages received since the last call asked that the running
    // effect cannot take: addresses it does not have, counts and layouts that
    // do not fit it. The pedal ignores such a message, or takes what it can.
    QList<PedalViolation> takeViolations() { return std::exchange(m_violations, {}); }

    // True once after the enter-bootloader message with the right pattern.
    bool takeBootloaderRequest();

    // The pedal's own control `source` moved parameter `index` to `value`
    // (0..1023): the state follows and the parameter-change message is returned.
    std::optional<QByteArray> moveControl(std::uint8_t source, int index, int value);
    // The pedal switched to another bank by itself: the bank notice.
    std::optional<QByteArray> selectBank(int bank);

    QByteArray effectReply() const;
    QByteArray settingsBlock(int numParameters) const;

    // Every complete message received, in order.
    const QList<QByteArray>& receivedMessages() const { return m_received; }
    void forgetReceivedMessages() { m_received.clear(); }

    // Every image is answered "Upload Failed" and nothing is stored, as by a
    // pedal whose flash cannot be written.
    bool refusingUploads = false;

private:
    QList<Message> process();
    QList<Message> handle(const QByteArray& message);
    QList<Message> handleUpload(const QByteArray& image);
    static QByteArray settingsReply(const QByteArray& block);
    void checkFitsTheEffect(const QByteArray& message);
    void reportLayout(const QByteArray& message, const QString& why);

    PedalState& m_state;
    Flash& m_flash;
    QByteArray m_pending;
    Clock::time_point m_lastByte{};
    bool m_discarding = false;
    bool m_bootloaderRequested = false;
    QList<QByteArray> m_received;
    QList<PedalViolation> m_violations;
};
