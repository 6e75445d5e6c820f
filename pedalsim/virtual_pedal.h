#pragma once

#include "bootloader.h"
#include "flash.h"
#include "pedal_application.h"
#include "pedal_state.h"
#include "pedal_violation.h"
#include "uart_line.h"
#include "usb_bridge.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// How the virtual pedal starts.
struct PedalOptions
{
    std::uint8_t effectNumber = 1; // 0: an empty pedal
    // The stored effect's image; without one, a made-up image of that number
    // with `parameterCount` parameters.
    QByteArray image{};
    int parameterCount = 8;
    std::uint8_t firmwareVersion = 5; // 255: no version record in flash
    bool bankMode = false;
    std::uint8_t bank = 0;
    bool startInBootloader = false;
    // Take the time a real pedal takes: wire time at 115200 baud, flash
    // programming, and the USB bridge, which hands the bytes over in packets
    // at its latency timer (see UsbBridge).
    bool realisticTiming = false;
    // The bridge's latency timer until the host sets it (16 ms, the chip's default).
    std::chrono::milliseconds latencyTimer{16};
    // Keep that timer whatever the host asks, as behind a pseudo-terminal,
    // which cannot carry the request.
    bool fixedLatency = false;
};

// Faults a test can switch on.
struct PedalFaults
{
    bool silent = false;                   // the pedal answers nothing
    int splitPieces = 1;                   // each answer arrives in this many pieces...
    std::chrono::milliseconds splitGap{0}; // ...this far apart
    int dropBytes = 0;                     // the next answer loses this many bytes at its end
    QByteArray mergeIntoNextAnswer;        // sent unasked right behind the next answer, as one read
    int disconnectAfterWrites = -1;        // unplugged after this many more writes from the host
    // B2 (SAVE) is not held when the enter-bootloader message comes: the
    // pedal's application takes it and plays on, and no bootloader answers.
    bool saveButtonReleased = false;
    // A notice the pedal writes in the same write just ahead of its next settings reply.
    QByteArray noticeBeforeSettingsReply;
    int cutSettingsReplies = 0; // every settings reply loses this many bytes at its end
    bool refuseUploads = false; // every image is answered "Upload Failed"
};

// Bytes the pedal sends on and on, as a faulty firmware or a noisy line
// might: `message` again and again, `bytesPerSecond` of them (whole messages),
// no faster than the line carries them.
struct PedalFlood
{
    QByteArray message;
    double bytesPerSecond = 0;
};

// The whole pedal behind its USB bridge: the application, the bootloader and
// the flash, the line in between with its timing, and the faults. The host
// side writes bytes and reads what has arrived by now; nothing here runs on
// its own, so it serves both the editor in process and a pseudo-terminal.
class VirtualPedal
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t BaudRate = 115200;
    using LineSettings = ::LineSettings;
    // The pedal's UART: the application listens at 8N1, the bootloader at 8E1.
    static constexpr LineSettings ApplicationLine{BaudRate, 8, 'N', 1};
    static constexpr LineSettings BootloaderLine{BaudRate, 8, 'E', 1};

    explicit VirtualPedal(PedalOptions options = {},
                          std::function<Clock::time_point()> clock = &Clock::now);

    // What a call of hostWrite carries: one write of the host (FT_Write, in
    // process), or a piece of the stream read from a terminal, where the
    // host's writes cannot be told apart.
    enum class HostBytes { Write, StreamPiece };
    // The host wrote these bytes. Like a real bridge, the call returns at
    // once: the bytes wait in the bridge's transmit buffer and cross the
    // serial line one by one behind what was written before, and the pedal
    // takes a write once its last byte has arrived.
    void hostWrite(const QByteArray& bytes, HostBytes kind = HostBytes::Write);
    // FT_Purge of the transmit buffer: what has not started across the line
    // by now is thrown away; the byte on the wire still arrives.
    void purgeHostTransmit();
    // Bytes that have reached the host by now.
    qsizetype available();
    QByteArray read(qsizetype maximum);
    // When something next happens without the host doing anything: a write
    // has crossed the line, a reply falls due or a half-received message is
    // given up.
    std::optional<Clock::time_point> nextEvent() const;

    // The host set the bridge's latency timer (FT_SetLatencyTimer; on Linux
    // the serial driver's low-latency flag). Only a realistic pedal has a timer.
    void setLatencyTimer(std::chrono::milliseconds latency);
    std::chrono::milliseconds latencyTimer() const { return m_latency; }

    // The line the host set (FT_SetBaudRate, FT_SetDataCharacteristics). Until
    // it sets one, it is taken to use the pedal's own, whichever that is: a
    // pseudo-terminal carries no line settings, so over one the pedal knows
    // them only when it is told.
    // Bytes still in the bridge's buffer leave at the new line.
    void setLineSettings(const LineSettings& line);
    void setBaudRate(std::uint32_t baud);
    void setDataCharacteristics(int dataBits, char parity, int stopBits);
    LineSettings lineSettings() const { return m_hostLine.value_or(pedalLine()); }
    // The line the pedal listens at now.
    const LineSettings& pedalLine() const
    {
        return m_inBootloader ? BootloaderLine : ApplicationLine;
    }

    // What the pedal received and could not take, oldest first: at most one
    // for each write of the host, except for messages of one write that each
    // do not fit the running effect. Writes still on the line are not yet
    // looked at (see letLineDrain).
    const QList<PedalViolation>& violations()
    {
        advance(m_clock());
        return m_violations;
    }
    void clearViolations() { m_violations.clear(); }

    // The pedal's own controls.
    bool moveControl(std::uint8_t source, int index, int value);
    // A knob turned on the pedal: `steps` parameter changes from `from`
    // (exclusive) to `to`, `interval` apart, the first at once. Each later
    // change is sent when it is due, as the hand moves: between them the
    // pedal answers the host, and one that restarted meanwhile sends none.
    bool turnControl(std::uint8_t source, int index, int from, int to, int steps,
                     std::chrono::milliseconds interval);
    bool selectBank(int bank);
    // Bytes the pedal sends unasked, as line noise or a faulty firmware might.
    void sendUnasked(const QByteArray& bytes);
    // Sends `flood` from now on; nothing stops it.
    void startFlood(const PedalFlood& flood);
    void stopFlood() { m_flood.reset(); }
    // The parameter-change message of control `source` moving parameter
    // `index` to `value`, with the pedal's state following it: a knob for a flood.
    std::optional<QByteArray> knobMessage(std::uint8_t source, int index, int value);

    PedalFaults faults;
    void setNackFault(std::optional<Bootloader::NackFault> fault);
    void unplug();
    void plugIn();
    bool connected() const { return m_connected; }
    // The getters below first let the pedal take what has arrived by now.
    bool inBootloader()
    {
        advance(m_clock());
        return m_inBootloader;
    }

    PedalState& state()
    {
        advance(m_clock());
        return m_state;
    }
    Flash& flash() { return m_flash; }
    const PedalApplication& application()
    {
        advance(m_clock());
        return *m_application;
    }
    // Lets everything the host wrote arrive and be taken, however long the
    // line still needs for it: a last look once the host has gone.
    void letLineDrain();
    // Called whenever the pedal has something new on its way to the host, or
    // its cable is pulled: a host that waits for bytes looks again.
    std::function<void()> onOutput;
    // When the last byte of everything sent so far crosses the serial line.
    Clock::time_point lastByteOnWire() const { return m_transmitterFree; }

    // Every write of the host, as it came, whether or not it all arrived.
    const QList<QByteArray>& hostWrites() const { return m_hostWrites; }
    // A long run lets go of the records it has checked already.
    void forgetWhatWasReceived()
    {
        m_hostWrites.clear();
        m_application->forgetReceivedMessages();
    }

    // A made-up image of effect `number` with `parameters` parameters, as the
    // pedal holds it after an upload (parameter i at address 0x0100 + 4i).
    static QByteArray makeImage(std::uint8_t number, int parameters, int size = 1216);

private:
    // A write of the host on its way across the serial line.
    struct WriteOnLine
    {
        QByteArray bytes;
        HostBytes kind;
        // The line the host set when it wrote (none set: the pedal's own).
        std::optional<LineSettings> line;
        Clock::time_point start; // its first byte starts across the line
        Clock::time_point end;   // its last byte has arrived
    };

    // Lets time run to `now`: writes that have arrived are taken, knob
    // changes that fell due are sent, in the order they happen.
    void advance(Clock::time_point now);
    // The pedal takes a write of the host whose bytes have all arrived.
    void take(const WriteOnLine& write);
    void schedule(const QByteArray& bytes, Clock::time_point ready,
                  std::chrono::microseconds gapBefore, bool settingsReply = false);
    // The bytes onto the serial line, from `ready` or after the gap.
    void transmit(const QByteArray& bytes, Clock::time_point ready,
                  std::chrono::microseconds gapBefore);
    void scheduleAll(const QList<PedalApplication::Message>& messages, Clock::time_point ready);
    // The flood's messages that have fallen due by `now`.
    void sendFlood(Clock::time_point now);
    std::optional<Clock::time_point> nextFloodMessage() const;
    void startApplication();
    // The application stops at `at` (its bootloader takes over): what it has
    // not yet put on the line is never sent.
    void stopApplicationOutput(Clock::time_point at);
    // The time `bytes` take across the line at `line`; none unless the
    // timing is realistic.
    std::chrono::microseconds wireTime(qsizetype bytes, const LineSettings& line) const;
    void notifyHost();
    // The bytes as the pedal's UART receives them at the line they were sent at.
    QByteArray overTheLine(const QByteArray& bytes, const std::optional<LineSettings>& sentAt);

    PedalOptions m_options;
    std::function<Clock::time_point()> m_clock;
    PedalState m_state;
    Flash m_flash;
    std::unique_ptr<PedalApplication> m_application;
    Bootloader m_bootloader;
    bool m_inBootloader = false;
    bool m_connected = true;

    std::chrono::milliseconds m_latency;
    UsbBridge m_bridge;
    Clock::time_point m_transmitterFree{};
    Clock::time_point m_receiverFree{};
    std::deque<WriteOnLine> m_onLine; // written by the host, not yet all arrived
    struct PlannedMove
    {
        Clock::time_point due;
        std::uint8_t source;
        int index;
        int value;
    };
    std::deque<PlannedMove> m_plannedMoves; // the rest of a knob turn
    struct RunningFlood
    {
        PedalFlood flood;
        Clock::time_point start;
        qint64 messagesSent = 0;
    };
    std::optional<RunningFlood> m_flood;
    QList<QByteArray> m_hostWrites;
    std::optional<LineSettings> m_hostLine;
    QList<PedalViolation> m_violations;
};
