// The right-hand side of the parameter panel: which pedal control moves each
// parameter, reversed or not, which LED shows each read-back, and which
// footswitch or remote press toggles bypass and changes preset or bank.

#include "parameter_tables.h"
#include "tform_fx_parameters.h"

#include "core/editor_context.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"

#include <QCheckBox>
#include <QComboBox>

// Copies the selector's item into the table and keeps the reverse box in step: it can be used only
// while the parameter has an assignment. An index of -1 (nothing selected) counts as no
// assignment. Nothing is sent for the assignment itself; assignmentMessage() reads the selectors
// again when it builds the message.
void TformFXParameters::assignChanged(int index)
{
    const int item = assignBoxes[size_t(index)]->currentIndex();
    QCheckBox* reverse = reverseCheckBoxes[size_t(index)];
    if (item < 0 || item == AssignNone) {
        m_tables.parameterAssignments[size_t(index)] = ParameterTables::None;
        if (reverse) {
            reverse->setEnabled(false);
            reverse->setChecked(false); // sends "normal" unless the settings are being applied
        }
    } else {
        m_tables.parameterAssignments[size_t(index)] = std::uint32_t(item);
        if (reverse)
            reverse->setEnabled(true);
    }
}

void TformFXParameters::switchAssignChanged(bool bypassToggle)
{
    QComboBox* box = bypassToggle ? bypassAssignBox : presetAssignBox;
    const int item = box->currentIndex();
    // Codes are the item index shifted by SwitchAssignBase: item 1 is stored as SwitchAssignBase +
    // 1, and receive_assignments_from_device() subtracts the base again to select item 1.
    const std::uint8_t code = item < 0 || item == SwitchAssignNone
                                  ? ParameterTables::None
                                  : std::uint8_t(item + SwitchAssignBase);
    (bypassToggle ? m_tables.bypassAssignment : m_tables.presetAssignment) = code;
    m_context.log.write((bypassToggle ? QStringLiteral("BypassAssignment: ")
                                      : QStringLiteral("PresetAssignment: ")) +
                        hexByte(std::uint8_t(code)));
}

void TformFXParameters::readbackAssignChanged(int readback)
{
    const int item = readbackBoxes[size_t(readback)]->currentIndex();
    // "--" is kept as its item index 4 here; the Assign command sends 255 for it.
    const std::uint32_t code = item < 0 ? ParameterTables::None : std::uint32_t(item);
    // The table can thus hold "nothing" in two forms, None and ReadbackNone; assignmentMessage()
    // turns the second into the first.
    m_tables.readbackAssignments[size_t(readback)] = code;
    m_context.log.write(hexByte(std::uint8_t(code)));
}

void TformFXParameters::ReverseCheckBoxOnClick(int index)
{
    // While settings are being applied, a change of the box is not the user's, so it must neither
    // be sent back to the pedal nor stored here; receive_reverse_data_from_device() stores the
    // flag itself.
    if (m_context.state.applyingSettings)
        return;
    const bool reversed = reverseCheckBoxes[size_t(index)]->isChecked();
    m_tables.reverseFlags[size_t(index)] = reversed ? 1 : 0;
    const PedalMessage message = PedalMessages::reverse(reversed, index);
    m_context.log.write(message.hex);
    sendPedalMessage(m_link, m_context.guard, message);
}

// Derives the enabled state from the selectors alone; the check marks and the reverse flags stay
// as they are.
void TformFXParameters::EnableRevCheckBoxes()
{
    for (int i = 0; i < m_tables.numParameters(); ++i) {
        QCheckBox* reverse = reverseCheckBoxes[size_t(i)];
        const int item = assignBoxes[size_t(i)]->currentIndex();
        // A parameter without an assignment has nothing to reverse.
        const bool assigned = item >= 0 && item != AssignNone;
        reverse->setEnabled(assigned);
        m_context.log.write(assigned ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

// In bank mode the two switch functions are fixed, so the selectors are set to FS and FL and
// locked. It returns early when the selectors do not exist, and it only locks: outside bank mode
// it changes nothing.
void TformFXParameters::DisableBypassAndPresetAssignInBankMode()
{
    if (!m_context.state.bankMode || !bypassAssignBox)
        return;
    bypassAssignBox->setCurrentIndex(0); // FS
    bypassAssignBox->setEnabled(false);
    presetAssignBox->setCurrentIndex(1); // FL
    presetAssignBox->setEnabled(false);
}

// Fills selectors and tables from the settings block. The offsets depend on the number of
// parameters, so the block must be at least as long as the layout for the current effect; a
// shorter one leaves everything untouched.
void TformFXParameters::receive_assignments_from_device()
{
    const QByteArray& block = m_context.state.settingsBlock;
    const int n = m_tables.numParameters();
    const SettingsBlockLayout layout(n);
    if (block.size() < layout.size() || !bypassAssignBox)
        return;
    auto byteAt = [&](int offset) { return std::uint8_t(block[offset]); };

    // The whole table is cleared, not just the first n entries, so that no earlier code survives
    // past the effect's last parameter.
    m_tables.parameterAssignments.fill(ParameterTables::None);
    for (int i = 0; i < n; ++i) {
        // A code the selector does not offer counts as no assignment.
        const std::uint8_t code = byteAt(layout.assignments() + i);
        const bool known = code < AssignNone;
        assignBoxes[size_t(i)]->setCurrentIndex(known ? code : AssignNone);
        // Stored directly, because setCurrentIndex() signals only a change: if the selector
        // already shows item 2 and the code is 2, no handler would replace the None filled in
        // above.
        m_tables.parameterAssignments[size_t(i)] = known ? code : ParameterTables::None;
    }
    auto selectFunction = [](QComboBox* box, std::uint8_t code) {
        // The accepted range ends before SwitchAssignBase + SwitchAssignNone; a code outside it,
        // on either side, selects the SwitchAssignNone item, and the subtraction never goes below
        // zero.
        const bool known = code >= SwitchAssignBase && code < SwitchAssignBase + SwitchAssignNone;
        box->setCurrentIndex(known ? code - SwitchAssignBase : SwitchAssignNone);
    };
    selectFunction(bypassAssignBox, byteAt(layout.bypassAssignment()));
    selectFunction(presetAssignBox, byteAt(layout.presetAssignment()));

    m_tables.readbackAssignments.fill(ParameterTables::None);
    for (int k = 0; k < m_tables.numReadbacks(); ++k) {
        const std::uint8_t code = byteAt(layout.leds() + k);
        const bool known = code < ReadbackNone;
        readbackBoxes[size_t(k)]->setCurrentIndex(known ? code : ReadbackNone);
        // Must follow the change of the selector: if that change runs readbackAssignChanged(), the
        // item index ReadbackNone is stored for "--", and this line puts None in its place.
        m_tables.readbackAssignments[size_t(k)] = known ? code : ParameterTables::None;
    }
}

void TformFXParameters::receive_reverse_data_from_device()
{
    const QByteArray& block = m_context.state.settingsBlock;
    const SettingsBlockLayout layout(m_tables.numParameters());
    if (block.size() < layout.size())
        return;
    for (int i = 0; i < m_tables.numParameters(); ++i) {
        const std::uint8_t flag = std::uint8_t(block[layout.reverseFlags() + i]);
        // 1 means reversed and 255 means normal, which the table keeps as 1 and 0. A flag byte of
        // 0 is therefore skipped, not read as normal.
        if (flag != 1 && flag != 255)
            continue; // any other value leaves the flag as it was
        reverseCheckBoxes[size_t(i)]->setChecked(flag == 1);
        m_tables.reverseFlags[size_t(i)] = flag == 1 ? 1 : 0;
    }
}

void TformFXParameters::setParameterAssignments()
{
    for (int i = 0; i < m_tables.numParameters(); ++i) {
        const std::uint32_t code = m_tables.parameterAssignments[size_t(i)];
        // None and any other code from AssignNone upwards select the AssignNone item.
        assignBoxes[size_t(i)]->setCurrentIndex(code < AssignNone ? int(code) : AssignNone);
    }
}

void TformFXParameters::setReverseParameters()
{
    for (int i = 0; i < m_tables.numParameters(); ++i)
        reverseCheckBoxes[size_t(i)]->setChecked(m_tables.reverseFlags[size_t(i)] == 1);
}

void TformFXParameters::setReadbackLEDs()
{
    for (int k = 0; k < m_tables.numReadbacks(); ++k) {
        const std::uint32_t code = m_tables.readbackAssignments[size_t(k)];
        // ReadbackNone itself passes, since readbackAssignChanged() stores that index for "--". A
        // None entry leaves the selector where it stands.
        if (code != ParameterTables::None && code <= ReadbackNone)
            readbackBoxes[size_t(k)]->setCurrentIndex(int(code));
    }
}

// Not a plain getter: it rewrites the parameter and read-back tables from the selectors before it
// builds the message, while the bypass and preset codes come from the tables as
// switchAssignChanged() left them. rememberAssignmentsOnPedal() and hasUnsentAssignments() call it
// too and so have the same effect.
PedalMessage TformFXParameters::assignmentMessage()
{
    QList<std::uint8_t> parameterCodes, ledCodes;
    for (int i = 0; i < m_tables.numParameters(); ++i) {
        const int item = assignBoxes[size_t(i)]->currentIndex();
        const std::uint32_t code = item < 0 || item == AssignNone ? ParameterTables::None : item;
        m_tables.parameterAssignments[size_t(i)] = code;
        parameterCodes.append(std::uint8_t(code));
    }
    for (int k = 0; k < m_tables.numReadbacks(); ++k) {
        const int item = readbackBoxes[size_t(k)]->currentIndex();
        const std::uint32_t code = item < 0 || item == ReadbackNone ? ParameterTables::None : item;
        m_tables.readbackAssignments[size_t(k)] = code;
        ledCodes.append(std::uint8_t(code));
    }
    return PedalMessages::assignments(parameterCodes, ledCodes, m_tables.bypassAssignment,
                                      m_tables.presetAssignment);
}

void TformFXParameters::rememberAssignmentsOnPedal()
{
    // The message text serves as the snapshot. An empty string means that no state of the pedal is
    // known, and hasUnsentAssignments() then reports nothing unsent.
    m_assignmentsOnPedal = hasControls() ? assignmentMessage().hex : QString();
}

bool TformFXParameters::hasUnsentAssignments()
{
    // hasControls() has to come first, as assignmentMessage() reads the selectors. Comparing whole
    // messages means that moving a selector from 2 to 3 counts as unsent, and moving it back to 2
    // does not.
    return hasControls() && !m_assignmentsOnPedal.isEmpty() &&
           assignmentMessage().hex != m_assignmentsOnPedal;
}
