/*
 * Builds JSON snapshots of the virtual pedal: its working state, the active effect slot, the line
 * settings and the violations. The state object embeds the violation list and gives the active
 * slot's settings twice, as built now and as read from the EEPROM, so that a reader can compare
 * them.
 */
#include "state_json.h"

#include "virtual_pedal.h"

#include <QJsonArray>

namespace {
// The caller keeps count within the container's size. qint64 holds a 32-bit word unsigned, so
// 0xFFFFFFFF is listed as 4294967295.
template <typename Container> QJsonArray numbers(const Container& values, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(qint64(values[size_t(i)]));
    return array;
}
} // namespace

QJsonArray pedalViolationsJson(VirtualPedal& pedal)
{
    QJsonArray list;
    for (const PedalViolation& violation : pedal.violations())
        list.append(QJsonObject{
            {"kind", violationKindName(violation.kind)},
            {"text", violation.text},
            {"bytes", QString::fromLatin1(violation.bytes.toHex().toUpper())},
        });
    return list;
}

QJsonObject pedalStateJson(VirtualPedal& pedal)
{
    const PedalState& state = pedal.state();
    const EffectSlot& slot = state.active();
    // Words stop at the effect's parameter count, while assignments and reverse list all 16
    // entries; 255 there means no assignment or not reversed.
    QJsonObject effect{
        {"number", slot.effectNumber},
        {"version", slot.effectVersion},
        {"imageSize", slot.image.size()},
        {"parameters", slot.numParameters},
        {"words", numbers(slot.parameterWords, slot.numParameters)},
        {"assignments", numbers(slot.assignments, PedalProtocol::MaxParameters)},
        {"leds", numbers(slot.ledCodes, PedalProtocol::MaxReadbacks)},
        {"reverse", numbers(slot.reverse, PedalProtocol::MaxParameters)},
        {"bypassAssignment", slot.bypassAssignment},
        {"presetAssignment", slot.presetAssignment},
    };
    const QByteArray settings = pedal.application().settingsBlock(slot.numParameters);
    // With bankMode on and bank 1 the active slot is 2, so storedSettings starts at byte 2 * 128 =
    // 256 of eeprom50 and asks for as many bytes as the settings block has.
    return QJsonObject{
        {"connected", pedal.connected()},
        {"mode", pedal.inBootloader() ? "bootloader" : "application"},
        {"bankMode", state.bankMode},
        {"bank", state.bank},
        {"presetNumber", state.presetNumber},
        {"midiChannel", state.midiChannel},
        {"live", state.live},
        {"bypass", state.bypass},
        {"firmwareVersion", pedal.flash().firmwareVersion()},
        {"effect", effect},
        {"messagesReceived", pedal.application().receivedMessages().size()},
        {"line", lineText(pedal.lineSettings())},
        {"violations", pedalViolationsJson(pedal)},
        // The active slot's settings as the pedal would send them, and as stored.
        {"settings", QString::fromLatin1(settings.toHex().toUpper())},
        {"storedSettings",
         QString::fromLatin1(
             state.eeprom50
                 .mid(state.activeSlotIndex() * PedalState::SettingsRecordSize, settings.size())
                 .toHex()
                 .toUpper())},
    };
}
