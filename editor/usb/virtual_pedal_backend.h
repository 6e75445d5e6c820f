#pragma once

#include "usb_backend.h"

#include <QSet>

// The pedal served inside the editor, listed when the editor is started with
// --virtual-pedal. It is listed and opened like the real bridge; the pedal
// model behind it answers what the editor writes.
class VirtualPedalBackend : public UsbBackend
{
public:
    static constexpr const char* Description = "FT230X Basic UART";
    static constexpr const char* SerialNumber = "KVSIM001";
    static constexpr const char* EnableVariable = "KORVO_VIRTUAL_PEDAL";

    FtStatus listDevices(QList<UsbDeviceInfo>& devices) override;
    FtStatus open(const QByteArray& serialNumber, Handle& handle) override;
    FtStatus close(Handle handle) override;
    FtStatus setBaudRate(Handle handle, std::uint32_t baudRate) override;
    FtStatus setDataCharacteristics(Handle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus purge(Handle handle, std::uint32_t mask) override;
    FtStatus queueStatus(Handle handle, std::uint32_t& queued) override;
    FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) override;
    FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                   std::uint32_t& written) override;

private:
    QSet<Handle> m_open;
    Handle m_nextHandle = 1;
};
