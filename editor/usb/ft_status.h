#pragma once

#include <cstdint>

// Status codes of the FTDI D2XX interface. Every link operation returns one of
// these; the backends translate their own failures into the nearest code.
using FtStatus = std::uint32_t;

namespace Ft {
constexpr FtStatus Ok = 0;
constexpr FtStatus InvalidHandle = 1;
constexpr FtStatus DeviceNotFound = 2;
constexpr FtStatus DeviceNotOpened = 3;
constexpr FtStatus IoError = 4;
constexpr FtStatus InsufficientResources = 5;
constexpr FtStatus InvalidParameter = 6;
constexpr FtStatus InvalidBaudRate = 7;
constexpr FtStatus OtherError = 17;

// Line setting codes as FT_SetDataCharacteristics takes them.
constexpr std::uint8_t Bits7 = 7;
constexpr std::uint8_t Bits8 = 8;
constexpr std::uint8_t StopBits1 = 0;
constexpr std::uint8_t StopBits2 = 2;
constexpr std::uint8_t ParityNone = 0;
constexpr std::uint8_t ParityOdd = 1;
constexpr std::uint8_t ParityEven = 2;
constexpr std::uint8_t ParityMark = 3;
constexpr std::uint8_t ParitySpace = 4;

// Purge masks of FT_Purge.
constexpr std::uint32_t PurgeRx = 1;
constexpr std::uint32_t PurgeTx = 2;

// Flags of FT_ListDevices, kept for the trace of the listing calls.
constexpr std::uint32_t ListNumberOnly = 0x80000000;
constexpr std::uint32_t ListByIndex = 0x40000000;
constexpr std::uint32_t OpenBySerialNumber = 1;
constexpr std::uint32_t OpenByDescription = 2;
} // namespace Ft
