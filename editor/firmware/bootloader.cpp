/*
 * Speaks the bootloader's protocol over the USB link, one acknowledged step after another. A probe
 * switches the line to even parity and must succeed first, because sendCommand refuses to send on
 * any other line. Each command then clears the receive queue, sends its code and complement, and
 * waits for the ACK before an address or data follows. A step that fails leaves its text and kind
 * in m_failure and m_failureKind, where the caller finds them after the false or empty result.
 * After a successful Go the line is still the bootloader's, until restoreApplicationLine is
 * called.
 */
#include "bootloader.h"

#include "core/editor_context.h"
#include "protocol/hex_text.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "usb/usb_link.h"

BootloaderClient::BootloaderClient(EditorContext& context, UsbLink& link, ReceivePath& receive)
    : m_context(context), m_link(link), m_receive(receive)
{
}

std::uint8_t BootloaderClient::AddressChecksum(std::uint32_t address)
{
    // XOR of the four address bytes; the cast drops everything above the low byte of each shift.
    // For 0x0801FC00: 08 ^ 01 = 09, 09 ^ FC = F5, F5 ^ 00 = F5.
    return std::uint8_t((address >> 24) ^ (address >> 16) ^ (address >> 8) ^ address);
}

std::uint8_t BootloaderClient::ChunkChecksum(const QByteArray& chunk)
{
    // The sum starts with the count byte, which goes over the line as the size less one, and not
    // with zero. For the two bytes 01 02 the count is 1, and 1 ^ 1 ^ 2 gives 2.
    std::uint8_t sum = std::uint8_t(chunk.size() - 1);
    for (char byte : chunk)
        sum ^= std::uint8_t(byte);
    return sum;
}

QByteArray BootloaderClient::addressFrame(std::uint32_t address)
{
    const char frame[] = {char(address >> 24), char(address >> 16), char(address >> 8),
                          char(address), char(AddressChecksum(address))};
    return QByteArray(frame, sizeof frame);
}

QByteArray BootloaderClient::firmwareRecordFrame(int number)
{
    // Eight data bytes, seven zeros and the number, so the count byte in front is 7. For firmware
    // 5 the checksum is 7 ^ 5 = 2. Only the low eight bits of the number fit into the record.
    QByteArray record(7, '\0');
    record += char(number);
    return char(0x07) + record + char(ChunkChecksum(record));
}

void BootloaderClient::trace(const QString& line)
{
    m_context.log.write(line);
}

void BootloaderClient::sendBytes(const QByteArray& bytes)
{
    m_link.writeBytes(bytes);
}

void BootloaderClient::sendByteByByte(const QByteArray& bytes)
{
    for (char byte : bytes)
        sendBytes(QByteArray(1, byte));
}

std::optional<std::uint8_t> BootloaderClient::ReadBootloaderReply(std::chrono::milliseconds timeout)
{
    const QByteArray bytes = m_receive.receiveReplyBytes(timeout);
    // The bootloader's replies go to the log without scrolling it each time.
    m_context.log.write(QStringLiteral("received: ") + bytesToHex(bytes.left(1)), false);
    if (bytes.isEmpty())
        return std::nullopt;
    // Only the first byte decides; bytes that came along with it are dropped here. ReadMemory,
    // whose data may follow the ACK directly, therefore does its own reading for the last step.
    const std::uint8_t reply = std::uint8_t(bytes[0]);
    if (reply == Ack)
        m_context.log.write(QStringLiteral("ACK"), false);
    else if (reply == Nack)
        m_context.log.write(QStringLiteral("NOT ACK"), false);
    return reply;
}

bool BootloaderClient::expectAck(const QString& step, std::chrono::milliseconds timeout)
{
    const std::optional<std::uint8_t> reply = ReadBootloaderReply(timeout);
    // An empty optional never equals Ack, so a time-out falls through to the failure below.
    if (reply == Ack)
        return true;
    m_failureKind = !reply          ? StepFailure::NoAnswer
                    : reply == Nack ? StepFailure::Refused
                                    : StepFailure::OtherAnswer;
    m_failure = step + QStringLiteral(": ") +
                (!reply          ? QStringLiteral("no answer")
                 : reply == Nack ? QStringLiteral("refused (NACK)")
                                 : QStringLiteral("unexpected answer ") + hexByte(*reply));
    trace(QStringLiteral("bootloader step failed: ") + m_failure);
    return false;
}

bool BootloaderClient::speaksBootloaderLine() const
{
    return m_link.isOpen() && m_link.line().parity == PedalLinker::PARITY_EVEN;
}

bool BootloaderClient::sendCommand(std::uint8_t code, CommandWrites writes, const QString& step,
                                   std::chrono::milliseconds timeout)
{
    // Nothing is sent in this case, but a failure is recorded all the same, so that callers can
    // report it like a step that timed out.
    if (!speaksBootloaderLine()) {
        m_failureKind = StepFailure::NoAnswer;
        m_failure = step + QStringLiteral(": the bootloader did not answer on this link");
        trace(m_failure);
        return false;
    }
    // For 0x31 the pair is 31 CE. The complement lets the bootloader tell a command from a garbled
    // byte.
    const char bytes[] = {char(code), char(~code)};
    const QByteArray command(bytes, sizeof bytes);
    m_link.UsbPurgeReceive();
    if (writes == CommandWrites::Together)
        sendBytes(command);
    else
        sendByteByByte(command);
    return expectAck(step, timeout);
}

bool BootloaderClient::ProbeBootloader(bool synchronisedBefore)
{
    // The line settings come before the first byte, since 0x7F sent without the parity would not
    // be read as the synchronisation. Every path that does not end in true puts the application's
    // line back.
    m_link.setLine({.parity = PedalLinker::PARITY_EVEN});
    if (m_link.UsbSetDataCharacteristics() == Ft::InvalidParameter)
        trace(QStringLiteral("the port carries no parity: the bootloader is spoken to without it"));
    m_link.UsbSetLatencyTimer(LatencyTimer);
    m_link.UsbPurgeReceive();
    sendBytes(QByteArray(1, char(Synchronise)));
    // The short wait applies only where silence is an expected answer; the zero duration otherwise
    // stands for the usual bound.
    const QByteArray reply =
        m_receive.receiveReplyBytes(synchronisedBefore ? FreshSyncWait : std::chrono::milliseconds());
    trace(QStringLiteral("received Byte: ") + bytesToHex(reply.left(1)));
    if (reply.startsWith(char(Ack)))
        return true;
    // The 0x7F already sent and its complement 0x80 form a complete but unknown command, which a
    // listening bootloader answers with NACK. Here that NACK counts as success.
    if (synchronisedBefore && reply.isEmpty() && m_link.isOpen()) {
        // Only to a pedal known to sit in its bootloader: to its application
        // the two bytes would be a bootloader command.
        sendBytes(QByteArray(1, char(~Synchronise)));
        const QByteArray refusal = m_receive.receiveReplyBytes();
        trace(QStringLiteral("received Byte: ") + bytesToHex(refusal.left(1)));
        if (refusal.startsWith(char(Nack)))
            return true;
    }
    // No bootloader answered: whatever runs on the pedal is spoken to as the application.
    restoreApplicationLine();
    return false;
}

void BootloaderClient::restoreApplicationLine()
{
    if (!m_link.isOpen())
        return;
    m_link.setLine({.parity = PedalLinker::PARITY_NONE});
    m_link.UsbSetDataCharacteristics();
    m_link.UsbSetLatencyTimer(PedalLinker::ApplicationLatencyTimer);
}

bool BootloaderClient::writeMemory(std::uint32_t address, const QByteArray& chunk)
{
    // The data goes out only after the address was acknowledged; a failed first half leaves its
    // own step name in failure().
    return SendWriteCommand(address) && SendChunk(chunk);
}

bool BootloaderClient::SendWriteCommand(std::uint32_t address)
{
    trace(QStringLiteral("SEND WRITE COMMAND"));
    if (!sendCommand(WriteMemoryCommand, CommandWrites::OneByOne, QStringLiteral("Write Memory")))
        return false;
    trace(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    trace(QStringLiteral("Address: ") + hexNumber(address, 8));
    trace(QStringLiteral("address checksum: ") + hexByte(AddressChecksum(address)));
    sendBytes(addressFrame(address));
    return expectAck(QStringLiteral("Write Memory address ") + hexNumber(address, 8));
}

bool BootloaderClient::SendChunk(const QByteArray& chunk)
{
    trace(QStringLiteral("SEND N BYTE + DATA + CHECKSUM"));
    // The count is sent less one, so that 256 bytes fit into one byte as 0xFF and a single byte is
    // sent as 0. An empty chunk has no valid count and must not get here.
    const auto n = std::uint8_t(chunk.size() - 1);
    trace(QStringLiteral("N_byte: ") + hexByte(n));
    sendBytes(QByteArray(1, char(n)));
    trace(QStringLiteral("chunk size: %1").arg(chunk.size()));
    sendBytes(chunk);
    const std::uint8_t checksum = ChunkChecksum(chunk);
    trace(QStringLiteral("data checksum: ") + hexByte(checksum));
    sendBytes(QByteArray(1, char(checksum)));
    if (!expectAck(QStringLiteral("Write Memory data")))
        return false;
    trace(QString());
    return true;
}

bool BootloaderClient::SendEraseCommand()
{
    trace(QStringLiteral("Start Erase Command"));
    // The global erase parameter is sent like a command, since it too is a byte with its
    // complement: FF 00. Its ACK comes only once the flash is erased, hence the longer timeout.
    return sendCommand(EraseCommand, CommandWrites::Together, QStringLiteral("Erase")) &&
           sendCommand(GlobalErase, CommandWrites::Together, QStringLiteral("Erase (global)"),
                       ReceivePath::EraseReplyTimeout);
}

bool BootloaderClient::SendGoCommand()
{
    trace(QString());
    trace(QStringLiteral("SEND GO COMMAND"));
    if (!sendCommand(GoCommand, CommandWrites::OneByOne, QStringLiteral("Go")))
        return false;
    trace(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    trace(QStringLiteral("Address: ") + hexNumber(ApplicationBase, 8));
    trace(QStringLiteral("address checksum: ") + hexByte(AddressChecksum(ApplicationBase)));
    sendByteByByte(addressFrame(ApplicationBase));
    return expectAck(QStringLiteral("Go address"));
}

bool BootloaderClient::WriteFirmwareRecord(int firmwareNumber)
{
    if (!SendWriteCommand(FirmwareRecordAddress))
        return false;
    // The frame already holds count, data and checksum, so it takes the place of SendChunk after
    // the acknowledged address.
    sendByteByByte(firmwareRecordFrame(firmwareNumber));
    return expectAck(QStringLiteral("firmware version record"));
}

QByteArray BootloaderClient::ReadMemory(std::uint32_t address, int length)
{
    if (!sendCommand(ReadMemoryCommand, CommandWrites::Together, QStringLiteral("Read Memory")))
        return {};
    sendBytes(addressFrame(address));
    if (!expectAck(QStringLiteral("Read Memory address")))
        return {};
    // The count is sent less one with its complement: a length of 256 goes out as FF 00.
    const char count[] = {char(length - 1), char(~(length - 1))};
    sendBytes(QByteArray(count, 2));
    // The ACK and the bytes may come in one piece: read them as they come.
    QByteArray reply;
    m_context.guard.waitFor(
        [&] {
            // A link error ends the wait at once instead of letting it run into the timeout; what
            // has arrived so far is judged below.
            if (m_link.UsbQueueStatus() != Ft::Ok)
                return true;
            if (m_link.rxQueueCount() > 0)
                reply += m_link.receivedBytes(m_link.UsbRead());
            // One ACK comes before the data, so 256 bytes are complete at 257 received.
            return reply.size() >= 1 + length;
        },
        ReceivePath::BootloaderReplyTimeout,
        [&](std::chrono::microseconds longest) { m_link.waitForData(longest); });
    if (reply.isEmpty() || std::uint8_t(reply[0]) != Ack || reply.size() < 1 + length) {
        // An ACK followed by too few bytes: the rest of the answer never came.
        m_failureKind = reply.isEmpty() || std::uint8_t(reply[0]) == Ack ? StepFailure::NoAnswer
                                                                         : StepFailure::Refused;
        m_failure = QStringLiteral("Read Memory data: ") +
                    (reply.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("refused"));
        return {};
    }
    // Leaves out the ACK in front, and anything received beyond the requested length.
    return reply.mid(1, length);
}
