// The order in which Tab walks the parameter panel: as it reads, the rows top
// to bottom, then the column of assignments, the bypass and preset selectors,
// the read-backs and last the reverse boxes.

#include "tform_fx_parameters.h"

#include "switch_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

void TformFXParameters::setTabOrderInReadingOrder()
{
    QList<QWidget*> order;
    auto add = [&order](QWidget* control) {
        if (control)
            order << control;
    };
    const int n = m_descriptor.numParameters;
    for (size_t i = 0; i < size_t(n); ++i) {
        add(potBars[i]);
        add(switchControls[i]);
        add(buttonControls[i]);
        add(multiSwitchBoxes[i]);
    }
    for (size_t i = 0; i < size_t(n); ++i)
        add(assignBoxes[i]);
    add(bypassAssignBox);
    add(presetAssignBox);
    for (size_t k = 0; k < size_t(m_descriptor.numReadbacks); ++k)
        add(readbackBoxes[k]);
    for (size_t i = 0; i < size_t(n); ++i)
        add(reverseCheckBoxes[i]);
    for (qsizetype k = 1; k < order.size(); ++k)
        setTabOrder(order[k - 1], order[k]);
}
