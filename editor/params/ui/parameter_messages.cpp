// The parameter panel's live side: every change of a control goes to the
// pedal at once as one parameter message, and changes made on the pedal's own
// controls move the panel.

#include "params/parameter_sender.h"
#include "params/parameter_tables.h"
#include "switch_button.h"
#include "tform_fx_parameters.h"
#include "params/value_scale.h"

#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"

#include <QComboBox>
#include <QSlider>


void TformFXParameters::sendParameter(int index, int value, const char* kind)
{
    // The tables keep what the pedal now holds, for a read-back, a save and
    // the panel's next opening.
    if (index >= m_tables.parameterValues.size())
        return;
    m_tables.parameterValues[index] = value;
    sendParameterValue(m_link, m_context, m_tables, index, kind);
}

void TformFXParameters::sendPot(int index)
{
    sendParameter(index, potBars[size_t(index)]->value(), "pot");
}

void TformFXParameters::sendSwitch(int index)
{
    sendParameter(index, switchControls[size_t(index)]->isChecked() ? ValueScale::SwitchOn : 0,
                  "switch");
}

void TformFXParameters::sendButton(int index)
{
    // A button toggles: the first click sends "on" (1024), the next "off".
    std::uint8_t& state = m_tables.buttonStates[size_t(index)];
    const int value = state == 0 ? ValueScale::SwitchOn : 0;
    state = state == 0 ? 1 : 0;
    sendParameter(index, value, "button");
}

void TformFXParameters::sendMultiSwitch(int index)
{
    const int position = std::max(multiSwitchBoxes[size_t(index)]->currentIndex(), 0);
    sendParameter(index, position * ValueScale::multiSwitchStep(multiSwitchPositions[size_t(index)]),
                  "multiswitch");
}

void TformFXParameters::setItems()
{
    const ControlDescriptor& d = m_descriptor;
    const QList<int>& values = m_tables.parameterValues;
    for (int i = 0; i < d.numParameters && i < values.size(); ++i) {
        if (QSlider* bar = potBars[size_t(i)]) {
            bar->setValue(std::clamp(values[i], 0, ValueScale::PotMaximum));
        } else if (SwitchButton* sw = switchControls[size_t(i)]) {
            sw->setChecked(values[i] > 0);
            showSwitchState(i);
        } else if (QComboBox* box = multiSwitchBoxes[size_t(i)]) {
            box->setCurrentIndex(
                ValueScale::multiSwitchPosition(values[i], multiSwitchPositions[size_t(i)]));
        }
    }
}

void TformFXParameters::applyPedalParameterChange(const QByteArray& bytes)
{
    QString ignored;
    const auto change = m_tables.takePedalChange(bytes, &ignored);
    if (!ignored.isEmpty())
        m_context.log.write(ignored);
    // What the pedal says of its own effect never moves a preview of another.
    if (!change || !showsPedalEffect())
        return;
    // A pot moved by the pedal sends nothing back; a switch or multi-switch
    // sends its new state, so the pedal's value becomes the position's own.
    const auto index = size_t(change->index);
    m_tables.applyingPedalChange = true;
    if (change->knob) {
        if (QComboBox* box = multiSwitchBoxes[index])
            box->setCurrentIndex(
                ValueScale::multiSwitchPosition(change->value, multiSwitchPositions[index]));
        else if (QSlider* bar = potBars[index])
            bar->setValue(change->value);
    } else if (SwitchButton* sw = switchControls[index]) {
        sw->setChecked(change->value != 0);
    }
    m_tables.applyingPedalChange = false;
}
