// The parameter panel's live side: every change of a control goes to the
// pedal at once as one parameter message, and changes made on the pedal's own
// controls move the panel.

#include "parameter_tables.h"
#include "switch_button.h"
#include "tform_fx_parameters.h"
#include "value_scale.h"

#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"

#include <QComboBox>
#include <QSlider>

namespace {
// Source codes of the pedal controls in a parameter-change message.
constexpr int LastKnob = 4;       // KI..KV are 0..4
constexpr int FirstSwitching = 5; // B1..B3, FS, FL, RMT are 5..10
constexpr int LastSwitching = 10;
constexpr int Expression = 11;
} // namespace

// The common last step of the four senders below: they turn their control's state into a word, and
// this one adds the parameter's address, logs the message and sends it.
void TformFXParameters::sendParameter(int index, std::uint32_t word, const char* kind, bool pot)
{
    const PedalMessage message =
        PedalMessages::parameter(m_tables.descriptor.parameterAddresses[size_t(index)], word, pot);
    m_context.log.write(
        QStringLiteral("data sent %1 %2: %3").arg(QLatin1String(kind)).arg(index).arg(message.hex));
    sendPedalMessage(m_link, m_context.guard, message);
}

void TformFXParameters::sendPot(int index)
{
    sendParameter(index, ValueScale::potWord(potBars[size_t(index)]->value()), "pot", true);
}

void TformFXParameters::sendSwitch(int index)
{
    sendParameter(index, ValueScale::switchWord(switchControls[size_t(index)]->isChecked()),
                  "switch", false);
}

void TformFXParameters::sendButton(int index)
{
    // A button toggles: the first click sends "on" (1024), the next "off".
    std::uint8_t& state = m_tables.buttonStates[size_t(index)];
    // The word is worked out before the state flips: state 0 sends "on" and becomes 1, state 1
    // sends "off" and becomes 0.
    const std::uint32_t word = ValueScale::switchWord(state == 0);
    state = state == 0 ? 1 : 0;
    sendParameter(index, word, "button", false);
}

void TformFXParameters::sendMultiSwitch(int index)
{
    // A selector with nothing selected has index -1, which is sent as the first position.
    const int position = std::max(multiSwitchBoxes[size_t(index)]->currentIndex(), 0);
    sendParameter(index, ValueScale::multiSwitchWord(position, multiSwitchPositions[size_t(index)]),
                  "multiswitch", false);
}

void TformFXParameters::update_FXParameters()
{
    const QByteArray& block = m_context.state.settingsBlock;
    const int n = m_tables.numParameters();
    m_context.log.write(QString::number(block.size()));
    // Each value takes four bytes, so three parameters need 12; a block of 11 is logged and
    // dropped before the stored values or the controls change.
    if (block.size() < 4 * n) {
        m_context.log.write(QStringLiteral("settings block too short for %1 parameters").arg(n));
        return;
    }
    const SettingsBlockLayout layout(n);
    m_tables.parameterValues.resize(n);
    for (int i = 0; i < n; ++i)
        m_tables.parameterValues[i] = ValueScale::fromWord(layout.valueWord(block, i));
    setItems();
}

// Moves the controls to the stored values. A parameter is handled by the first of the three
// control kinds it has and skipped if it has none; the loop stops at the shorter of the descriptor
// and the value list.
void TformFXParameters::setItems()
{
    const ControlDescriptor& d = m_tables.descriptor;
    const QList<int>& values = m_tables.parameterValues;
    for (int i = 0; i < d.numParameters && i < values.size(); ++i) {
        if (QSlider* bar = potBars[size_t(i)]) {
            // A value outside the slider's scale stops at its end: 1024 becomes 1023.
            bar->setValue(std::clamp(values[i], 0, ValueScale::PotMaximum));
        } else if (SwitchButton* sw = switchControls[size_t(i)]) {
            sw->setChecked(values[i] > 0);
            showSwitchState(i);
        } else if (QComboBox* box = multiSwitchBoxes[size_t(i)]) {
            box->setCurrentIndex(
                ValueScale::multiSwitchPosition(values[i], multiSwitchPositions[size_t(i)]));
        }
    }
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, true);
}

// Moves the panel's control after a change made on the pedal. The message must hold at least five
// bytes: source code at 1, parameter index at 2, value at 3 and 4.
void TformFXParameters::applyPedalParameterChange(const QByteArray& bytes)
{
    const int source = std::uint8_t(bytes[1]);
    const int index = std::uint8_t(bytes[2]);
    // The high byte comes first: 2 and 128 give 2 * 256 + 128 = 640.
    const int value = std::uint8_t(bytes[3]) << 8 | std::uint8_t(bytes[4]);
    const ControlDescriptor& d = m_tables.descriptor;
    // The tables end at the effect's last parameter and the scale at 1023.
    if (index >= d.numParameters || value > ValueScale::PotMaximum) {
        m_context.log.write(
            QStringLiteral("parameter change ignored: index %1, value %2").arg(index).arg(value));
        return;
    }

    // Raised only after the early return above and lowered on the single way out, so it cannot
    // stay set. Directly connected slots run inside the setter calls and so see it raised.
    m_tables.applyingPedalChange = true;
    // The source decides which kinds of control may move: 11 with value 512 sets a slider to 512,
    // 6 with value 512 turns a switch on, and a source above 11 moves nothing.
    if (source <= LastKnob || source == Expression) {
        if (QComboBox* box = multiSwitchBoxes[size_t(index)])
            box->setCurrentIndex(
                ValueScale::multiSwitchPosition(value, multiSwitchPositions[size_t(index)]));
        else if (QSlider* bar = potBars[size_t(index)])
            bar->setValue(value);
    } else if (source >= FirstSwitching && source <= LastSwitching) {
        // A switching source leaves a parameter without a switch control alone.
        if (SwitchButton* sw = switchControls[size_t(index)])
            sw->setChecked(value != 0);
    }
    m_tables.applyingPedalChange = false;
}
