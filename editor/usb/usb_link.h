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

    UsbLink(UsbBackend& backend, EditorState& state, Dialogs& dialogs);

    FtStatus GetFTDeviceCount();
    FtStatus GetFTDeviceSerialNo(std::uint32_t index);
    FtStatus GetFTDeviceDescription(std::uint32_t index);
    FtStatus Open_USB_Device_By_Serial_Number(const QString& serialNumber);
    FtStatus UsbClose();
    // Reads everything queued right now into rxBuffer; returns the count (0 on failure).
    std::uint32_t UsbRead();
    // Writes the first n bytes of txBuffer in one write; returns the count written.
    std::uint32_t UsbWrite(std::uint32_t n);
    FtStatus UsbSetBaudRate();
    FtStatus UsbSetDataCharacteristics();
    FtStatus UsbPurgeReceive();
    FtStatus UsbPurgeTransmit();
    FtStatus UsbQueueStatus();
    // Blocks until bytes are queued or `longest` has passed.
    void waitForData(std::chrono::microseconds longest);
    void ReportUsbError(const QString& label, FtStatus status);

    // The text ReportUsbError appends to an operation's label.
    static QString statusText(FtStatus status);

    // Copies the bytes to the start of txBuffer and writes them in one write.
    std::uint32_t writeBytes(const QByteArray& bytes);
    // The first n bytes of rxBuffer.
    QByteArray receivedBytes(std::uint32_t n) const;

    std::uint32_t deviceHandle = 0;
    std::uint32_t deviceCount = 0;
    std::array<char, 2 * ListHalfSize> listBuffer{};
    QString listedText;
    std::array<char, MaxSerialLength + 1> openSerialNumber{};
    std::vector<char> txBuffer;
    std::vector<char> rxBuffer;
    std::uint32_t rxQueueCount = 0;

    std::uint32_t lineBaudRate = 115200;
    std::uint8_t lineWordLength = Ft::Bits8;
    std::uint8_t lineStopBits = Ft::StopBits1;
    std::uint8_t lineParity = Ft::ParityNone;

    // Set when the queue query finds the device gone under an open handle (a
    // pulled cable or a pedal switched off): every wait and the receive
    // dispatcher make that query. Cleared when the handle is closed or a
    // device opened.
    // While it is set, failed calls are not shown one by one: the loss is
    // reported once, by whoever handles onDeviceLost.
    bool deviceLost = false;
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
};
