#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct EditorContext;
class ReceivePath;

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
    static constexpr std::uint8_t GlobalErase = 0xFF;
    static constexpr std::uint8_t GoCommand = 0x21;
    static inline const QString AckText = QStringLiteral("79");
    static inline const QString NackText = QStringLiteral("1F");

    static constexpr std::uint32_t ApplicationBase = 0x08000000;
    static constexpr std::uint32_t FirmwareRecordAddress = 0x0801FC00;
    static constexpr int MaxChunk = 256;

    BootloaderClient(EditorContext& context, ReceivePath& receive);

    static std::uint8_t AddressChecksum(std::uint32_t address);
    static std::uint8_t ChunkChecksum(const QByteArray& chunk);
    // The 5-byte address frame: the address MSB first and its checksum.
    static QByteArray addressFrame(std::uint32_t address);
    // The 10 bytes of the version record's data frame for firmware `number`.
    static QByteArray firmwareRecordFrame(int number);

    // Even parity, 0x7F, and an ACK back.
    bool ProbeBootloader();
    QString ReadBootloaderReply();
    bool SendWriteCommand();
    bool SendChunk(const QByteArray& chunk);
    bool SendEraseCommand();
    bool SendGoCommand();
    bool WriteFirmwareRecord(int firmwareNumber);
    // Read Memory of up to 256 bytes at `address`; empty when refused.
    QByteArray ReadMemory(std::uint32_t address, int length);

    std::uint32_t flashAddress = ApplicationBase;
    // The step that was not acknowledged, and what came instead.
    QString failure() const { return m_failure; }

private:
    void sendBytes(const QByteArray& bytes);
    bool expectAck(const QString& step);
    void trace(const QString& line);

    EditorContext& m_context;
    ReceivePath& m_receive;
    QString m_failure;
};
