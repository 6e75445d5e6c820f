#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

struct EditorContext;
class MainWindowView;
class UsbLink;

// Everything the pedal sends comes in here. Unsolicited messages are taken by
// DispatchReceivedData on the 1 ms receive timer; answers to the editor's own
// questions are read by the exchange that asked, with ReceiveReply or
// ReceiveSettingsReply, while the dispatcher is held off.
class ReceivePath
{
public:
    using Clock = std::chrono::steady_clock;

    // How long the pedal may take to start an answer. The bootloader's is
    // longer: a mass erase comes before its acknowledgement.
    static constexpr auto ReplyTimeout = std::chrono::milliseconds(3000);
    static constexpr auto BootloaderReplyTimeout = std::chrono::milliseconds(5000);
    // An answer that keeps coming longer than this is cut off.
    static constexpr auto ReplyReadLimit = std::chrono::milliseconds(10000);
    // A dump that stops short for this long is reported as incomplete.
    static constexpr auto DumpGapTimeout = std::chrono::milliseconds(1000);
    static inline const QString NoAnswerText = QStringLiteral(
        "The pedal did not answer. Check that it is connected and powered, then try again.");

    ReceivePath(EditorContext& context, UsbLink& link, MainWindowView& view);

    // One run per tick of the receive timer: handles at most one block.
    // Returns whether bytes were taken from the link.
    bool DispatchReceivedData();
    void ShowBankFromPedal(int bank);
    // The answer as text (normal mode), or its first byte as two hex digits
    // (firmware upgrade mode); empty when none came or the link is gone.
    QString ReceiveReply();
    // The answer's bytes as they came (empty when none came or the link is
    // gone), traced as ReceiveReply traces them; the receive buffer is purged after.
    QByteArray receiveReplyBytes();
    // Reads the settings reply into settingsBlock; a reply with fewer than
    // `expectedBytes` numbers, or a malformed one, is refused and the block
    // kept. Returns whether the block was replaced.
    bool ReceiveSettingsReply(int expectedBytes);

    // How many blocks the dispatcher has handled: an upload watches it for the answer.
    int blocksHandled() const { return m_blocksHandled; }

    // Handlers of the messages that other parts of the editor own.
    std::function<void(std::uint16_t)> receiveEffectNumber;
    std::function<void(const QByteArray&)> applyPedalParameterChange;

private:
    enum class Wait { Answered, TimedOut, LinkLost };
    Wait waitForAnswer();
    QByteArray readUntilQuiet(std::chrono::milliseconds pauseAfterRead);
    void takeBlock(const QByteArray& block);
    void handleBlock(const QByteArray& block);
    void traceDump(const QByteArray& block);
    void log(const QString& line);

    EditorContext& m_context;
    UsbLink& m_link;
    MainWindowView& m_view;
    // An EEPROM dump arrives in several reads; it is gathered here.
    QByteArray m_dump;
    Clock::time_point m_dumpLastRead{};
    int m_blocksHandled = 0;
};
