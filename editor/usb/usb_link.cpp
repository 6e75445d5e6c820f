/*
 * Runs one device at a time through a UsbBackend and keeps what the editor needs between calls:
 * the handle, the line settings, two fixed buffers and the expected end of transmission. Outgoing
 * bytes are copied into the transmit buffer and sent from its start; incoming ones land in the
 * receive buffer and are copied out by receivedBytes. Statuses pass through report, which may show
 * a message, or through the silent watch, and both can discover that the device has gone. Opening
 * sends no line settings, so the caller stores them with setLine and then sends them with the two
 * setters.
 */
#include "usb_link.h"

#include "core/dialogs.h"
#include "core/editor_state.h"

#include <algorithm>
#include <cstring>

// Both buffers get their full size here and are not resized later; the copies below rely on that
// when they clamp to BufferSize. The backend, state and dialogs are held by reference and must
// outlive the link.
UsbLink::UsbLink(UsbBackend& backend, EditorState& state, Dialogs& dialogs)
    : m_backend(backend), m_state(state), m_dialogs(dialogs), m_txBuffer(BufferSize),
      m_rxBuffer(BufferSize)
{
}

QString UsbLink::statusText(FtStatus status)
{
    // Exactly as the editor has always shown them, including the missing dash
    // of codes 8 and 9 and the blank before the dots of code 17.
    static const char* const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    // The position in the table is the status code: 0 to 17 have a text, 18 is the first to get
    // the fallback.
    if (status < std::size(texts))
        return QString::fromLatin1(texts[status]);
    return QStringLiteral(" - Unknown error (status %1)...").arg(status);
}

void UsbLink::ReportUsbError(const QString& label, FtStatus status)
{
    if (!m_state.showUsbErrors || status == Ft::Ok || m_deviceLost)
        return;
    m_dialogs.showMessage(label + statusText(status));
}

FtStatus UsbLink::report(const char* label, FtStatus status)
{
    // A device gone under an open handle is reported once, by onDeviceLost,
    // not by every call that fails after it.
    watch(status);
    // watch has to run first: with m_deviceLost already set, the very call that discovers the loss
    // stays silent too.
    if (status != Ft::Ok)
        ReportUsbError(QString::fromLatin1(label), status);
    return status;
}

FtStatus UsbLink::watch(FtStatus status)
{
    const bool gone = status == Ft::IoError || status == Ft::DeviceNotFound;
    // Without an open handle these codes only mean that a listing found nothing or failed, not
    // that a device was lost.
    if (gone && m_open && !m_deviceLost) {
        // Set before the callback, so a handler that queries the link again does not set off a
        // second call.
        m_deviceLost = true;
        if (onDeviceLost)
            onDeviceLost();
    }
    return status;
}

FtStatus UsbLink::GetFTDeviceCount()
{
    QList<UsbDeviceInfo> devices;
    const FtStatus status = m_backend.listDevices(devices);
    // After a failed listing the previous count stands.
    if (status == Ft::Ok)
        m_deviceCount = std::uint32_t(devices.size());
    return report("GetFTDeviceCount", status);
}

// Lists the devices afresh on each call, so an index may mean another device once one has come or
// gone. On failure the list buffer and listed text keep their earlier contents.
FtStatus UsbLink::listOne(std::uint32_t index, int half, const QByteArray UsbDeviceInfo::*field,
                          const char* label)
{
    QList<UsbDeviceInfo> devices;
    FtStatus status = m_backend.listDevices(devices);
    if (status == Ft::Ok && index >= std::uint32_t(devices.size()))
        status = Ft::DeviceNotFound;
    if (status != Ft::Ok)
        return report(label, status);

    // The driver fills a 64-byte field and terminates it only when there is room.
    char* target = m_listBuffer.data() + half * ListHalfSize;
    const QByteArray& text = devices[qsizetype(index)].*field;
    // A text of 70 bytes is cut to 64 and then has no terminating zero, which is why the length
    // below is searched for within the half only.
    const int length = int(std::min<qsizetype>(text.size(), ListHalfSize));
    std::memset(target, 0, ListHalfSize);
    std::memcpy(target, text.constData(), size_t(length));
    m_listedText = QString::fromLocal8Bit(target, int(qstrnlen(target, ListHalfSize)));
    return Ft::Ok;
}

FtStatus UsbLink::GetFTDeviceSerialNo(std::uint32_t index)
{
    return listOne(index, 1, &UsbDeviceInfo::serialNumber, "GetFTDeviceSerialNo");
}

FtStatus UsbLink::GetFTDeviceDescription(std::uint32_t index)
{
    return listOne(index, 0, &UsbDeviceInfo::description, "GetFTDeviceDescription");
}

FtStatus UsbLink::Open_USB_Device_By_Serial_Number(const QString& serialNumber)
{
    // At most 49 bytes go into the 50-byte array cleared below, so the last one stays zero and the
    // array can be read as a C string.
    const QByteArray serial = serialNumber.toLocal8Bit().left(MaxSerialLength);
    m_openSerialNumber.fill(0);
    std::memcpy(m_openSerialNumber.data(), serial.constData(), size_t(serial.size()));

    UsbBackend::Handle handle = 0;
    const FtStatus status = m_backend.open(QByteArray(m_openSerialNumber.data()), handle);
    if (status == Ft::Ok) {
        m_deviceHandle = handle;
        m_open = true;
        m_deviceLost = false;
        m_latencyTimer = DefaultLatencyTimer; // a device opened afresh has the chip's own
        // onDataArrived is looked up at each notification, so it may be assigned or replaced after
        // opening.
        m_backend.setNotification(handle, [this] {
            if (onDataArrived)
                onDataArrived();
        });
        return status;
    }
    // Missing access rights or a port held by another program are things the
    // user can fix, so they are always explained, not only as a status number.
    const QString problem = m_backend.lastOpenProblem();
    if (!problem.isEmpty())
        m_dialogs.showMessage(QStringLiteral("Open_USB_Device_By_Serial_Number") +
                              statusText(status) + QStringLiteral("\n\n") + problem);
    else
        ReportUsbError(QStringLiteral("Open_USB_Device_By_Serial_Number"), status);
    return status;
}

FtStatus UsbLink::UsbClose()
{
    const FtStatus status = m_backend.close(m_deviceHandle);
    // When closing fails, the link still counts as open. The handle number is kept either way.
    if (status == Ft::Ok) {
        m_open = false;
        m_deviceLost = false;
    }
    return report("FT_Close", status);
}

std::uint32_t UsbLink::UsbRead()
{
    std::uint32_t queued = 0;
    // Only watched, not reported: the read that follows reports its own failure, so one fault does
    // not give two messages.
    if (watch(m_backend.queueStatus(m_deviceHandle, queued)) != Ft::Ok)
        queued = 0;
    std::uint32_t got = 0;
    // Asking for no more than is queued keeps the read from waiting. With 70000 bytes queued,
    // 65536 are requested and the rest is left to a later call.
    const FtStatus status =
        m_backend.read(m_deviceHandle, m_rxBuffer.data(), std::min(queued, BufferSize), got);
    if (report("FT_Read", status) != Ft::Ok)
        return 0;
    return got;
}

std::uint32_t UsbLink::UsbWrite(std::uint32_t n)
{
    std::uint32_t written = 0;
    report("FT_Write",
           m_backend.write(m_deviceHandle, m_txBuffer.data(), std::min(n, BufferSize), written));
    // Behind whatever is still on its way.
    const auto now = std::chrono::steady_clock::now();
    // An idle line starts counting from now, a busy one from its current end. With 50 ms still to
    // go, 1000 bytes at 115200 baud, 8N1, move the end to about 137 ms from now. A failed write
    // that leaves written at 0 adds no time.
    m_transmitEnds = std::max(m_transmitEnds, now) + wireTime(written);
    return written;
}

std::chrono::microseconds UsbLink::wireTime(std::uint32_t bytes) const
{
    if (m_line.baudRate == 0)
        return {};
    // A start bit, the data bits, a parity bit unless there is none, the stop bits.
    const int stopBits = m_line.stopBits == Ft::StopBits2 ? 2 : 1;
    const int bitsPerByte =
        1 + m_line.wordLength + (m_line.parity == Ft::ParityNone ? 0 : 1) + stopBits;
    // Widened to 64 bits because a full buffer gives 65536 * 10 * 1,000,000, far beyond 32 bits.
    // The result is rounded down: one byte of 10 bits at 115200 baud gives 86 microseconds.
    return std::chrono::microseconds(std::uint64_t(bytes) * std::uint64_t(bitsPerByte) * 1'000'000 /
                                     m_line.baudRate);
}

FtStatus UsbLink::UsbSetBaudRate()
{
    return report("FT_SetBaudRate", m_backend.setBaudRate(m_deviceHandle, m_line.baudRate));
}

FtStatus UsbLink::UsbSetDataCharacteristics()
{
    const FtStatus status = m_backend.setDataCharacteristics(m_deviceHandle, m_line.wordLength,
                                                             m_line.stopBits, m_line.parity);
    // A port without parity (a pseudo-terminal) still carries the bytes: the
    // caller is told, the user is not.
    if (status == Ft::InvalidParameter && m_line.parity != Ft::ParityNone)
        return status;
    return report("FT_SetDataCharacteristics", status);
}

FtStatus UsbLink::UsbSetLatencyTimer(std::uint8_t milliseconds)
{
    const FtStatus status = m_backend.setLatencyTimer(m_deviceHandle, milliseconds);
    // Only an accepted value is remembered, so latencyTimer() does not claim a setting the backend
    // refused.
    if (status == Ft::Ok)
        m_latencyTimer = milliseconds;
    return report("FT_SetLatencyTimer", status);
}

FtStatus UsbLink::UsbPurgeReceive()
{
    return report("FT_Purge RX", m_backend.purge(m_deviceHandle, Ft::PurgeRx));
}

FtStatus UsbLink::UsbPurgeTransmit()
{
    const FtStatus status = m_backend.purge(m_deviceHandle, Ft::PurgeTx);
    // Pulls a future end back to now; an end already past stays as it is.
    if (status == Ft::Ok)
        m_transmitEnds = std::min(m_transmitEnds, std::chrono::steady_clock::now());
    return report("FT_Purge TX", status);
}

FtStatus UsbLink::UsbQueueStatus()
{
    return report("FT_GetQueueStatus",
                  watch(m_backend.queueStatus(m_deviceHandle, m_rxQueueCount)));
}

bool UsbLink::checkDeviceLost()
{
    if (!m_open)
        return false;
    std::uint32_t queued = 0;
    const FtStatus status = watch(m_backend.queueStatus(m_deviceHandle, queued));
    // Answers from this query's status, not from m_deviceLost, so it stays true on repeated calls
    // although onDeviceLost ran only once.
    return status == Ft::IoError || status == Ft::DeviceNotFound;
}

void UsbLink::waitForData(std::chrono::microseconds longest)
{
    // Gives back no status: the caller must query the queue afterwards to tell data from a timeout
    // or a lost device.
    m_backend.waitForData(m_deviceHandle, longest);
}

void UsbLink::loadTransmitBuffer(const QByteArray& bytes)
{
    const auto n = std::uint32_t(std::min<qsizetype>(bytes.size(), BufferSize));
    std::memcpy(m_txBuffer.data(), bytes.constData(), n);
}

std::uint32_t UsbLink::writeBytes(const QByteArray& bytes)
{
    loadTransmitBuffer(bytes);
    // Bytes beyond BufferSize are not sent, so a caller with more must split them and check the
    // returned count.
    return UsbWrite(std::uint32_t(std::min<qsizetype>(bytes.size(), BufferSize)));
}

QByteArray UsbLink::receivedBytes(std::uint32_t n) const
{
    // A deep copy, which the next UsbRead cannot change. Pass the count UsbRead returned; a larger
    // one also yields leftovers of earlier reads.
    return QByteArray(m_rxBuffer.data(), qsizetype(std::min(n, BufferSize)));
}
