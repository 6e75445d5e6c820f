#pragma once

#include "message_framer.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

struct EditorContext;
class MainWindowView;
class PedalTimers;
class UsbLink;

// Everything the pedal sends comes in here. Unsolicited messages are taken by
// DispatchReceivedData whenever bytes arrive; answers to the editor's own
// questions are read by the exchange that asked, with ReceiveReply or
// ReceiveSettingsReply, while the dispatcher is held off. The USB bridge
// hands the bytes over in pieces that have nothing to do with messages: the
// framer puts the messages together again. The effect reply ends where its
// length says, what follows it going to the dispatcher; the settings reply,
// which may carry more numbers than asked for, ends with the quiet after it.
class ReceivePath
{
public:
    using Clock = std::chrono::steady_clock;

    // How long the pedal may take to start an answer. The bootloader's is
    // longer: its flash work comes before its acknowledgement. A mass erase
    // takes longest: the reference AN3155 host allows it 35 s.
    static constexpr auto ReplyTimeout = std::chrono::milliseconds(3000);
    static constexpr auto BootloaderReplyTimeout = std::chrono::milliseconds(5000);
    static constexpr auto EraseReplyTimeout = std::chrono::milliseconds(35000);
    // An answer that keeps coming longer than this is cut off.
    static constexpr auto ReplyReadLimit = std::chrono::milliseconds(10000);
    // A dump that stops short for this long is reported as incomplete.
    static constexpr auto DumpGapTimeout = MessageFramer::DumpStalledTimeout;
    // A text from the pedal has ended once the line has been quiet for the
    // bridge's latency timer and this margin: what the USB host and the
    // driver may add between two packets of one message (measured at most
    // 3.5 ms under load). It stays well short of the pause the pedal keeps
    // between its messages (60 ms), so that a look that comes late does not
    // find the next message already there.
    static constexpr auto QuietMargin = std::chrono::milliseconds(10);
    // When an answer's length does not tell its end, the pedal's own pauses
    // do: no reply goes quiet this long (text) or this long (settings) in its middle.
    static constexpr auto TextReplyPause = std::chrono::milliseconds(100);
    static constexpr auto SettingsReplyPause = std::chrono::milliseconds(10);
    static constexpr int EffectReplyLines = 4;
    static inline const QString NoAnswerText = QStringLiteral(
        "The pedal did not answer. Check that it is connected and powered, then try again.");

    ReceivePath(EditorContext& context, UsbLink& link, MainWindowView& view, PedalTimers& timers);

    // Takes what has arrived and handles every message that is complete.
    // Returns whether bytes were taken from the link.
    bool DispatchReceivedData();
    // When the dispatcher must look again though no byte comes: a text that
    // is still open ends then, or a dump that stopped short is given up.
    std::optional<Clock::time_point> nextDeadline() const { return m_framer.deadline(); }
    // What the pedal sent before a question is not its answer: an exchange
    // calls this before it writes, and the dispatcher gets those bytes later.
    void setAsideUnsolicited();

    void ShowBankFromPedal(int bank);
    // The effect reply as text (normal mode), or the bootloader's answer as
    // its first byte in two hex digits (firmware upgrade mode); empty when
    // none came or the link is gone.
    QString ReceiveReply();
    // The answer's bytes, traced as ReceiveReply traces them: in normal mode
    // the effect reply, whatever came after it left to the dispatcher; in
    // firmware upgrade mode all that came, the rest purged. `timeout` bounds
    // the wait for its first byte (0: the mode's own bound).
    QByteArray receiveReplyBytes(std::chrono::milliseconds timeout = {});
    // Reads the settings reply, all of it up to the quiet after it, into
    // settingsBlock; a reply with fewer than `expectedBytes` numbers, or a
    // malformed one, is refused and the block kept. Returns whether the
    // block was replaced.
    bool ReceiveSettingsReply(int expectedBytes);

    // A refused settings reply is said once: the same refusal again, at the
    // next automatic read, only goes to the trace, until a reply is taken or
    // this is called because something changed (another effect, a new link,
    // the user asking).
    void tellNextRefusal() { m_refusalTold = false; }

    // How many messages the dispatcher has handled.
    int blocksHandled() const { return m_blocksHandled; }
    // How many upload status texts it has handled, counting a text that came
    // in their place (shown as "Upload Status Unknown"), but not a knob's
    // message or a dump.
    int statusTextsHandled() const { return m_statusTextsHandled; }
    // The last of them: "Upload complete", "Upload failed", or empty for a
    // text that was no status.
    QString lastStatusText() const { return m_lastStatusText; }
    // The upload waits for its status text inside its exchange, holding
    // everything else back: it runs the dispatcher itself, so that what the
    // pedal sends meanwhile is handled as it arrives, the status among it.
    bool dispatchWithinUpload();

    // Handlers of the messages that other parts of the editor own.
    std::function<void(std::uint16_t)> receiveEffectNumber;
    std::function<void(const QByteArray&)> applyPedalParameterChange;

private:
    enum class Wait { Answered, TimedOut, LinkLost };
    Wait waitForAnswer(std::chrono::milliseconds timeout);
    // Reads until `length` says the answer is complete, or the line has been
    // quiet for `pause`; binary messages the pedal sent unasked before the
    // answer, and whatever follows it, go to the framer.
    QByteArray readAnswer(const std::function<qsizetype(const QByteArray&)>& length,
                          std::chrono::milliseconds pause);
    // Reads until a read comes back empty (the bootloader's short answers).
    QByteArray readUntilEmpty();
    std::chrono::milliseconds textQuietGap() const;
    void handleBlock(const QByteArray& block);
    void traceDump(const QByteArray& block);
    void log(const QString& line);

    EditorContext& m_context;
    UsbLink& m_link;
    MainWindowView& m_view;
    PedalTimers& m_timers;
    MessageFramer m_framer;
    int m_blocksHandled = 0;
    int m_statusTextsHandled = 0;
    QString m_lastStatusText;
    bool m_dispatchingWithinUpload = false;
    bool m_refusalTold = false;
};
