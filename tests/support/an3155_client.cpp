/*
 * Carries out bootloader commands as a chain of frames, each answered by one acknowledgement byte,
 * and stops at the first step that does not return Ok. The public methods check their arguments,
 * build frames with the static helpers and pass them to exchange(), which sends a frame and waits
 * for the answer. All waiting goes through awaitReady() against a fixed deadline, so partial
 * transfers and signals do not extend a time-out. No state about the current command is kept, so
 * after a failure the caller has to bring both sides back in step.
 */
#include "an3155_client.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Unscoped, so the codes convert to std::uint8_t for commandFrame() and countedReply() without a
// cast.
enum CommandCode : std::uint8_t {
    Get = 0x00,
    GetVersion = 0x01,
    GetId = 0x02,
    ReadMemory = 0x11,
    Go = 0x21,
    WriteMemory = 0x31,
    Erase = 0x43,
};

using Clock = std::chrono::steady_clock;

QByteArray bytesOf(std::initializer_list<std::uint8_t> values)
{
    QByteArray bytes;
    for (const std::uint8_t value : values)
        bytes.append(char(value));
    return bytes;
}

int millisecondsLeft(Clock::time_point deadline)
{
    // Rounds up, because 0.4 ms left would otherwise become 0 and end the wait early. A passed
    // deadline gives 0 and not a negative number, which poll() would take as waiting without
    // limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Waits for the descriptor to become ready; false when the deadline passed.
bool awaitReady(int fd, short events, Clock::time_point deadline, bool& failed)
{
    // The remaining time is worked out anew in each round, so a signal that interrupts poll() does
    // not prolong the wait.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) {
            failed = (entry.revents & events) == 0; // only an error or a hang-up
            return true;
        }
        if (ready == 0)
            return false;
        if (errno != EINTR) {
            // Returning true with failed set means that the wait is over but the descriptor is
            // unusable; callers have to check failed before they read or write.
            failed = true;
            return true;
        }
    }
}

} // namespace

An3155Client::An3155Client(int fd, std::chrono::milliseconds timeout) : m_fd(fd), m_timeout(timeout)
{
}

An3155Client::Result An3155Client::sync()
{
    // The synchronisation byte goes out alone, without the complement that follows a command code.
    const Status status = send(QByteArray(1, char(Sync)));
    return {status == Status::Ok ? awaitAck() : status, {}};
}

An3155Client::Result An3155Client::get()
{
    return countedReply(Get);
}

An3155Client::Result An3155Client::getVersion()
{
    Result result;
    result.status = exchange(commandFrame(GetVersion));
    // This reply has a fixed length of three bytes and no count in front, so countedReply() does
    // not fit.
    if (result.ok())
        result.status = receive(3, result.data, m_timeout);
    if (result.ok())
        result.status = awaitAck();
    return result;
}

An3155Client::Result An3155Client::getId()
{
    return countedReply(GetId);
}

An3155Client::Result An3155Client::readMemory(std::uint32_t address, int length)
{
    if (length < 1 || length > MaxBlock)
        return {Status::BadRequest, {}};
    Result result;
    result.status = exchange(commandFrame(ReadMemory));
    if (result.ok())
        result.status = exchange(addressFrame(address));
    if (result.ok()) {
        // The length is sent as N = length - 1 so that 256 fits in one byte: 256 goes out as FF
        // 00, and 1 as 00 FF.
        const std::uint8_t n = std::uint8_t(length - 1);
        result.status = exchange(bytesOf({n, std::uint8_t(n ^ 0xFF)}));
    }
    // No acknowledgement follows the memory contents. If the time runs out, data keeps the bytes
    // that did arrive, so check the status before using it.
    if (result.ok())
        result.status = receive(length, result.data, m_timeout);
    return result;
}

An3155Client::Result An3155Client::eraseGlobal()
{
    Status status = exchange(commandFrame(Erase));
    // 0xFF in place of a page count asks for a global erase, and 0x00 is its complement. The long
    // time-out applies to this step alone, as the command code is acknowledged before any erasing.
    if (status == Status::Ok)
        status = exchange(bytesOf({0xFF, 0x00}), m_eraseTimeout);
    return {status, {}};
}

// The check for an empty list matters: its N would wrap from -1 to 0xFF, the global erase code.
An3155Client::Result An3155Client::erasePages(const QList<std::uint8_t>& pages)
{
    // N = 0xFF would announce a global erase, so a list holds at most 255 pages.
    if (pages.isEmpty() || pages.size() > 255)
        return {Status::BadRequest, {}};
    Status status = exchange(commandFrame(Erase));
    if (status == Status::Ok)
        status = exchange(pageListFrame(pages), m_eraseTimeout);
    return {status, {}};
}

An3155Client::Result An3155Client::writeMemory(std::uint32_t address, const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxBlock)
        return {Status::BadRequest, {}};
    Status status = exchange(commandFrame(WriteMemory));
    if (status == Status::Ok)
        status = exchange(addressFrame(address));
    if (status == Status::Ok)
        status = exchange(dataFrame(bytes));
    return {status, {}};
}

// Ok means that the address was acknowledged; it says nothing about how the started code fares.
An3155Client::Result An3155Client::go(std::uint32_t address)
{
    Status status = exchange(commandFrame(Go));
    if (status == Status::Ok)
        status = exchange(addressFrame(address));
    return {status, {}};
}

void An3155Client::discardInput()
{
    char buffer[256];
    pollfd entry{m_fd, POLLIN, 0};
    // A time-out of 0 takes what has already arrived and does not wait for bytes still on their
    // way.
    while (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN)) {
        // At end of file poll() keeps reporting the descriptor as readable, so without this return
        // the loop would not end.
        if (::read(m_fd, buffer, sizeof buffer) <= 0)
            return;
    }
}

// The code and its complement, for example 31 CE for Write Memory.
QByteArray An3155Client::commandFrame(std::uint8_t command)
{
    return bytesOf({command, std::uint8_t(command ^ 0xFF)});
}

QByteArray An3155Client::addressFrame(std::uint32_t address)
{
    QByteArray frame;
    std::uint8_t checksum = 0;
    // Most significant byte first, followed by the XOR of the four: 0x08004000 becomes 08 00 40 00
    // 48. The shift is signed so that it can drop below 0 and end the loop.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint8_t byte = std::uint8_t(address >> shift);
        frame.append(char(byte));
        checksum ^= byte;
    }
    frame.append(char(checksum));
    return frame;
}

QByteArray An3155Client::dataFrame(const QByteArray& bytes)
{
    // Needs 1 to 256 bytes, which the callers check. The checksum covers N too: 12 34 becomes 01
    // 12 34 27.
    const std::uint8_t n = std::uint8_t(bytes.size() - 1);
    std::uint8_t checksum = n;
    for (const char byte : bytes)
        checksum ^= std::uint8_t(byte);
    return char(n) + bytes + char(checksum);
}

QByteArray An3155Client::pageListFrame(const QList<std::uint8_t>& pages)
{
    QByteArray numbers;
    for (const std::uint8_t page : pages)
        numbers.append(char(page));
    return dataFrame(numbers);
}

An3155Client::Status An3155Client::send(const QByteArray& bytes)
{
    // One deadline for the whole frame, however many partial writes it takes.
    const Clock::time_point deadline = Clock::now() + m_timeout;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() keeps a closed socket from raising SIGPIPE; a terminal is no socket.
        ssize_t written = ::send(m_fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(m_fd, bytes.constData() + sent, bytes.size() - sent);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            bool failed = false;
            if (!awaitReady(m_fd, POLLOUT, deadline, failed))
                return Status::Timeout;
            if (failed)
                return Status::LinkError;
            continue;
        }
        return Status::LinkError;
    }
    return Status::Ok;
}

An3155Client::Status An3155Client::receive(int count, QByteArray& into,
                                           std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    // Received bytes are appended, so the target counts from what the buffer already holds.
    const qsizetype wanted = into.size() + count;
    while (into.size() < wanted) {
        bool failed = false;
        if (!awaitReady(m_fd, POLLIN, deadline, failed))
            return Status::Timeout;
        char buffer[MaxBlock];
        // Asks for no more than is still missing, so that a following acknowledgement stays in the
        // descriptor for the next call.
        const ssize_t got =
            ::read(m_fd, buffer, std::min<qsizetype>(wanted - into.size(), MaxBlock));
        if (got > 0)
            into.append(buffer, got);
        else if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        else
            return Status::LinkError; // end of file, or the terminal's other side went away
    }
    return Status::Ok;
}

An3155Client::Status An3155Client::awaitAck(std::chrono::milliseconds timeout)
{
    QByteArray reply;
    const Status status = receive(1, reply, timeout);
    if (status != Status::Ok)
        return status;
    switch (std::uint8_t(reply[0])) {
    case Ack: return Status::Ok;
    case Nack: return Status::Nack;
    default: return Status::BadReply;
    }
}

An3155Client::Status An3155Client::exchange(const QByteArray& frame,
                                            std::chrono::milliseconds timeout)
{
    const Status status = send(frame);
    return status == Status::Ok ? awaitAck(timeout) : status;
}

An3155Client::Result An3155Client::countedReply(std::uint8_t command)
{
    Result result;
    result.status = exchange(commandFrame(command));
    QByteArray count;
    if (result.ok())
        result.status = receive(1, count, m_timeout);
    // N counts one less than the bytes that follow: 0 announces one byte, 0xFF announces 256. The
    // cast matters where char is signed, as 0xFF would then be -1 and give a length of 0.
    if (result.ok())
        result.status = receive(std::uint8_t(count[0]) + 1, result.data, m_timeout);
    if (result.ok())
        result.status = awaitAck();
    return result;
}
