#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

class Flash;

// The STM32 system-memory bootloader of the pedal's microcontroller, as the
// USART protocol of ST's application note AN3155 defines it: synchronisation
// byte 0x7F, then commands, each a code byte and its complement, answered by
// ACK 0x79 or NACK 0x1F. Supported: Get, Get Version, Get ID, Read Memory, Go,
// Write Memory and Erase (global and page list) on the flash of Flash.
//
// It is fed the bytes the host sends, in pieces of any size, and returns what
// it sends back. It never waits: a command whose bytes have not all arrived
// is kept until the rest comes.
class Bootloader
{
public:
    // Command codes as AN3155 names them.
    enum Command : std::uint8_t {
        Get = 0x00,
        GetVersion = 0x01,
        GetId = 0x02,
        ReadMemory = 0x11,
        Go = 0x21,
        WriteMemory = 0x31,
        Erase = 0x43,
    };
    static constexpr std::uint8_t Sync = 0x7F;
    static constexpr std::uint8_t Ack = 0x79;
    static constexpr std::uint8_t Nack = 0x1F;
    static constexpr std::uint8_t Version = 0x22;      // bootloader protocol version 2.2
    static constexpr std::uint16_t ProductId = 0x0410; // STM32F1 medium density

    // One piece of the bootloader's answer and the time the chip works before
    // sending it (flash programming or erasing; zero otherwise).
    struct Reply
    {
        QByteArray bytes;
        std::chrono::microseconds busy{0};
    };

    // Which acknowledgement of a command a fault replaces by NACK: 0 the
    // command itself, 1 the address (or the erase parameters), 2 the data of
    // Write Memory or the count of Read Memory. The synchronisation byte is
    // command Sync, stage 0.
    struct NackFault
    {
        std::uint8_t command;
        int stage;
        bool once = true;
    };

    explicit Bootloader(Flash& flash);

    // Starts anew, waiting for the synchronisation byte (as after a reset).
    void reset();
    QList<Reply> receive(const QByteArray& bytes);

    // Set once a Go was acknowledged; the application then starts at goAddress().
    bool goRequested() const { return m_goRequested; }
    std::uint32_t goAddress() const { return m_goAddress; }

    void setNackFault(std::optional<NackFault> fault) { m_nackFault = fault; }

    // True once after bytes arrived that are no part of the protocol: noise
    // before the synchronisation byte, or a frame whose complement or checksum
    // does not match.
    bool takeStrayBytes() { return std::exchange(m_strayBytes, false); }

private:
    // Where the exchange with the host stands: what the next bytes are.
    enum class Phase {
        AwaitingSync,
        AwaitingCommand,    // code and complement
        AwaitingAddress,    // four address bytes, MSB first, and their XOR
        AwaitingReadCount,  // N and its complement
        AwaitingWriteData,  // N, N + 1 data bytes, XOR of all
        AwaitingEraseList,  // 0xFF 0x00, or N, N + 1 page numbers, XOR of all
        ApplicationRunning, // after Go: the bootloader no longer listens
    };

    void take(char byte);
    qsizetype frameLength() const;
    void handleFrame();
    void handleCommand();
    void handleAddress();
    void handleReadCount();
    void handleWriteData();
    void handleEraseList();

    // True when a NackFault is set for the acknowledgement about to be sent. A
    // one-time fault is used up by reaching it, whatever the answer would have
    // been; a struck command is dropped without writing or erasing anything.
    bool faultStrikes(std::uint8_t command, int stage);
    void send(const QByteArray& bytes, std::chrono::microseconds busy = {});
    void sendAck(std::chrono::microseconds busy = {});
    void sendNack();

    Flash& m_flash;
    bool m_goRequested = false;
    std::uint32_t m_goAddress = 0;
    std::optional<NackFault> m_nackFault;

    Phase m_phase = Phase::AwaitingSync;
    std::uint8_t m_command = 0;
    std::uint32_t m_address = 0; // of the command under way
    QByteArray m_frame;          // bytes of the current phase received so far
    QList<Reply> m_replies;      // built while receive() runs
    bool m_strayBytes = false;
};
