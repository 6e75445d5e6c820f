#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

struct EditorContext;
class ReceivePath;
class UsbLink;

// The editor's side of the pedal's STM32 serial bootloader (ST application
// note AN3155): every command byte is followed by its complement and every
// step is answered by ACK or NACK. Each step reports whether it was
// acknowledged; the first one that is not stops the caller's sequence, and
// failure() names it.
class BootloaderClient
{
public:
    // Command bytes as AN3155 names them.
    static constexpr std::uint8_t Synchronise = 0x7F;
    static constexpr std::uint8_t Ack = 0x79;
    static constexpr std::uint8_t Nack = 0x1F;
    static constexpr std::uint8_t WriteMemoryCommand = 0x31;
    static constexpr std::uint8_t ReadMemoryCommand = 0x11;
    static constexpr std::uint8_t EraseCommand = 0x43;
    // The parameter of Erase that erases every page ("global erase").
    static constexpr std::uint8_t GlobalErase = 0xFF;
    static constexpr std::uint8_t GoCommand = 0x21;

    static constexpr std::uint32_t ApplicationBase = 0x08000000;
    static constexpr std::uint32_t FirmwareRecordAddress = 0x0801FC00;
    static constexpr int MaxChunk = 256;

    BootloaderClient(EditorContext& context, UsbLink& link, ReceivePath& receive);

    static std::uint8_t AddressChecksum(std::uint32_t address);
    static std::uint8_t ChunkChecksum(const QByteArray& chunk);
    // The 5-byte address frame: the address MSB first and its checksum.
    static QByteArray addressFrame(std::uint32_t address);
    // The 10 bytes of the version record's data frame for firmware `number`.
    static QByteArray firmwareRecordFrame(int number);

    // The bootloader answers each step with a single byte: the bridge hands
    // it over after this latency instead of its default 16 ms.
    static constexpr std::uint8_t LatencyTimer = 1;

    // Even parity, the short latency, 0x7F, and an ACK back. Without the ACK
    // the line is the application's again. A bootloader this editor
    // synchronised before (`synchronisedBefore`) takes the 0x7F as the first
    // half of a command and stays silent: its complement completes the
    // command, and the bootloader's refusal (NACK) shows that it listens.
    bool ProbeBootloader(bool synchronisedBefore = false);
    // How long a bootloader synchronised before is given to answer the 0x7F
    // as a fresh one would, before the complement follows.
    static constexpr auto FreshSyncWait = std::chrono::milliseconds(300);
    // 115200 8N1 and the application's latency, as the pedal's application listens.
    void restoreApplicationLine();
    // Reads one reply and traces its first byte ("received: 79", then "ACK"
    // or "NOT ACK"); nothing when no byte came within `timeout` (0: the
    // bootloader's usual bound).
    std::optional<std::uint8_t> ReadBootloaderReply(std::chrono::milliseconds timeout = {});
    // Write Memory of one chunk (1 to 256 bytes) at `address`: the command
    // with its address (SendWriteCommand), then the data (SendChunk).
    bool writeMemory(std::uint32_t address, const QByteArray& chunk);
    bool SendWriteCommand(std::uint32_t address);
    bool SendChunk(const QByteArray& chunk);
    bool SendEraseCommand();
    bool SendGoCommand();
    bool WriteFirmwareRecord(int firmwareNumber);
    // Read Memory of up to 256 bytes at `address`; empty when refused.
    QByteArray ReadMemory(std::uint32_t address, int length);

    // The link is set to the bootloader's line, which only a probe it answered
    // leaves: a command at the application's line would reach it garbled.
    bool speaksBootloaderLine() const;

    // The step that was not acknowledged, and what came instead.
    QString failure() const { return m_failure; }
    // What came instead of the last failed step's ACK: nothing at all (a
    // time-out, or no bootloader on the link), its NACK, or another byte.
    enum class StepFailure { None, NoAnswer, Refused, OtherAnswer };
    StepFailure failureKind() const { return m_failureKind; }

private:
    // How a command byte and its complement go out: the bootloader takes
    // either, the editor keeps the shape each step has always had.
    enum class CommandWrites { Together, OneByOne };

    // Sends `code` and its complement, then reads the answer to `step`. What
    // is still queued before is cleared first, so that a late byte never
    // passes for this step's answer.
    bool sendCommand(std::uint8_t code, CommandWrites writes, const QString& step,
                     std::chrono::milliseconds timeout = {});
    void sendBytes(const QByteArray& bytes);
    // Each byte in a write of its own.
    void sendByteByByte(const QByteArray& bytes);
    bool expectAck(const QString& step, std::chrono::milliseconds timeout = {});
    void trace(const QString& line);

    EditorContext& m_context;
    UsbLink& m_link;
    ReceivePath& m_receive;
    QString m_failure;
    StepFailure m_failureKind = StepFailure::None;
};
