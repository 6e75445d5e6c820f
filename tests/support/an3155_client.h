#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdint>

// A host for the STM32 system-memory bootloader, speaking the USART protocol of
// ST's application note AN3155 over a file descriptor (a pseudo-terminal master
// or a socket). A test tool: it knows the protocol only, never the simulator.
//
// Every read waits at most the time-out, so a silent or vanished peer ends an
// operation with Timeout or LinkError instead of blocking the test. After a
// failure the bootloader may still be inside the command; the caller decides
// whether to resynchronise.
class An3155Client
{
public:
    enum class Status {
        Ok,
        Nack,       // the bootloader answered 0x1F
        Timeout,    // nothing (or not enough) arrived in time
        BadReply,   // a byte that is neither ACK nor NACK, or a reply that does not add up
        LinkError,  // the descriptor failed or the peer closed it
        BadRequest, // the arguments cannot be put in a frame; nothing was sent
    };

    struct Result
    {
        Status status = Status::Ok;
        // What the bootloader sent between the acknowledgements: the version and
        // command codes of Get, version and option bytes of Get Version, the
        // product ID of Get ID, the memory of Read Memory.
        QByteArray data;

        bool ok() const { return status == Status::Ok; }
    };

    static constexpr std::uint8_t Sync = 0x7F;
    static constexpr std::uint8_t Ack = 0x79;
    static constexpr std::uint8_t Nack = 0x1F;
    static constexpr int MaxBlock = 256;

    // The descriptor stays the caller's; it is neither closed nor reconfigured.
    explicit An3155Client(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(1));

    // Erasing can take the chip far longer than any other answer.
    void setEraseTimeout(std::chrono::milliseconds timeout) { m_eraseTimeout = timeout; }

    Result sync();
    Result get();
    Result getVersion();
    Result getId();
    Result readMemory(std::uint32_t address, int length);
    Result eraseGlobal();
    Result erasePages(const QList<std::uint8_t>& pages);
    Result writeMemory(std::uint32_t address, const QByteArray& bytes);
    Result go(std::uint32_t address);

    // Throws away whatever the peer sent that nobody read yet.
    void discardInput();

    // The frames as they go on the line.
    static QByteArray commandFrame(std::uint8_t command);
    static QByteArray addressFrame(std::uint32_t address);
    static QByteArray dataFrame(const QByteArray& bytes); // N, the bytes, XOR of all
    static QByteArray pageListFrame(const QList<std::uint8_t>& pages);

private:
    Status send(const QByteArray& bytes);
    Status receive(int count, QByteArray& into, std::chrono::milliseconds timeout);
    Status awaitAck(std::chrono::milliseconds timeout);
    Status awaitAck() { return awaitAck(m_timeout); }
    // Sends the frame, then waits for its acknowledgement.
    Status exchange(const QByteArray& frame, std::chrono::milliseconds timeout);
    Status exchange(const QByteArray& frame) { return exchange(frame, m_timeout); }
    // ACK, N, N + 1 bytes, ACK: the shape of the Get and Get ID replies.
    Result countedReply(std::uint8_t command);

    int m_fd;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_eraseTimeout = std::chrono::seconds(10);
};
