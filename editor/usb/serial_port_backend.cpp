/*
 * Runs the pedal's USB bridge through the system's serial driver and answers with D2XX status
 * codes. listPorts joins the FTDI ports on the bus with the extra ports that exist now; listing,
 * path lookup and open all start from it. open stores a QSerialPort under a new handle, and the
 * other port calls look it up by that handle. QSerialPort keeps its last error until it is
 * cleared, so methods clear timeouts and refused settings, while portGone takes a read or resource
 * error as the loss of the device.
 */
#include "serial_port_backend.h"

#include "link_file_monitor.h"
#ifdef KORVO_HAVE_UDEV
#include "udev_monitor.h"
#endif

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <chrono>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace {

using namespace std::chrono_literals;

// A write must finish within its wire time plus this margin, or it is given up.
constexpr auto WriteMargin = 1000ms;

// The FTDI driver knows two latency timers: 1 ms with the port's low-latency
// flag, its default of 16 ms without. Ports that do not know the flag (a
// pseudo-terminal) have no timer to set.
constexpr std::uint8_t DriverDefaultLatencyMs = 16;
// Reads the settings first because TIOCSSERIAL writes the whole structure back; this way only the
// one flag changes. A port that cannot be read this way is left alone.
void setLowLatency([[maybe_unused]] QSerialPort& port, [[maybe_unused]] bool low)
{
#ifdef Q_OS_LINUX
    serial_struct serial{};
    const int fd = int(port.handle());
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return;
    if (low)
        serial.flags |= ASYNC_LOW_LATENCY;
    else
        serial.flags &= ~ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &serial);
#endif
}

// A pulled cable hangs the tty up: reads end in an error from then on, and the
// port stays unusable until it is closed.
bool portGone(const QSerialPort& port)
{
    // Timeouts and refused settings do not count, as the port still works after them.
    return !port.isOpen() || port.error() == QSerialPort::ResourceError ||
           port.error() == QSerialPort::ReadError;
}

QString openProblemText(const QString& path, const QString& error)
{
    // Both values go into one arg call, so a percent sign in the path is not taken for a
    // placeholder.
    return QStringLiteral("The port %1 could not be opened: %2.\n"
                          "If another program is using the pedal, close it and try again. "
                          "Otherwise your user account may lack the right to use serial ports: "
                          "on Linux, add it to the dialout group (sudo usermod -aG dialout $USER, "
                          "then log out and in again) or install a udev rule that grants access to "
                          "the pedal.")
        .arg(path, error);
}

} // namespace

// The variable is read once, here; later changes to the environment have no effect. When it is
// unset there are no extra ports.
SerialPortBackend::SerialPortBackend()
    : SerialPortBackend(parseExtraPorts(qEnvironmentVariable(ExtraPortsVariable)))
{
}

SerialPortBackend::SerialPortBackend(QList<ExtraPort> extraPorts)
    : m_extraPorts(std::move(extraPorts))
{
}

// Defined here and not in the header, where DeviceMonitor is only declared: destroying the
// unique_ptr members needs the full type.
SerialPortBackend::~SerialPortBackend() = default;

// "/tmp/pedal|My Pedal|K1;oops" gives one port, since "oops" has one field instead of three and is
// dropped. Only the path is trimmed; spaces in the description and serial number are kept, and
// those two may be empty.
QList<ExtraPort> SerialPortBackend::parseExtraPorts(const QString& text)
{
    QList<ExtraPort> ports;
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = entry.split(QLatin1Char('|'));
        if (fields.size() != 3 || fields[0].trimmed().isEmpty())
            continue;
        ports.append({fields[0].trimmed(), fields[1].toLocal8Bit(), fields[2].toLocal8Bit()});
    }
    return ports;
}

// Asks the system anew on each call, so the answer can differ from one call to the next.
QList<SerialPortBackend::Listed> SerialPortBackend::listPorts() const
{
    QList<Listed> listed;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // Adapters that report no vendor are skipped here and can be offered only as extra ports.
        if (!info.hasVendorIdentifier() || info.vendorIdentifier() != FtdiVendorId)
            continue;
        // The serial number comes before the description here, the reverse of their order in
        // ExtraPort.
        listed.append({{info.serialNumber().toLocal8Bit(), info.description().toLocal8Bit()},
                       info.systemLocation()});
    }
    for (const ExtraPort& extra : m_extraPorts) {
        // exists follows links, so a link whose target is gone is not offered.
        if (QFileInfo::exists(extra.path))
            listed.append({{extra.serialNumber, extra.description}, extra.path});
    }
    return listed;
}

FtStatus SerialPortBackend::listDevices(QList<UsbDeviceInfo>& devices)
{
    devices.clear();
    for (const Listed& entry : listPorts())
        devices.append(entry.info);
    return Ft::Ok;
}

QString SerialPortBackend::portPath(const QByteArray& serialNumber) const
{
    // With duplicate serial numbers the first entry wins, as in open, so both mean the same port.
    // Bus ports come before extra ports.
    for (const Listed& entry : listPorts()) {
        if (entry.info.serialNumber == serialNumber)
            return entry.path;
    }
    return {};
}

FtStatus SerialPortBackend::open(const QByteArray& serialNumber, Handle& handle)
{
    m_lastOpenProblem.clear();
    QString path;
    for (const Listed& entry : listPorts()) {
        if (entry.info.serialNumber == serialNumber) {
            path = entry.path;
            break;
        }
    }
    if (path.isEmpty())
        return Ft::DeviceNotFound;

    // Shared ownership because QHash needs values it can copy, which neither a QSerialPort nor a
    // unique_ptr allows.
    auto port = std::make_shared<QSerialPort>(path);
    if (!port->open(QIODevice::ReadWrite)) {
        // The port may vanish between listing and opening, which counts as not found. Only a
        // refused or failed open leaves a text for the user; the remaining errors give just the
        // status.
        switch (port->error()) {
        case QSerialPort::DeviceNotFoundError: return Ft::DeviceNotFound;
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            m_lastOpenProblem = openProblemText(path, port->errorString());
            return Ft::DeviceNotOpened;
        default: return Ft::DeviceNotOpened;
        }
    }
    // Zero means no limit, so Qt does not stop taking bytes from the driver when its buffer
    // reaches some size.
    port->setReadBufferSize(0);
    handle = m_nextHandle++;
    m_ports.insert(handle, std::move(port));
    return Ft::Ok;
}

QSerialPort* SerialPortBackend::port(Handle handle) const
{
    const auto it = m_ports.constFind(handle);
    // The table keeps ownership; the pointer is good until close removes the entry.
    return it == m_ports.cend() ? nullptr : it.value().get();
}

FtStatus SerialPortBackend::close(Handle handle)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    p->close();
    m_ports.remove(handle);
    return Ft::Ok;
}

FtStatus SerialPortBackend::setBaudRate(Handle handle, std::uint32_t baudRate)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    if (!p->setBaudRate(qint32(baudRate))) {
        // The port stays usable after a refused rate, so the error must not linger for later
        // checks.
        p->clearError();
        return Ft::InvalidBaudRate;
    }
    return Ft::Ok;
}

FtStatus SerialPortBackend::setDataCharacteristics(Handle handle, std::uint8_t wordLength,
                                                   std::uint8_t stopBits, std::uint8_t parity)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    // Checked before any setting changes. The parity limit also keeps the index into the
    // five-entry table below in range.
    if (wordLength < 5 || wordLength > 8 || (stopBits != 0 && stopBits != 2) || parity > 4)
        return Ft::InvalidParameter;
    // Indexed by the Ft parity codes, so the order must match them: ParityEven is 2 and picks the
    // third entry.
    static constexpr QSerialPort::Parity parities[] = {
        QSerialPort::NoParity, QSerialPort::OddParity, QSerialPort::EvenParity,
        QSerialPort::MarkParity, QSerialPort::SpaceParity};
    // Each setting is tried even when one fails: a pseudo-terminal carries no
    // parity, yet its bytes still flow at the other settings.
    bool ok = p->setDataBits(QSerialPort::DataBits(wordLength));
    // The call stands to the left of &&, because behind a false ok it would be skipped.
    ok = p->setStopBits(stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop) && ok;
    const bool parityTaken = p->setParity(parities[parity]);
    if (!ok || !parityTaken)
        p->clearError();
    if (!ok)
        return Ft::IoError;
    // The port is there, it only cannot carry this parity (a pseudo-terminal).
    return parityTaken ? Ft::Ok : Ft::InvalidParameter;
}

FtStatus SerialPortBackend::setLatencyTimer(Handle handle, std::uint8_t ms)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    if (ms == 0)
        return Ft::InvalidParameter;
    // 2 ms sets the flag, 16 ms and above clear it. Ok comes back even when the port has no such
    // flag, as setLowLatency reports nothing.
    setLowLatency(*p, ms < DriverDefaultLatencyMs);
    return Ft::Ok;
}

void SerialPortBackend::setNotification(Handle handle, std::function<void()> arrived)
{
    QSerialPort* p = port(handle);
    if (!p)
        return;
    // The terminal's read notification: a hung-up tty raises an error instead.
    QObject::connect(p, &QSerialPort::readyRead, p, arrived);
    // Errors reach the same callback, so the listener wakes up and finds the loss at its next
    // call. Others are filtered out: the zero-length waits in queueStatus end in timeouts, which
    // are no news.
    QObject::connect(p, &QSerialPort::errorOccurred, p, [arrived](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
            arrived();
    });
}

FtStatus SerialPortBackend::purge(Handle handle, std::uint32_t mask)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    // A mask of 3 clears both directions; a mask with neither bit clears nothing and gives Ok.
    QSerialPort::Directions directions;
    if (mask & Ft::PurgeRx)
        directions |= QSerialPort::Input;
    if (mask & Ft::PurgeTx)
        directions |= QSerialPort::Output;
    if (directions && !p->clear(directions))
        return Ft::IoError;
    return Ft::Ok;
}

// Fills Qt's buffer and reports its size. The loop stops once 65536 bytes are buffered, so a
// steady sender cannot keep it running; what is left shows at a later call. queued is written only
// on success.
FtStatus SerialPortBackend::queueStatus(Handle handle, std::uint32_t& queued)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    // Take what the driver holds without waiting. A single tty read returns at
    // most a few kilobytes, so keep reading while more is there.
    while (p->bytesAvailable() < qint64(65536) && p->waitForReadyRead(0)) {
    }
    // The loop normally ends with a wait that found nothing, which QSerialPort records as a
    // timeout.
    if (p->error() == QSerialPort::TimeoutError)
        p->clearError();
    if (portGone(*p))
        return Ft::IoError;
    queued = std::uint32_t(p->bytesAvailable());
    return Ft::Ok;
}

void SerialPortBackend::waitForData(Handle handle, std::chrono::microseconds longest)
{
    QSerialPort* p = port(handle);
    // Returns at once when bytes are buffered, because waitForReadyRead waits for new data and
    // would ignore those already here.
    if (!p || portGone(*p) || p->bytesAvailable() > 0)
        return;
    // The terminal wakes the wait as soon as a byte arrives.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(longest);
    // Rounded up to whole milliseconds: 1500 microseconds wait 2 ms. The minimum of 1 keeps short
    // waits from becoming zero and negative ones from reaching Qt, where -1 means no time limit.
    if (!p->waitForReadyRead(int(std::max<qint64>(ms.count(), 1))) &&
        p->error() == QSerialPort::TimeoutError)
        p->clearError();
}

FtStatus SerialPortBackend::read(Handle handle, char* buffer, std::uint32_t count,
                                 std::uint32_t& got)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    // Takes only what Qt has buffered and does not wait, so got may be less than count, or 0.
    // Calling queueStatus first brings in what the driver holds.
    const qint64 n = count == 0 ? 0 : p->read(buffer, count);
    if (n < 0)
        return Ft::IoError;
    got = std::uint32_t(n);
    return Ft::Ok;
}

FtStatus SerialPortBackend::write(Handle handle, const char* buffer, std::uint32_t count,
                                  std::uint32_t& written)
{
    QSerialPort* p = port(handle);
    if (!p)
        return Ft::InvalidHandle;
    if (portGone(*p))
        return Ft::IoError;
    // This only queues the bytes in Qt's buffer; the loop below pushes them out.
    if (p->write(buffer, count) < 0)
        return Ft::IoError;

    // Like FT_Write, return once the bytes are on their way, bounded by the
    // time the line needs for them.
    const auto wireTime =
        std::chrono::milliseconds(qint64(count) * 11 * 1000 / std::max<qint32>(p->baudRate(), 300));
    // Counts 11 bits per byte: 1152 bytes at 115200 baud need 110 ms, so the limit is 1110 ms. The
    // floor of 300 baud also rules out a division by zero.
    QDeadlineTimer deadline(wireTime + WriteMargin);
    while (p->bytesToWrite() > 0 && !deadline.hasExpired()) {
        // One wait may send only part of the data, so it repeats with the time that remains.
        if (!p->waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    // A real failure is looked for before the timeout below is cleared, since clearError would
    // wipe either.
    if (portGone(*p) || p->error() == QSerialPort::WriteError)
        return Ft::IoError;
    if (p->error() == QSerialPort::TimeoutError)
        p->clearError();
    // After a timeout the status is still Ok and written falls short of count, so a caller has to
    // compare the two.
    written = std::uint32_t(count - p->bytesToWrite());
    return Ft::Ok;
}

void SerialPortBackend::watchDevices(std::function<void()> changed,
                                     const std::function<void(const QString&)>& problem)
{
    m_monitors.clear(); // a new watcher takes over from the one before
    QStringList paths;
    for (const ExtraPort& extra : std::as_const(m_extraPorts))
        paths.append(extra.path);
#ifdef KORVO_HAVE_UDEV
    m_monitors.push_back(std::make_unique<UdevMonitor>());
#endif
    // Added even without extra ports: with no folder to watch, its start simply succeeds.
    m_monitors.push_back(std::make_unique<LinkFileMonitor>(paths));
    // One monitor's failure does not stop the next from starting. Each gets its own copy of
    // changed, and problem may be empty.
    for (const auto& monitor : m_monitors) {
        QString why;
        if (!monitor->start(changed, why) && problem)
            problem(QStringLiteral("devices are not followed: ") + why);
    }
}
