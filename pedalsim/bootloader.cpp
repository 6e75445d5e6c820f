#include "bootloader.h"

#include "flash.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace {

// The commands the Get reply announces, in the order AN3155 lists them.
constexpr std::array<std::uint8_t, 7> SupportedCommands = {
    Bootloader::Get, Bootloader::GetVersion,  Bootloader::GetId, Bootloader::ReadMemory,
    Bootloader::Go,  Bootloader::WriteMemory, Bootloader::Erase,
};

// Erase with N = 0xFF means "erase everything"; its checksum byte is 0x00.
constexpr std::uint8_t GlobalErase = 0xFF;

QByteArray bytesOf(std::initializer_list<std::uint8_t> values)
{
    QByteArray bytes;
    for (const std::uint8_t value : values)
        bytes.append(char(value));
    return bytes;
}

std::uint8_t byteAt(const QByteArray& bytes, qsizetype index)
{
    return std::uint8_t(bytes[index]);
}

std::uint8_t xorOf(const QByteArray& bytes, qsizetype count)
{
    std::uint8_t sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum ^= byteAt(bytes, i);
    return sum;
}

bool isSupported(std::uint8_t command)
{
    for (const std::uint8_t supported : SupportedCommands) {
        if (supported == command)
            return true;
    }
    return false;
}

// How many half-words the chip programs for bytes at address (a partly covered
// half-word is still programmed whole).
std::uint32_t halfWordsSpanned(std::uint32_t address, std::uint32_t length)
{
    return (address + length - 1) / 2 - address / 2 + 1;
}

} // namespace

Bootloader::Bootloader(Flash& flash) : m_flash(flash) {}

void Bootloader::reset()
{
    // The fault switch belongs to the test bench, not to the chip: it survives.
    m_phase = Phase::AwaitingSync;
    m_frame.clear();
    m_command = 0;
    m_address = 0;
    m_goRequested = false;
    m_goAddress = 0;
    m_strayBytes = false;
}

QList<Bootloader::Reply> Bootloader::receive(const QByteArray& bytes)
{
    for (const char byte : bytes)
        take(byte);
    return std::exchange(m_replies, {});
}

void Bootloader::take(char byte)
{
    switch (m_phase) {
    case Phase::ApplicationRunning: return;
    case Phase::AwaitingSync:
        // Line noise before the host has synchronised is not answered.
        if (std::uint8_t(byte) != Sync) {
            m_strayBytes = true;
            return;
        }
        break;
    default: break;
    }
    m_frame.append(byte);
    if (m_frame.size() == frameLength()) {
        handleFrame();
        m_frame.clear();
    }
}

// The length of the frame the current phase expects, as far as it is known from
// the bytes already received: a count byte first makes the rest known.
qsizetype Bootloader::frameLength() const
{
    switch (m_phase) {
    case Phase::AwaitingSync: return 1;
    case Phase::AwaitingCommand: return 2;
    case Phase::AwaitingAddress: return 5;
    case Phase::AwaitingReadCount: return 2;
    case Phase::AwaitingWriteData: return m_frame.isEmpty() ? 1 : byteAt(m_frame, 0) + 3;
    case Phase::AwaitingEraseList:
        if (m_frame.isEmpty())
            return 1;
        return byteAt(m_frame, 0) == GlobalErase ? 2 : byteAt(m_frame, 0) + 3;
    case Phase::ApplicationRunning: break;
    }
    return 0;
}

void Bootloader::handleFrame()
{
    switch (m_phase) {
    case Phase::AwaitingSync:
        if (faultStrikes(Sync, 0)) {
            sendNack();
            return;
        }
        sendAck();
        m_phase = Phase::AwaitingCommand;
        return;
    case Phase::AwaitingCommand: handleCommand(); return;
    case Phase::AwaitingAddress: handleAddress(); return;
    case Phase::AwaitingReadCount: handleReadCount(); return;
    case Phase::AwaitingWriteData: handleWriteData(); return;
    case Phase::AwaitingEraseList: handleEraseList(); return;
    case Phase::ApplicationRunning: return;
    }
}

void Bootloader::handleCommand()
{
    m_command = byteAt(m_frame, 0);
    const bool wellFormed = byteAt(m_frame, 1) == std::uint8_t(m_command ^ 0xFF);
    m_strayBytes = m_strayBytes || !wellFormed;
    if (!wellFormed || !isSupported(m_command) || faultStrikes(m_command, 0)) {
        sendNack();
        return;
    }
    sendAck();
    switch (m_command) {
    case Get: {
        QByteArray info;
        info.append(char(SupportedCommands.size())); // bytes to follow - 1
        info.append(char(Version));
        for (const std::uint8_t command : SupportedCommands)
            info.append(char(command));
        send(info);
        sendAck();
        return;
    }
    case GetVersion:
        // The two option bytes are kept at zero for older hosts, as on the chip.
        send(bytesOf({Version, 0, 0}));
        sendAck();
        return;
    case GetId:
        send(bytesOf({1, ProductId >> 8, ProductId & 0xFF}));
        sendAck();
        return;
    case ReadMemory:
    case Go:
    case WriteMemory: m_phase = Phase::AwaitingAddress; return;
    case Erase: m_phase = Phase::AwaitingEraseList; return;
    }
}

void Bootloader::handleAddress()
{
    m_address = std::uint32_t(byteAt(m_frame, 0)) << 24 | std::uint32_t(byteAt(m_frame, 1)) << 16 |
                std::uint32_t(byteAt(m_frame, 2)) << 8 | byteAt(m_frame, 3);
    const bool intact = xorOf(m_frame, 4) == byteAt(m_frame, 4);
    m_strayBytes = m_strayBytes || !intact;
    // Only the flash is mapped here; the RAM and the system memory are not.
    const bool valid = intact && m_flash.contains(m_address, 1);
    m_phase = Phase::AwaitingCommand;
    if (faultStrikes(m_command, 1) || !valid) {
        sendNack();
        return;
    }
    sendAck();
    switch (m_command) {
    case ReadMemory: m_phase = Phase::AwaitingReadCount; return;
    case WriteMemory: m_phase = Phase::AwaitingWriteData; return;
    case Go:
        m_goRequested = true;
        m_goAddress = m_address;
        m_phase = Phase::ApplicationRunning;
        return;
    }
}

void Bootloader::handleReadCount()
{
    const std::uint32_t count = byteAt(m_frame, 0) + 1u;
    const bool intact = byteAt(m_frame, 1) == std::uint8_t(byteAt(m_frame, 0) ^ 0xFF);
    m_strayBytes = m_strayBytes || !intact;
    m_phase = Phase::AwaitingCommand;
    if (faultStrikes(ReadMemory, 2) || !intact || !m_flash.contains(m_address, count)) {
        sendNack();
        return;
    }
    sendAck();
    send(m_flash.read(m_address, count));
}

void Bootloader::handleWriteData()
{
    const std::uint32_t count = byteAt(m_frame, 0) + 1u;
    const qsizetype checksumIndex = m_frame.size() - 1;
    const bool intact = xorOf(m_frame, checksumIndex) == byteAt(m_frame, checksumIndex);
    m_strayBytes = m_strayBytes || !intact;
    m_phase = Phase::AwaitingCommand;
    // A refused frame is not programmed, so the host can simply send it again.
    if (faultStrikes(WriteMemory, 2) || !intact ||
        !m_flash.program(m_address, m_frame.mid(1, count))) {
        sendNack();
        return;
    }
    sendAck(halfWordsSpanned(m_address, count) * Flash::HalfWordProgramTime);
}

void Bootloader::handleEraseList()
{
    m_phase = Phase::AwaitingCommand;
    const std::uint8_t n = byteAt(m_frame, 0);
    if (n == GlobalErase) {
        m_strayBytes = m_strayBytes || byteAt(m_frame, 1) != 0x00;
        if (faultStrikes(Erase, 1) || byteAt(m_frame, 1) != 0x00) {
            sendNack();
            return;
        }
        m_flash.eraseAll();
        sendAck(Flash::MassEraseTime);
        return;
    }

    const qsizetype checksumIndex = m_frame.size() - 1;
    const QByteArray pages = m_frame.mid(1, n + 1);
    bool valid = xorOf(m_frame, checksumIndex) == byteAt(m_frame, checksumIndex);
    m_strayBytes = m_strayBytes || !valid;
    for (const char page : pages)
        valid = valid && std::uint8_t(page) < Flash::PageCount;
    if (faultStrikes(Erase, 1) || !valid) {
        sendNack();
        return;
    }
    for (const char page : pages)
        m_flash.erasePage(std::uint8_t(page));
    sendAck(pages.size() * Flash::PageEraseTime);
}

bool Bootloader::faultStrikes(std::uint8_t command, int stage)
{
    if (!m_nackFault || m_nackFault->command != command || m_nackFault->stage != stage)
        return false;
    if (m_nackFault->once)
        m_nackFault.reset();
    return true;
}

// Bytes sent straight after the previous ones join its piece; a piece the chip
// has to work for before sending starts a new one, carrying that time.
void Bootloader::send(const QByteArray& bytes, std::chrono::microseconds busy)
{
    if (busy.count() == 0 && !m_replies.isEmpty())
        m_replies.last().bytes.append(bytes);
    else
        m_replies.append(Reply{bytes, busy});
}

void Bootloader::sendAck(std::chrono::microseconds busy)
{
    send(QByteArray(1, char(Ack)), busy);
}

void Bootloader::sendNack()
{
    send(QByteArray(1, char(Nack)));
}
