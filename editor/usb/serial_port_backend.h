#pragma once

#include "usb_backend.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class DeviceMonitor;
class QSerialPort;

// A port that the bus listing does not show as an FTDI device but that should
// be offered as one: a pseudo-terminal standing in for the pedal, or an adapter
// that the system does not identify.
struct ExtraPort
{
    QString path;
    QByteArray description;
    QByteArray serialNumber;
};

// The pedal's FTDI bridge as the operating system's serial driver offers it
// (ftdi_sio on Linux, the VCP driver elsewhere), on Qt SerialPort.
class SerialPortBackend : public UsbBackend
{
public:
    // Extra ports in the form "path|description|serial", entries separated by ';'.
    static constexpr const char* ExtraPortsVariable = "KORVO_EXTRA_PORTS";
    static constexpr quint16 FtdiVendorId = 0x0403;

    // Takes the extra ports from the environment.
    SerialPortBackend();
    explicit SerialPortBackend(QList<ExtraPort> extraPorts);
    ~SerialPortBackend() override;

    static QList<ExtraPort> parseExtraPorts(const QString& text);

    FtStatus listDevices(QList<UsbDeviceInfo>& devices) override;
    FtStatus open(const QByteArray& serialNumber, Handle& handle) override;
    FtStatus close(Handle handle) override;
    FtStatus setBaudRate(Handle handle, std::uint32_t baudRate) override;
    FtStatus setDataCharacteristics(Handle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus purge(Handle handle, std::uint32_t mask) override;
    FtStatus queueStatus(Handle handle, std::uint32_t& queued) override;
    FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) override;
    void waitForData(Handle handle, std::chrono::microseconds longest) override;
    // Below 16 ms the driver's 1 ms low-latency timer, else its default 16 ms.
    FtStatus setLatencyTimer(Handle handle, std::uint8_t ms) override;
    void setNotification(Handle handle, std::function<void()> arrived) override;
    FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                   std::uint32_t& written) override;
    QString lastOpenProblem() const override { return m_lastOpenProblem; }
    QString portPath(const QByteArray& serialNumber) const override;
    // USB serial ports through udev's monitor, the extra ports through their folders.
    void watchDevices(std::function<void()> changed,
                      const std::function<void(const QString&)>& problem) override;

private:
    struct Listed
    {
        UsbDeviceInfo info;
        QString path;
    };
    QList<Listed> listPorts() const;
    QSerialPort* port(Handle handle) const;

    QList<ExtraPort> m_extraPorts;
    std::vector<std::unique_ptr<DeviceMonitor>> m_monitors;
    QHash<Handle, std::shared_ptr<QSerialPort>> m_ports;
    Handle m_nextHandle = 1;
    QString m_lastOpenProblem;
};
