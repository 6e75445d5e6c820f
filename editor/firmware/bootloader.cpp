#include "bootloader.h"

#include "shell/editor_context.h"
#include "usb/pedal_linker.h"
#include "usb/receive_path.h"

namespace {
QString hex(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}
} // namespace

BootloaderClient::BootloaderClient(EditorContext& context, ReceivePath& receive)
    : m_context(context), m_receive(receive)
{
}

std::uint8_t BootloaderClient::AddressChecksum(std::uint32_t address)
{
    return std::uint8_t((address >> 24) ^ (address >> 16) ^ (address >> 8) ^ address);
}

std::uint8_t BootloaderClient::ChunkChecksum(const QByteArray& chunk)
{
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
    m_context.link.writeBytes(bytes);
}

QString BootloaderClient::ReadBootloaderReply()
{
    const QString reply = m_receive.ReceiveReply();
    // The bootloader's replies go to the log without scrolling it each time.
    m_context.log.write(QStringLiteral("received: ") + reply, false);
    if (reply == AckText)
        m_context.log.write(QStringLiteral("ACK"), false);
    else if (reply == NackText)
        m_context.log.write(QStringLiteral("NOT ACK"), false);
    return reply;
}

bool BootloaderClient::expectAck(const QString& step)
{
    const QString reply = ReadBootloaderReply();
    if (reply == AckText)
        return true;
    m_failure = step + QStringLiteral(": ") +
                (reply.isEmpty()     ? QStringLiteral("no answer")
                 : reply == NackText ? QStringLiteral("refused (NACK)")
                                     : QStringLiteral("unexpected answer %1").arg(reply));
    trace(QStringLiteral("bootloader step failed: ") + m_failure);
    return false;
}

bool BootloaderClient::ProbeBootloader()
{
    UsbLink& link = m_context.link;
    link.lineBaudRate = 115200;
    link.lineWordLength = Ft::Bits8;
    link.lineStopBits = Ft::StopBits1;
    link.lineParity = PedalLinker::PARITY_EVEN;
    link.UsbSetDataCharacteristics();
    sendBytes(QByteArray(1, char(Synchronise)));
    const QString reply = m_receive.ReceiveReply();
    trace(QStringLiteral("received Byte: ") + reply);
    return reply == AckText;
}

bool BootloaderClient::SendWriteCommand()
{
    trace(QStringLiteral("SEND WRITE COMMAND"));
    sendBytes(QByteArray(1, char(WriteMemoryCommand)));
    sendBytes(QByteArray(1, char(~WriteMemoryCommand)));
    if (!expectAck(QStringLiteral("Write Memory")))
        return false;
    trace(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    trace(QStringLiteral("Address: ") + hex(flashAddress, 8));
    trace(QStringLiteral("address checksum: ") + hex(AddressChecksum(flashAddress), 2));
    sendBytes(addressFrame(flashAddress));
    return expectAck(QStringLiteral("Write Memory address ") + hex(flashAddress, 8));
}

bool BootloaderClient::SendChunk(const QByteArray& chunk)
{
    trace(QStringLiteral("SEND N BYTE + DATA + CHECKSUM"));
    const int n = int(chunk.size()) - 1;
    trace(QStringLiteral("N_byte: ") + hex(std::uint32_t(n), 2));
    sendBytes(QByteArray(1, char(n)));
    trace(QStringLiteral("chunk size: %1").arg(chunk.size()));
    sendBytes(chunk);
    const std::uint8_t checksum = ChunkChecksum(chunk);
    trace(QStringLiteral("data checksum: ") + hex(checksum, 2));
    sendBytes(QByteArray(1, char(checksum)));
    if (!expectAck(QStringLiteral("Write Memory data")))
        return false;
    flashAddress += std::uint32_t(chunk.size());
    trace(QString());
    return true;
}

bool BootloaderClient::SendEraseCommand()
{
    trace(QStringLiteral("Start Erase Command"));
    sendBytes(QByteArray::fromHex("43BC"));
    if (!expectAck(QStringLiteral("Erase")))
        return false;
    sendBytes(QByteArray::fromHex("FF00"));
    return expectAck(QStringLiteral("Erase (global)"));
}

bool BootloaderClient::SendGoCommand()
{
    trace(QString());
    trace(QStringLiteral("SEND GO COMMAND"));
    flashAddress = ApplicationBase;
    sendBytes(QByteArray(1, char(GoCommand)));
    sendBytes(QByteArray(1, char(~GoCommand)));
    if (!expectAck(QStringLiteral("Go")))
        return false;
    trace(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    trace(QStringLiteral("Address: 08000000"));
    trace(QStringLiteral("address checksum: 08"));
    for (char byte : addressFrame(ApplicationBase))
        sendBytes(QByteArray(1, byte));
    return expectAck(QStringLiteral("Go address"));
}

bool BootloaderClient::WriteFirmwareRecord(int firmwareNumber)
{
    flashAddress = FirmwareRecordAddress;
    if (!SendWriteCommand())
        return false;
    for (char byte : firmwareRecordFrame(firmwareNumber))
        sendBytes(QByteArray(1, byte));
    return expectAck(QStringLiteral("firmware version record"));
}

QByteArray BootloaderClient::ReadMemory(std::uint32_t address, int length)
{
    UsbLink& link = m_context.link;
    sendBytes(QByteArray::fromHex("11EE"));
    if (!expectAck(QStringLiteral("Read Memory")))
        return {};
    sendBytes(addressFrame(address));
    if (!expectAck(QStringLiteral("Read Memory address")))
        return {};
    const char count[] = {char(length - 1), char(~(length - 1))};
    sendBytes(QByteArray(count, 2));
    // The ACK and the bytes may come in one piece: read them as they come.
    QByteArray reply;
    m_context.guard.waitFor(
        [&] {
            if (link.UsbQueueStatus() != Ft::Ok)
                return true;
            if (link.rxQueueCount > 0)
                reply += link.receivedBytes(link.UsbRead());
            return reply.size() >= 1 + length;
        },
        ReceivePath::BootloaderReplyTimeout,
        [&](std::chrono::microseconds longest) { link.waitForData(longest); });
    if (reply.isEmpty() || std::uint8_t(reply[0]) != Ack || reply.size() < 1 + length) {
        m_failure = QStringLiteral("Read Memory data: ") +
                    (reply.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("refused"));
        return {};
    }
    return reply.mid(1, length);
}
