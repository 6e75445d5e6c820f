/*
 * Exchanges the panel's control positions with a remembered set, slot by slot. Reading and writing
 * test the kinds of control in the same order, so a value returns to the kind it came from. Values
 * are kept by slot alone, so clear() is needed once the slots hold another effect's controls.
 */
#include "ab_compare.h"

#include "switch_button.h"
#include "tform_fx_parameters.h"

#include <QComboBox>
#include <QSlider>

void AbCompare::switchSides()
{
    // Read before apply() overwrites the controls. On the first switch there is no other side, so
    // these same values are applied and nothing moves.
    const QList<int> leaving = panelValues();
    apply(m_other.value_or(leaving));
    m_other = leaving;
    m_side = m_side == 'A' ? 'B' : 'A';
}

void AbCompare::clear()
{
    m_other.reset();
    m_side = 'A';
}

QList<int> AbCompare::panelValues() const
{
    QList<int> values;
    for (size_t i = 0; i < ParameterSlots; ++i) {
        if (const QSlider* bar = m_panel.potBars[i])
            values << bar->value();
        else if (const SwitchButton* sw = m_panel.switchControls[i])
            values << (sw->isChecked() ? 1 : 0);
        else if (const QComboBox* box = m_panel.multiSwitchBoxes[i])
            values << box->currentIndex();
        else
            values << -1;
    }
    return values;
}

void AbCompare::apply(const QList<int>& values)
{
    // A control set to the value it has sends nothing.
    for (size_t i = 0; i < ParameterSlots; ++i) {
        // A list that is too short also yields -1, which leaves the control alone.
        const int value = values.value(qsizetype(i), -1);
        if (value < 0)
            continue;
        if (QSlider* bar = m_panel.potBars[i])
            bar->setValue(value);
        else if (SwitchButton* sw = m_panel.switchControls[i])
            sw->setChecked(value != 0);
        else if (QComboBox* box = m_panel.multiSwitchBoxes[i])
            box->setCurrentIndex(value);
    }
}
