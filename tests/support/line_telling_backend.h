/*
 * Wraps another bus and passes each call on to it unchanged, handles and statuses included. The
 * two line-setting calls do more: once the wrapped bus has answered, the new value is remembered
 * and baud rate and frame go to the simulator together as one text command. The remembered pair
 * therefore follows what the simulator was last told, which can differ from what the terminal
 * took.
 */
#pragma once

#include "simulator_process.h"

#include "usb/usb_backend.h"

// The editor's bus to korvo-pedal-sim, telling the simulator each line setting
// the editor makes: a pseudo-terminal carries no parity, so without being told
// the simulator could not see a link left at the bootloader's even parity.
class LineTellingBackend : public UsbBackend
{
public:
    LineTellingBackend(UsbBackend& bus, Simulator& simulator) : m_bus(bus), m_simulator(simulator)
    {
    }

    FtStatus setBaudRate(Handle handle, std::uint32_t baudRate) override
    {
        const FtStatus status = m_bus.setBaudRate(handle, baudRate);
        // A refused rate is neither remembered nor told, so the simulator stays at the last
        // accepted one.
        if (status == Ft::Ok) {
            m_baud = baudRate;
            tell();
        }
        return status;
    }
    // Told even when the terminal refuses a setting (parity): the real bridge takes it.
    FtStatus setDataCharacteristics(Handle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override
    {
        const FtStatus status = m_bus.setDataCharacteristics(handle, wordLength, stopBits, parity);
        if (status == Ft::Ok || status == Ft::InvalidParameter) {
            // Builds the usual short form: 8 bits, parity 2 and one stop bit give "8E1". The
            // remainder keeps the index within the five letters, and any stop value but StopBits2
            // is written as 1.
            m_frame = QByteArray::number(wordLength) + "NOEMS"[parity % 5] +
                      (stopBits == Ft::StopBits2 ? "2" : "1");
            tell();
        }
        // The caller still sees the wrapped bus's own status, a refusal included, though the
        // simulator has been told.
        return status;
    }

    FtStatus listDevices(QList<UsbDeviceInfo>& devices) override
    {
        return m_bus.listDevices(devices);
    }
    FtStatus open(const QByteArray& serialNumber, Handle& handle) override
    {
        return m_bus.open(serialNumber, handle);
    }
    FtStatus close(Handle handle) override { return m_bus.close(handle); }
    FtStatus purge(Handle handle, std::uint32_t mask) override { return m_bus.purge(handle, mask); }
    FtStatus queueStatus(Handle handle, std::uint32_t& queued) override
    {
        return m_bus.queueStatus(handle, queued);
    }
    FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) override
    {
        return m_bus.read(handle, buffer, count, got);
    }
    FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                   std::uint32_t& written) override
    {
        return m_bus.write(handle, buffer, count, written);
    }
    void waitForData(Handle handle, std::chrono::microseconds longest) override
    {
        m_bus.waitForData(handle, longest);
    }
    FtStatus setLatencyTimer(Handle handle, std::uint8_t ms) override
    {
        return m_bus.setLatencyTimer(handle, ms);
    }
    void setNotification(Handle handle, std::function<void()> arrived) override
    {
        m_bus.setNotification(handle, std::move(arrived));
    }
    QString lastOpenProblem() const override { return m_bus.lastOpenProblem(); }
    void watchDevices(std::function<void()> changed,
                      const std::function<void(const QString&)>& problem) override
    {
        m_bus.watchDevices(std::move(changed), problem);
    }

private:
    void tell() { m_simulator.command("line " + QByteArray::number(m_baud) + ' ' + m_frame); }

    // Both are borrowed and must outlive this object.
    UsbBackend& m_bus;
    Simulator& m_simulator;
    // Used until the editor sets its own: a frame set before any baud rate is told with 115200.
    std::uint32_t m_baud = 115200;
    QByteArray m_frame = "8N1";
};
