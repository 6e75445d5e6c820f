/*
 * Plays the pedal's application on a byte stream. receive() gathers bytes in m_pending, process()
 * cuts them into whole messages, and handle() or, for images, handleUpload() carries these out on
 * the shared PedalState and returns the answers. Commands are first compared with the running
 * effect; a mismatch is recorded as a violation but does not stop the command. idle() has to be
 * called as time passes, since it gives up a message whose rest never comes.
 */
#include "pedal_application.h"

#include "flash.h"

#include <QStringList>

#include <algorithm>
#include <utility>

using namespace PedalProtocol;

namespace {

const QByteArray UploadComplete = "Upload complete";
const QByteArray UploadFailed = "Upload Failed";
constexpr int EffectVersion = 1;
constexpr int MaxEffectNumber = 0x3F;

// Most significant byte first: 01 2C with width 2 gives 0x012C, or 300. The caller makes sure the
// bytes are there, and a width above 4 would lose the leading ones.
std::uint32_t bigEndian(const QByteArray& bytes, int at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// Null for any other address, which handle() treats as a command without effect.
QByteArray* eeprom(PedalState& state, std::uint8_t address)
{
    if (address == EepromSettingsAddress)
        return &state.eeprom50;
    if (address == EepromEffectsAddress)
        return &state.eeprom51;
    return nullptr;
}

} // namespace

PedalApplication::PedalApplication(PedalState& state, Flash& flash) : m_state(state), m_flash(flash)
{
}

QList<PedalApplication::Message> PedalApplication::receive(const QByteArray& bytes,
                                                           Clock::time_point now)
{
    // After an unusable image length, input is thrown away until the host has paused for QuietGap.
    // The pause is measured before m_lastByte moves on, and discarded bytes move it too, so each
    // burst that follows closely prolongs the wait.
    if (m_discarding && now - m_lastByte >= QuietGap)
        m_discarding = false;
    m_lastByte = now;
    if (m_discarding)
        return {};
    m_pending += bytes;
    return process();
}

bool PedalApplication::takingUpload() const
{
    // process() removes messages and skipped bytes from the front, so the first pending byte is
    // where a message starts.
    return !m_pending.isEmpty() && isUpload(std::uint8_t(m_pending[0]));
}

QString PedalApplication::uploadProgress() const
{
    const int length = m_pending.size() >= 3 ? int(bigEndian(m_pending, ImageLengthOffset, 2)) : 0;
    return QStringLiteral("%1 of %2 bytes of an image")
        .arg(m_pending.size())
        .arg(length > 0 ? QString::number(length) : QStringLiteral("?"));
}

QList<PedalApplication::Message> PedalApplication::idle(Clock::time_point now)
{
    if (m_pending.isEmpty() || now - m_lastByte < IncompleteTimeout)
        return {};
    // Asked before m_pending is cleared, because this answer and uploadProgress() both come from
    // it.
    const bool upload = takingUpload();
    if (upload)
        m_violations.append(
            {PedalViolation::Kind::BrokenUpload,
             QStringLiteral("image given up after %1 ms of quiet: %2")
                 .arg(std::chrono::duration_cast<std::chrono::milliseconds>(IncompleteTimeout)
                          .count())
                 .arg(uploadProgress()),
             m_pending.left(ImageHeaderSize)});
    m_pending.clear();
    if (upload)
        return {{UploadFailed}};
    return {}; // a truncated command is dropped
}

// Works from the front of m_pending and collects the answers in the order of the messages. Leaving
// the loop with bytes still pending means that their message is incomplete; the next receive()
// appends to them and starts again at the same first byte.
QList<PedalApplication::Message> PedalApplication::process()
{
    QList<Message> out;
    while (!m_pending.isEmpty()) {
        const auto code = std::uint8_t(m_pending[0]);
        int length = messageLength(code);
        if (isUpload(code)) {
            if (m_pending.size() < 3)
                break;
            // An image states its own length, so this value replaces the one from messageLength().
            length = int(bigEndian(m_pending, ImageLengthOffset, 2));
            if (length < ImageHeaderSize || length > MaxImageSize) {
                // No length to trust: drop this burst and what follows it closely.
                m_pending.clear();
                m_discarding = true;
                out.append({UploadFailed});
                break;
            }
        } else if (length == 0) {
            // Dropping one byte at a time lets the stream resume at the next byte that is a known
            // code.
            m_pending.remove(0, 1); // not a command: skipped
            continue;
        }
        // If an image's header says 300, then 200 bytes wait here; 150 more complete it and leave
        // 50 as the start of the next message.
        if (m_pending.size() < length)
            break;
        const QByteArray message = m_pending.left(length);
        m_pending.remove(0, length);
        m_received.append(message);
        // Uploads are not compared with the running effect, as they bring one of their own.
        if (!isUpload(code))
            checkFitsTheEffect(message);
        out += isUpload(code) ? handleUpload(message) : handle(message);
    }
    return out;
}

QList<PedalApplication::Message> PedalApplication::handleUpload(const QByteArray& image)
{
    const auto code = std::uint8_t(image[0]);
    // UploadBank1 gives slot 1 and the code after it slot 2. Banks count from 0, so the bank
    // number is the slot less one.
    const int slotIndex = code == UploadPreset ? PedalState::PresetSlot : 1 + code - UploadBank1;
    const auto effectNumber = std::uint8_t(image[ImageEffectNumberOffset]);
    const auto parameters = std::uint8_t(image[ImageParameterCountOffset]);
    const bool fits = slotIndex == PedalState::PresetSlot || image.size() <= MaxBankImageSize;
    // Nothing has been changed up to here, so a refused image leaves the stored effects and the
    // mode as they were.
    if (refusingUploads || effectNumber == 0 || effectNumber > MaxEffectNumber || parameters > MaxParameters || !fits)
        return {{UploadFailed}};

    // Starting from a fresh slot puts parameter words, assignments and reverse flags back to their
    // defaults instead of keeping those of the effect replaced.
    EffectSlot slot;
    slot.effectNumber = effectNumber;
    slot.effectVersion = EffectVersion;
    slot.image = image;
    // Stored images begin with the preset code whichever slot they were sent to.
    slot.image[0] = char(UploadPreset);
    slot.numParameters = parameters;
    m_state.effects[size_t(slotIndex)] = slot;
    // An upload also selects its slot: a bank image turns bank mode on and picks the bank, a
    // preset image turns it off.
    m_state.bankMode = slotIndex != PedalState::PresetSlot;
    if (m_state.bankMode)
        m_state.bank = std::uint8_t(slotIndex - 1);

    // The effect directory in the second EEPROM: number, version, length.
    const char entry[] = {char(effectNumber), char(EffectVersion), char(image.size() >> 8),
                          char(image.size() & 0xFF)};
    // Four bytes a slot: effect 5 with an image of 300 bytes is 05 01 01 2C, and for slot 2 it
    // replaces bytes 8 to 11.
    m_state.eeprom51.replace(slotIndex * 4, sizeof entry, QByteArray(entry, sizeof entry));

    // The notices follow the completion text, the effect number in hex without padding: effect 31
    // gives "11F", bank 2 gives "02".
    QList<Message> out{{UploadComplete},
                       {"1" + QByteArray::number(effectNumber, 16).toUpper(), NoticeGap}};
    if (m_state.bankMode)
        out.append({"0" + QByteArray::number(m_state.bank), NoticeGap});
    return out;
}

void PedalApplication::reportLayout(const QByteArray& message, const QString& why)
{
    m_violations.append({PedalViolation::Kind::WrongLayout, why, message});
}

// Only what the running effect clearly cannot take: the pedal knows its
// effect's parameter count and address table, and the codes its controls and
// LEDs have; it does not know how many read-backs the editor shows.
void PedalApplication::checkFitsTheEffect(const QByteArray& m)
{
    const EffectSlot& slot = m_state.active();
    auto byte = [&](int i) { return std::uint8_t(m[i]); };
    const QString effect = QStringLiteral("the running effect %1 has %2 parameters")
                               .arg(slot.effectNumber)
                               .arg(slot.numParameters);
    switch (byte(0)) {
    case ParameterValue: {
        // handle() makes the same search, so a message recorded here as foreign changes no
        // parameter there.
        const auto address = std::uint16_t(bigEndian(m, 1, 2));
        for (int i = 0; i < slot.numParameters; ++i) {
            if (slot.parameterAddress(i) == address)
                return;
        }
        m_violations.append(
            {PedalViolation::Kind::ForeignAddress,
             QStringLiteral("parameter message for address 0x%1, which is no parameter of "
                            "effect %2 (%3 parameters)")
                 .arg(address, 4, 16, QLatin1Char('0'))
                 .arg(slot.effectNumber)
                 .arg(slot.numParameters),
             m});
        return;
    }
    case SettingsRequest:
    case StoreSettings:
        // settingsBlock() lays the block out by this count, up to MaxParameters. One parameter too
        // many or too few moves all fields behind the parameter words by four bytes.
        if (byte(1) != slot.numParameters)
            reportLayout(m, QStringLiteral("%1 for %2 parameters, but %3")
                                .arg(byte(0) == SettingsRequest ? "settings request"
                                                                : "store-settings message")
                                .arg(byte(1))
                                .arg(effect));
        return;
    case Assignments: {
        // The misfits are collected first, so one message gives one violation however many codes
        // are wrong.
        QStringList wrong;
        for (int i = 0; i < MaxParameters; ++i) {
            const std::uint8_t code = byte(1 + i);
            if (code == NoAssignment)
                continue;
            // The slot is tested before the code, so a slot past the parameters is reported once,
            // even when its code is no control either.
            if (i >= slot.numParameters)
                wrong << QStringLiteral("code %1 for slot %2 past the parameters").arg(code).arg(i);
            else if (code > MaxControlCode)
                wrong << QStringLiteral("code %1 for parameter %2 is no control").arg(code).arg(i);
        }
        for (int k = 0; k < MaxReadbacks; ++k) {
            // 4 is the editor's "--" (no LED), which the pedal takes as none.
            const std::uint8_t led = byte(17 + k);
            if (led != NoAssignment && led > NoLedCode)
                wrong << QStringLiteral("LED code %1 for read-back %2 is no LED").arg(led).arg(k);
        }
        const auto isSwitch = [](std::uint8_t code) {
            return code == NoAssignment || (code >= FirstSwitchCode && code <= MaxSwitchCode);
        };
        if (!isSwitch(byte(21)))
            wrong << QStringLiteral("bypass code %1 is no switch").arg(byte(21));
        if (!isSwitch(byte(22)))
            wrong << QStringLiteral("preset change code %1 is no switch").arg(byte(22));
        if (!wrong.isEmpty())
            reportLayout(m, QStringLiteral("assignment message does not fit (%1): %2")
                                .arg(effect, wrong.join(QStringLiteral(", "))));
        return;
    }
    case Reverse:
        // The flag is looked at only when the parameter exists, so a reverse message yields at
        // most one violation.
        if (byte(2) >= slot.numParameters)
            reportLayout(m, QStringLiteral("reverse message for parameter %1, but %2")
                                .arg(byte(2))
                                .arg(effect));
        else if (byte(1) != Reversed && byte(1) != NotReversed)
            reportLayout(m, QStringLiteral("reverse message with flag 0x%1 (0x01 reversed, "
                                           "0xFF normal)")
                                .arg(byte(1), 2, 16, QLatin1Char('0')));
        return;
    }
}

// Carries out one command on the active slot. SettingsRequest, EffectQuery and a dump of a known
// EEPROM are answered; the others only change state. The fixed offsets are not checked here, so
// the message must be complete, as process() sees to.
QList<PedalApplication::Message> PedalApplication::handle(const QByteArray& m)
{
    EffectSlot& slot = m_state.active();
    auto byte = [&](int i) { return std::uint8_t(m[i]); };
    switch (byte(0)) {
    case ParameterValue: {
        const auto address = std::uint16_t(bigEndian(m, 1, 2));
        for (int i = 0; i < slot.numParameters; ++i) {
            if (slot.parameterAddress(i) == address) {
                slot.parameterWords[size_t(i)] = bigEndian(m, 3, 4);
                break;
            }
        }
        return {};
    }
    case SettingsRequest:
        // Too large a count is capped, not refused: with 200 the host gets the block for
        // MaxParameters.
        return {{settingsReply(settingsBlock(std::min<int>(byte(1), MaxParameters))),
                 std::chrono::milliseconds(0), true}};
    case StoreSettings: {
        const QByteArray block = settingsBlock(std::min<int>(byte(1), MaxParameters));
        // The slot's record starts at its index times SettingsRecordSize. Only the block's own
        // length is overwritten, so after a smaller count the end of a longer earlier block stays.
        m_state.eeprom50.replace(m_state.activeSlotIndex() * PedalState::SettingsRecordSize,
                                 block.size(), block);
        return {};
    }
    case Assignments:
        for (int i = 0; i < MaxParameters; ++i)
            slot.assignments[size_t(i)] = byte(1 + i);
        for (int i = 0; i < MaxReadbacks; ++i)
            slot.ledCodes[size_t(i)] = byte(17 + i);
        slot.bypassAssignment = byte(21);
        slot.presetAssignment = byte(22);
        return {};
    case EnterBootloader:
        // The code alone is not enough, the bytes behind it must match the pattern. A message that
        // does not match also withdraws a request not yet taken.
        m_bootloaderRequested =
            std::equal(EnterBootloaderPattern.begin(), EnterBootloaderPattern.end(),
                       reinterpret_cast<const std::uint8_t*>(m.constData()) + 1);
        return {};
    case EffectQuery: return {{effectReply()}};
    case MidiChannel:
        if (byte(1) <= 16)
            m_state.midiChannel = byte(1);
        return {};
    case Reverse:
        // The limit is MaxParameters, not the effect's own count, so a flag past the effect's
        // parameters is recorded as a violation and stored all the same.
        if (byte(2) < MaxParameters && (byte(1) == Reversed || byte(1) == NotReversed))
            slot.reverse[byte(2)] = byte(1);
        return {};
    case Live: m_state.live = byte(1) == 1; return {};
    case EepromErase:
        if (QByteArray* memory = eeprom(m_state, byte(1)))
            memory->fill(char(0xFF));
        return {};
    case EepromDump:
        // The memory follows the dump code as raw bytes, unlike the settings reply, which is
        // decimal text.
        if (QByteArray* memory = eeprom(m_state, byte(1)))
            return {{char(EepromDumpCode) + *memory}};
        return {};
    case Bypass: m_state.bypass = byte(1) == 1; return {};
    }
    return {};
}

// Four decimal lines: effect 7 of version 1 on firmware 5 gives 1, 7, 1, 5. An empty slot gives
// 255 in the first three; the last is also 255 when the flash holds no version record.
QByteArray PedalApplication::effectReply() const
{
    const EffectSlot& slot = m_state.active();
    const int firmware = m_flash.firmwareVersion();
    const QByteArray lines = slot.empty()
                                 ? QByteArray("255\r\n255\r\n255\r\n")
                                 : "1\r\n" + QByteArray::number(slot.effectNumber) + "\r\n" +
                                       QByteArray::number(slot.effectVersion) + "\r\n";
    return lines + QByteArray::number(firmware) + "\r\n";
}

// Builds the layout that is both sent to the host and stored in the EEPROM. Its order differs from
// the assignment message: here the bypass and preset codes come before the LED codes, there after
// them.
QByteArray PedalApplication::settingsBlock(int numParameters) const
{
    const EffectSlot& slot = m_state.active();
    QByteArray block;
    for (int i = 0; i < numParameters; ++i) {
        // Parameters the effect does not have are filled with 0, so the block has the length that
        // was asked for.
        const std::uint32_t word = i < slot.numParameters ? slot.parameterWords[size_t(i)] : 0;
        block += char(word >> 24);
        block += char(word >> 16);
        block += char(word >> 8);
        block += char(word);
    }
    for (std::uint8_t code : slot.assignments)
        block += char(code);
    block += char(slot.bypassAssignment);
    block += char(slot.presetAssignment);
    for (std::uint8_t led : slot.ledCodes)
        block += char(led);
    for (std::uint8_t flag : slot.reverse)
        block += char(flag);
    block += char(m_state.bankMode ? 1 : 0);
    // This byte can only be read together with the one before it: the bank when that is 1,
    // otherwise the preset number.
    block += char(m_state.bankMode ? m_state.bank : m_state.presetNumber);
    block += char(m_state.midiChannel);
    return block;
}

// One decimal line for each byte: 0x7F becomes "127" and CR LF. Without the cast, bytes from 0x80
// up could come out negative.
QByteArray PedalApplication::settingsReply(const QByteArray& block)
{
    QByteArray reply;
    for (char b : block)
        reply += QByteArray::number(std::uint8_t(b)) + "\r\n";
    return reply;
}

bool PedalApplication::takeBootloaderRequest()
{
    // Reading the request clears it, so it is reported once.
    return std::exchange(m_bootloaderRequested, false);
}

std::optional<QByteArray> PedalApplication::moveControl(std::uint8_t source, int index, int value)
{
    EffectSlot& slot = m_state.active();
    // A refused move changes nothing and yields no message for the host.
    if (index < 0 || index >= slot.numParameters || value < 0 || value > 1023 || source > 11)
        return std::nullopt;
    // The ten-bit value is kept shifted up by 13 bits, while the message carries it unshifted: 512
    // is stored as 0x00400000 and sent as 02 00.
    slot.parameterWords[size_t(index)] = std::uint32_t(value) << 13;
    const char message[] = {char(ParameterChangeCode), char(source), char(index), char(value >> 8),
                            char(value & 0xFF)};
    return QByteArray(message, sizeof message);
}

std::optional<QByteArray> PedalApplication::selectBank(int bank)
{
    if (!m_state.bankMode || bank < 0 || bank > 2)
        return std::nullopt;
    m_state.bank = std::uint8_t(bank);
    // The same text that announces the bank after an upload: "01" for bank 1.
    return "0" + QByteArray::number(bank);
}
