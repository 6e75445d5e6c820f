#include "flash.h"

#include <algorithm>

namespace {

constexpr char Erased = char(0xFF);
constexpr int VersionRecordSize = 8;

std::uint16_t halfWordAt(const QByteArray& bytes, qsizetype offset)
{
    return std::uint16_t(std::uint8_t(bytes[offset]) | std::uint8_t(bytes[offset + 1]) << 8);
}

} // namespace

Flash::Flash() : m_bytes(Size, Erased) {}

bool Flash::contains(std::uint32_t address, std::uint32_t length) const
{
    // In 64 bits so that a range near the top of the address space cannot wrap.
    const std::uint64_t end = std::uint64_t(address) + length;
    return address >= Base && end <= std::uint64_t(Base) + Size;
}

QByteArray Flash::read(std::uint32_t address, std::uint32_t length) const
{
    if (!contains(address, length))
        return {};
    return m_bytes.mid(address - Base, length);
}

bool Flash::program(std::uint32_t address, const QByteArray& bytes)
{
    if (!contains(address, std::uint32_t(bytes.size())))
        return false;
    if (bytes.isEmpty())
        return true;

    // The chip programs whole half-words: a byte the host did not send is
    // written as 0xFF, which leaves an erased byte as it was.
    const qsizetype offset = address - Base;
    const qsizetype first = offset & ~qsizetype(1);
    const qsizetype end = (offset + bytes.size() + 1) & ~qsizetype(1);
    QByteArray target(end - first, Erased);
    std::copy(bytes.begin(), bytes.end(), target.begin() + (offset - first));

    // Check every half-word before touching any, so a refusal changes nothing.
    for (qsizetype i = 0; i < target.size(); i += 2) {
        const bool erased = halfWordAt(m_bytes, first + i) == 0xFFFF;
        const bool zero = halfWordAt(target, i) == 0x0000;
        if (!erased && !zero)
            return false;
    }
    std::copy(target.begin(), target.end(), m_bytes.begin() + first);
    return true;
}

void Flash::eraseAll()
{
    m_bytes.fill(Erased);
}

bool Flash::erasePage(std::uint32_t page)
{
    if (page >= PageCount)
        return false;
    std::fill_n(m_bytes.begin() + page * PageSize, PageSize, Erased);
    return true;
}

std::uint8_t Flash::firmwareVersion() const
{
    // Without its seven zero bytes the record was never written (or was torn),
    // so the pedal has no firmware number to report.
    const QByteArray record = read(VersionRecord, VersionRecordSize);
    const bool marked =
        std::all_of(record.begin(), record.end() - 1, [](char b) { return b == 0; });
    return marked ? std::uint8_t(record.back()) : 0xFF;
}

void Flash::setFirmwareVersion(std::uint8_t version)
{
    QByteArray record(VersionRecordSize, '\0');
    record.back() = char(version);
    std::copy(record.begin(), record.end(), m_bytes.begin() + (VersionRecord - Base));
}
