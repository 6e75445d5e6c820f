#include "pty_server.h"

#include "virtual_pedal.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

namespace {
// Half-received messages are given up on time even when nothing else happens.
constexpr auto HousekeepingInterval = milliseconds(20);
} // namespace

QString PtyServer::defaultLinkPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/korvo-pedal");
}

PtyServer::PtyServer(VirtualPedal& pedal, QString linkPath, QObject* parent)
    : QObject(parent), m_pedal(pedal), m_linkPath(std::move(linkPath))
{
    m_dueTimer.setSingleShot(true);
    m_dueTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dueTimer, &QTimer::timeout, this, &PtyServer::flush);
    m_housekeeping.setInterval(HousekeepingInterval);
    connect(&m_housekeeping, &QTimer::timeout, this, &PtyServer::flush);
}

PtyServer::~PtyServer()
{
    close();
}

bool PtyServer::open()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    m_path = QString::fromLocal8Bit(::ptsname(m_master));
    m_slave = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (m_slave >= 0) {
        // Raw until the host sets its own line: no echo of the pedal's replies.
        termios raw{};
        ::tcgetattr(m_slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    if (!m_linkPath.isEmpty()) {
        QFile::remove(m_linkPath);
        QFile::link(m_path, m_linkPath);
    }
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PtyServer::readFromHost);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PtyServer::writePending);
    m_housekeeping.start();
    return true;
}

void PtyServer::close()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_dueTimer.stop();
    m_housekeeping.stop();
    m_unwritten.clear();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    // Another simulator may have taken the link over since: leave it alone then.
    if (!m_linkPath.isEmpty() && QFileInfo(m_linkPath).symLinkTarget() == m_path)
        QFile::remove(m_linkPath);
}

void PtyServer::unplug()
{
    m_pedal.unplug();
    close();
}

bool PtyServer::plugIn()
{
    m_pedal.plugIn();
    return open();
}

void PtyServer::readFromHost()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        const QByteArray bytes(buffer, n);
        emit received(bytes);
        // A terminal hands the host's bytes over in reads that have nothing
        // to do with its writes.
        m_pedal.hostWrite(bytes, VirtualPedal::HostBytes::StreamPiece);
        if (!m_pedal.connected()) { // a fault pulled the cable
            close();
            return;
        }
    }
    flush();
}

void PtyServer::flush()
{
    if (m_master < 0)
        return;
    const qsizetype ready = m_pedal.available();
    if (ready > 0)
        m_unwritten += m_pedal.read(ready);
    writePending();
    scheduleNext();
}

void PtyServer::writePending()
{
    while (!m_unwritten.isEmpty()) {
        const ssize_t n = ::write(m_master, m_unwritten.constData(), size_t(m_unwritten.size()));
        if (n <= 0)
            break; // the terminal is full: go on when it can take more
        m_unwritten.remove(0, n);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_unwritten.isEmpty());
}

void PtyServer::scheduleNext()
{
    const auto next = m_pedal.nextEvent();
    if (!next)
        return;
    // Rounded down: a timer fires in whole milliseconds, and rounding up would
    // hold every reply back by half a millisecond on average. Woken early, the
    // server finds nothing due yet and looks again at once until it is.
    const auto wait = floor<milliseconds>(*next - VirtualPedal::Clock::now());
    m_dueTimer.start(std::max<milliseconds>(wait, milliseconds(0)));
}
