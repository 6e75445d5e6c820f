#pragma once

#include "ft_status.h"
#include "usb_backend.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct EditorState;
class Dialogs;

// The thin layer between the editor and the pedal's FTDI bridge, in the shape
// of the D2XX calls: one device handle, a transmit and a receive buffer and the
// stored line settings. It knows nothing of the pedal's protocol. Every failed
// call is reported through ReportUsbError, which stays silent unless
// showUsbErrors is set.
class UsbLink
{
public:
    static constexpr std::uint32_t BufferSize = 65536;
    static constexpr int ListHalfSize = 64;
    static constexpr int MaxSerialLength = 49;

    // What UsbSetBaudRate and UsbSetDataCharacteristics send to the device.
    struct LineSettings
    {
        std::uint32_t baudRate = 115200;
        std::uint8_t wordLength = Ft::Bits8;
        std::uint8_t stopBits = Ft::StopBits1;
        std::uint8_t parity = Ft::ParityNone;
    };

    UsbLink(UsbBackend& backend, EditorState& state, Dialogs& dialogs);
    const EditorState& state() const { return m_state; }

    FtStatus GetFTDeviceCount();
    FtStatus GetFTDeviceSerialNo(std::uint32_t index);
    FtStatus GetFTDeviceDescription(std::uint32_t index);
    FtStatus Open_USB_Device_By_Serial_Number(const QString& serialNumber);
    FtStatus UsbClose();
    // Reads everything queued right now into the receive buffer; returns the
    // count (0 on failure). receivedBytes() hands the bytes out.
    std::uint32_t UsbRead();
    // Writes the first n bytes of the transmit buffer in one write; returns the count written.
    std::uint32_t UsbWrite(std::uint32_t n);
    FtStatus UsbSetBaudRate();
    FtStatus UsbSetDataCharacteristics();
    // How long the bridge may hold received bytes back (1 to 255 ms).
    FtStatus UsbSetLatencyTimer(std::uint8_t milliseconds);
    FtStatus UsbPurgeReceive();
    FtStatus UsbPurgeTransmit();
    FtStatus UsbQueueStatus();
    // Blocks until bytes are queued or `longest` has passed.
    void waitForData(std::chrono::microseconds longest);
    // A write returns once the bridge has taken the bytes, long before a
    // large one has crossed the serial line. When what was written so far
    // has left, at the stored line settings (a purge of the transmit queue
    // throws away what had not).
    std::chrono::steady_clock::time_point transmitEnds() const { return m_transmitEnds; }
    // How long `bytes` take on the line at the stored line settings.
    std::chrono::microseconds wireTime(std::uint32_t bytes) const;
    void ReportUsbError(const QString& label, FtStatus status);

    // The text ReportUsbError appends to an operation's label.
    static QString statusText(FtStatus status);

    // Stores the line settings for the next UsbSetBaudRate and UsbSetDataCharacteristics.
    void setLine(const LineSettings& line) { m_line = line; }
    const LineSettings& line() const { return m_line; }

    // Copies the bytes to the start of the transmit buffer; the rest of it keeps what it held.
    void loadTransmitBuffer(const QByteArray& bytes);
    // Copies the bytes to the start of the transmit buffer and writes them in one write.
    std::uint32_t writeBytes(const QByteArray& bytes);
    // The first n bytes of the receive buffer.
    QByteArray receivedBytes(std::uint32_t n) const;

    std::uint32_t deviceHandle() const { return m_deviceHandle; }
    // What the last GetFTDeviceCount found.
    std::uint32_t deviceCount() const { return m_deviceCount; }
    // The last serial number or description listed, up to the first zero of its field.
    const QString& listedText() const { return m_listedText; }
    // The driver's list field: the description in the first half, the serial number in the second.
    const std::array<char, 2 * ListHalfSize>& listBuffer() const { return m_listBuffer; }
    // The serial number the last open asked for, zero-terminated as the driver takes it.
    const std::array<char, MaxSerialLength + 1>& openSerialNumber() const
    {
        return m_openSerialNumber;
    }
    // What the last UsbQueueStatus found queued.
    std::uint32_t rxQueueCount() const { return m_rxQueueCount; }
    // The bridge's latency timer as last set; the chip starts at 16 ms.
    std::uint8_t latencyTimer() const { return m_latencyTimer; }
    static constexpr std::uint8_t DefaultLatencyTimer = 16;

    // Called from the event loop when bytes arrive on the open device or it
    // goes away, where the backend can tell; it may come when nothing is new.
    std::function<void()> onDataArrived;

    // Set when the queue query finds the device gone under an open handle (a
    // pulled cable or a pedal switched off): every wait and the receive
    // dispatcher make that query. Cleared when the handle is closed or a
    // device opened.
    // While it is set, failed calls are not shown one by one: the loss is
    // reported once, by whoever handles onDeviceLost.
    bool deviceLost() const { return m_deviceLost; }
    // Asks the open device, quietly, whether it is still there; true when it has gone.
    bool checkDeviceLost();
    // A device is open (linked, or probed while firmware upgrade mode is armed).
    bool isOpen() const { return m_open; }
    // Called once, when deviceLost becomes set.
    std::function<void()> onDeviceLost;

private:
    FtStatus listOne(std::uint32_t index, int half, const QByteArray UsbDeviceInfo::*field,
                     const char* label);
    FtStatus report(const char* label, FtStatus status);
    // Notes a queue query that says the device is gone while a handle is open.
    FtStatus watch(FtStatus status);

    UsbBackend& m_backend;
    EditorState& m_state;
    Dialogs& m_dialogs;
    bool m_open = false;
    bool m_deviceLost = false;
    std::uint32_t m_deviceHandle = 0;
    std::uint32_t m_deviceCount = 0;
    std::array<char, 2 * ListHalfSize> m_listBuffer{};
    QString m_listedText;
    std::array<char, MaxSerialLength + 1> m_openSerialNumber{};
    std::vector<char> m_txBuffer;
    std::vector<char> m_rxBuffer;
    std::uint32_t m_rxQueueCount = 0;
    LineSettings m_line;
    std::uint8_t m_latencyTimer = DefaultLatencyTimer;
    std::chrono::steady_clock::time_point m_transmitEnds{};
};
