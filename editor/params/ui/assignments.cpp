// The right-hand side of the parameter panel: which pedal control moves each
// parameter, reversed or not, which LED shows each read-back, and which
// footswitch or remote press toggles bypass and changes preset or bank.

#include "params/parameter_sender.h"
#include "params/parameter_tables.h"
#include "tform_fx_parameters.h"

#include "core/editor_context.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"

#include <QCheckBox>
#include <QComboBox>

void TformFXParameters::assignChanged(int index)
{
    // An index of -1, a list with nothing selected, counts as unassigned just like the "--" item.
    const int item = assignBoxes[size_t(index)]->currentIndex();
    const bool assigned = item >= 0 && item != AssignNone;
    QCheckBox* reverse = reverseCheckBoxes[size_t(index)];
    // Done before the test for held-back handlers, so the reverse box also follows when the list
    // is filled from the tables.
    if (reverse)
        reverse->setEnabled(assigned && assignBoxes[size_t(index)]->isEnabled());
    if (handlersHeldBack())
        return; // the box shows what the tables hold
    m_tables.parameterAssignments[size_t(index)] =
        assigned ? std::uint32_t(item) : ParameterTables::None;
    // The assignment is already cleared in the tables when this unchecks the box. A box that is
    // already unchecked emits no toggle, so nothing is sent for it.
    if (!assigned && reverse)
        reverse->setChecked(false); // sends "normal"
}

void TformFXParameters::switchAssignChanged(bool bypassToggle)
{
    if (handlersHeldBack())
        return;
    QComboBox* box = bypassToggle ? bypassAssignBox : presetAssignBox;
    const int item = box->currentIndex();
    // The list starts at FS, so item 0 becomes code 8 and item 1, FL, becomes code 9. The choice
    // is only stored and logged here; it reaches the pedal with the Assign command.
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
    if (handlersHeldBack())
        return;
    const int item = readbackBoxes[size_t(readback)]->currentIndex();
    // "--" is kept as its item index 4 here; the Assign command sends 255 for it.
    const std::uint32_t code = item < 0 ? ParameterTables::None : std::uint32_t(item);
    m_tables.readbackAssignments[size_t(readback)] = code;
    m_context.log.write(hexByte(std::uint8_t(code)));
}

void TformFXParameters::ReverseCheckBoxOnClick(int index)
{
    if (handlersHeldBack())
        return;
    const bool reversed = reverseCheckBoxes[size_t(index)]->isChecked();
    // Stored before the send, because sendReverseFlag() takes the flag from the tables and not
    // from the box.
    m_tables.reverseFlags[size_t(index)] = reversed ? 1 : 0;
    sendReverseFlag(m_link, m_context, m_tables, index);
}

void TformFXParameters::EnableRevCheckBoxes()
{
    // Goes by what the assignment lists show and not by the tables, so the lists have to be filled
    // before this runs.
    for (int i = 0; i < m_descriptor.numParameters; ++i) {
        QCheckBox* reverse = reverseCheckBoxes[size_t(i)];
        const int item = assignBoxes[size_t(i)]->currentIndex();
        // A parameter without an assignment has nothing to reverse.
        const bool assigned = item >= 0 && item != AssignNone;
        reverse->setEnabled(assigned);
        m_context.log.write(assigned ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

void TformFXParameters::DisableBypassAndPresetAssignInBankMode()
{
    // One test stands for both selectors, so they must be created and removed together.
    if (!m_context.state.bankMode || !bypassAssignBox)
        return;
    // The same pair that takeBankModeFunctions() puts into the tables: the short press for bypass,
    // the long one for the bank. Both lists are then locked, since bank mode leaves no choice.
    bypassAssignBox->setCurrentIndex(0); // FS
    bypassAssignBox->setEnabled(false);
    presetAssignBox->setCurrentIndex(1); // FL
    presetAssignBox->setEnabled(false);
}

void TformFXParameters::setParameterAssignments()
{
    for (int i = 0; i < m_descriptor.numParameters; ++i) {
        const std::uint32_t code = m_tables.parameterAssignments[size_t(i)];
        // Codes and list positions coincide, so code 5 selects item 5, B1. None is 255 and ends up
        // on the "--" item.
        assignBoxes[size_t(i)]->setCurrentIndex(code < AssignNone ? int(code) : AssignNone);
    }
}

void TformFXParameters::setReverseParameters()
{
    // A box whose state changes here runs its handler, which writes the flag back and sends it
    // unless handlers are held back. Only a flag of exactly 1 shows as reversed.
    for (int i = 0; i < m_descriptor.numParameters; ++i)
        reverseCheckBoxes[size_t(i)]->setChecked(m_tables.reverseFlags[size_t(i)] == 1);
}

void TformFXParameters::setReadbackLEDs()
{
    for (int k = 0; k < m_descriptor.numReadbacks; ++k) {
        const std::uint32_t code = m_tables.readbackAssignments[size_t(k)];
        // Both forms of "no LED" land on "--": the 4 stored by readbackAssignChanged() and the 255
        // taken from a settings block.
        readbackBoxes[size_t(k)]->setCurrentIndex(code < ReadbackNone ? int(code) : ReadbackNone);
    }
}
