#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>

// The pedal microcontroller's 128 KiB of flash (an STM32F1 of medium
// density: 1 KiB pages from 0x08000000). Programming follows the chip's rule:
// a half-word can only be programmed while it is erased (0xFFFF), except that
// 0x0000 may always be written.
class Flash
{
public:
    static constexpr std::uint32_t Base = 0x08000000;
    static constexpr std::uint32_t Size = 128 * 1024;
    static constexpr std::uint32_t PageSize = 1024;
    static constexpr std::uint32_t PageCount = Size / PageSize;
    // Seven zero bytes and the firmware number, written after an upgrade.
    static constexpr std::uint32_t VersionRecord = 0x0801FC00;

    // Typical STM32F1 timings, for the realistic-timing option.
    static constexpr auto HalfWordProgramTime = std::chrono::microseconds(52);
    static constexpr auto PageEraseTime = std::chrono::milliseconds(20);
    static constexpr auto MassEraseTime = std::chrono::milliseconds(30);

    Flash(); // erased

    bool contains(std::uint32_t address, std::uint32_t length) const;
    QByteArray read(std::uint32_t address, std::uint32_t length) const;
    // False, and nothing changes, when the range leaves the flash or a target
    // half-word is not erased.
    bool program(std::uint32_t address, const QByteArray& bytes);
    void eraseAll();
    bool erasePage(std::uint32_t page);

    // The firmware number of the version record (0xFF when none was written).
    std::uint8_t firmwareVersion() const;
    // Writes the version record directly, as the factory would.
    void setFirmwareVersion(std::uint8_t version);

    const QByteArray& contents() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
