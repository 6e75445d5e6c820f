#pragma once

#include "usb_backend.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <memory>

class VirtualPedal;
struct PedalOptions;

// The virtual pedal served inside the editor, listed when the editor is
// started with --virtual-pedal: one "FT230X Basic UART" on the bus, behind
// which the pedal model answers what the editor writes.
class VirtualPedalBackend : public UsbBackend
{
public:
    static constexpr const char* Description = "FT230X Basic UART";
    static constexpr const char* SerialNumber = "KVSIM001";
    static constexpr const char* EnableVariable = "KORVO_VIRTUAL_PEDAL";

    VirtualPedalBackend();
    explicit VirtualPedalBackend(const PedalOptions& options);
    ~VirtualPedalBackend() override;

    VirtualPedal& pedal() { return *m_pedal; }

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
    // The pedal's bridge takes the latency timer the editor asks for.
    FtStatus setLatencyTimer(Handle handle, std::uint8_t ms) override;
    void setNotification(Handle handle, std::function<void()> arrived) override;

private:
    // Invalid handle first; then a pulled cable fails every call on the device.
    FtStatus check(Handle handle) const;
    // Wakes the host when the pedal's next packet is due (or its cable is gone).
    void armNotification();
    void notifyHost();

    std::unique_ptr<VirtualPedal> m_pedal;
    QSet<Handle> m_open;
    Handle m_nextHandle = 1;
    QHash<Handle, std::function<void()>> m_notifications;
    QTimer m_due;
};
