/*
 * Holds the state of the running effect and converts it from and to the pedal's own formats.
 * adoptEffect() comes first, because its descriptor fixes the parameter count and so the offsets
 * at which the block readers look. Single changes then arrive through takePedalChange(), while
 * parameterWord() and assignmentMessage() go the other way. The hex text of the last remembered
 * assignment message is what later choices are compared with.
 */
#include "parameter_tables.h"

#include "value_scale.h"

#include "protocol/messages.h"
#include "protocol/settings_block.h"

void ParameterTables::adoptEffect(const QString& name, const ControlDescriptor& effectDescriptor)
{
    // The name alone does not decide: values are kept by index, so another count or other
    // addresses under the same name must also start afresh. The comparison has to run before the
    // old name and descriptor are overwritten below.
    const bool same = name == effect && effectDescriptor.numParameters == numParameters() &&
                      effectDescriptor.parameterAddresses == descriptor.parameterAddresses;
    effect = name;
    descriptor = effectDescriptor;
    if (!same)
        clearSettings();
}

void ParameterTables::clearSettings()
{
    // An empty list makes hasSettings() false, and the emptied message below makes
    // hasUnsentAssignments() false until assignments are remembered again.
    parameterValues.clear();
    buttonStates.fill(0);
    parameterAssignments.fill(None);
    reverseFlags.fill(0);
    readbackAssignments.fill(None);
    bypassAssignment = presetAssignment = None;
    m_assignmentsOnPedal.clear();
}

bool ParameterTables::update_FXParameters(const QByteArray& block)
{
    const int n = numParameters();
    // Four bytes per parameter are enough here, 32 for 8 parameters, while the two readers below
    // ask for the whole layout. The test comes before the resize, so a short block leaves the old
    // values as they were.
    if (block.size() < 4 * n)
        return false;
    const SettingsBlockLayout layout(n);
    parameterValues.resize(n);
    for (int i = 0; i < n; ++i)
        parameterValues[i] = ValueScale::fromWord(layout.valueWord(block, i));
    return true;
}

bool ParameterTables::receive_assignments_from_device(const QByteArray& block)
{
    const SettingsBlockLayout layout(numParameters());
    if (block.size() < layout.size())
        return false;
    // The cast keeps a byte of 255 from turning into -1 where char is signed.
    auto byteAt = [&](int offset) { return std::uint8_t(block[offset]); };
    auto known = [](std::uint32_t code, std::uint32_t limit) { return code < limit ? code : None; };

    parameterAssignments.fill(None);
    // Code 11 is kept, 12 and above become None.
    for (int i = 0; i < numParameters(); ++i)
        parameterAssignments[size_t(i)] = known(byteAt(layout.assignments() + i), ParameterCodes);
    // The footswitch and remote functions: FS, FL or RMT (codes 8..10).
    auto function = [](std::uint8_t code) { return code >= 8 && code <= 10 ? code : None; };
    bypassAssignment = function(byteAt(layout.bypassAssignment()));
    presetAssignment = function(byteAt(layout.presetAssignment()));
    readbackAssignments.fill(None);
    for (int k = 0; k < numReadbacks(); ++k)
        readbackAssignments[size_t(k)] = known(byteAt(layout.leds() + k), LedCodes);
    return true;
}

bool ParameterTables::receive_reverse_data_from_device(const QByteArray& block)
{
    const SettingsBlockLayout layout(numParameters());
    if (block.size() < layout.size())
        return false;
    for (int i = 0; i < numParameters(); ++i) {
        const std::uint8_t flag = std::uint8_t(block[layout.reverseFlags() + i]);
        if (flag == 1 || flag == 255)
            reverseFlags[size_t(i)] = flag == 1 ? 1 : 0;
    }
    return true;
}

std::uint32_t ParameterTables::parameterWord(int index, int value) const
{
    const ParameterLine line = parseParameterLine(descriptor, index);
    switch (line.kind) {
    case ParameterLine::Kind::Pot: return ValueScale::potWord(value);
    case ParameterLine::Kind::Switch:
    // Anything above 0 is on, so a panel's 1 and a stored 1024 give the same word.
    case ParameterLine::Kind::Button: return ValueScale::switchWord(value > 0);
    case ParameterLine::Kind::MultiSwitch: {
        // The stored value lies on the common scale, so it is first turned into one of the line's
        // positions and only then into that position's word.
        const int positions = int(line.positions.size());
        return ValueScale::multiSwitchWord(ValueScale::multiSwitchPosition(value, positions),
                                           positions);
    }
    }
    return 0;
}

PedalMessage ParameterTables::assignmentMessage() const
{
    QList<std::uint8_t> parameterCodes, ledCodes;
    for (int i = 0; i < numParameters(); ++i) {
        const std::uint32_t code = parameterAssignments[size_t(i)];
        parameterCodes.append(std::uint8_t(code < ParameterCodes ? code : None));
    }
    for (int k = 0; k < numReadbacks(); ++k) {
        // The LED list stores 4 for its "--" entry; 4 is not below LedCodes, so it goes out as 255
        // just like None.
        const std::uint32_t code = readbackAssignments[size_t(k)];
        ledCodes.append(std::uint8_t(code < LedCodes ? code : None));
    }
    return PedalMessages::assignments(parameterCodes, ledCodes, bypassAssignment,
                                      presetAssignment);
}

void ParameterTables::rememberAssignmentsOnPedal()
{
    // An effect without parameters leaves the text empty, which hasUnsentAssignments() takes as
    // nothing to compare with.
    m_assignmentsOnPedal = numParameters() > 0 ? assignmentMessage().hex : QString();
}

bool ParameterTables::hasUnsentAssignments() const
{
    // Whole messages are compared, so a choice that is changed and then put back no longer counts
    // as unsent.
    return !m_assignmentsOnPedal.isEmpty() && assignmentMessage().hex != m_assignmentsOnPedal;
}

namespace {
// Source codes of the pedal controls in a parameter-change message.
constexpr int LastKnob = 4;       // KI..KV are 0..4
constexpr int FirstSwitching = 5; // B1..B3, FS, FL, RMT are 5..10
constexpr int LastSwitching = 10;
constexpr int Expression = 11;
} // namespace

std::optional<ParameterTables::PedalChange> ParameterTables::takePedalChange(const QByteArray& bytes,
                                                                             QString* ignored)
{
    if (bytes.size() < 5)
        return std::nullopt;
    const int source = std::uint8_t(bytes[1]);
    const int index = std::uint8_t(bytes[2]);
    // High byte first: 3 and 255 give 3 * 256 + 255 = 1023, the top of the scale.
    const int value = std::uint8_t(bytes[3]) << 8 | std::uint8_t(bytes[4]);
    // The tables end at the effect's last parameter and the scale at 1023.
    if (index >= numParameters() || value > ValueScale::PotMaximum) {
        if (ignored)
            *ignored = QStringLiteral("parameter change ignored: index %1, value %2")
                           .arg(index)
                           .arg(value);
        return std::nullopt;
    }
    const bool knob = source <= LastKnob || source == Expression;
    // Sources 0 to 4 and 11 are knobs, 5 to 10 switch; 12 and above fall through to an empty
    // result without a text in `ignored`.
    const bool switching = source >= FirstSwitching && source <= LastSwitching;
    if (!knob && !switching)
        return std::nullopt;
    // Before the values are known the list is empty and nothing is stored, yet the change is still
    // returned. A switching control's nonzero value, say 1, is stored as SwitchOn, while the
    // result carries the raw 1.
    if (index < parameterValues.size())
        parameterValues[index] = switching && value != 0 ? ValueScale::SwitchOn : value;
    return PedalChange{index, value, knob};
}
