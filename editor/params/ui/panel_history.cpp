/*
 * Turns the user's moves of sliders, buttons and lists into undo commands. Each track() listens to
 * signals that Qt emits for user actions, works out the value before and after, and passes both to
 * record(), which drops a move that changed nothing. Undo and redo use the controls' ordinary
 * setters; these emit the change signals but not the user ones, so stepping through the history
 * records nothing new.
 */
#include "panel_history.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QTimer>
#include <QUndoCommand>

namespace {

// One control from one value to another. The change has happened when it is
// pushed; undo and redo set the control, which sends the value on.
class ControlChange : public QUndoCommand
{
public:
    static constexpr int StepId = 1;

    ControlChange(QObject* control, const QString& name, int before, int after, bool step)
        : QUndoCommand(name), m_control(control), m_before(before), m_after(after), m_step(step)
    {
    }
    void undo() override { set(m_before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once. That first call must leave the control alone,
        // and only later ones set it.
        if (m_pushed)
            set(m_after);
        m_pushed = true;
    }
    // Qt tries to merge only commands with equal ids other than -1, so drags, clicks and list
    // choices stay separate.
    int id() const override { return m_step ? StepId : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The cast holds because StepId is used by this class alone on the stack. Steps 10 to 11
        // and 11 to 12 merge into 10 to 12: the first start is kept and the last end taken over.
        const auto* next = static_cast<const ControlChange*>(other);
        if (next->m_control != m_control)
            return false;
        m_after = next->m_after;
        return true;
    }

private:
    void set(int value)
    {
        if (auto* slider = qobject_cast<QAbstractSlider*>(m_control))
            slider->setValue(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(m_control))
            button->setChecked(value != 0);
        else if (auto* box = qobject_cast<QComboBox*>(m_control))
            box->setCurrentIndex(value);
    }

    // Becomes null when the control is destroyed; set() then matches no type and does nothing.
    QPointer<QObject> m_control;
    int m_before;
    int m_after;
    bool m_step;
    bool m_pushed = false;
};

} // namespace

PanelHistory::PanelHistory(QObject* parent) : QObject(parent), m_stack(this) {}

void PanelHistory::record(QObject* control, const QString& name, int before, int after, bool step)
{
    if (before != after)
        m_stack.push(new ControlChange(control, name, before, after, step));
}

void PanelHistory::track(QAbstractSlider* slider, const QString& name)
{
    connect(slider, &QAbstractSlider::sliderPressed, this,
            [this, slider] { m_dragStart[slider] = slider->value(); });
    // take() also removes the start, so the next drag begins with a fresh one.
    connect(slider, &QAbstractSlider::sliderReleased, this, [this, slider, name] {
        record(slider, name, m_dragStart.take(slider), slider->value(), false);
    });
    // Keys, the wheel and clicks beside the handle: the position has moved,
    // the value not yet.
    connect(slider, &QAbstractSlider::actionTriggered, this, [this, slider, name](int action) {
        // Moves during a drag are left to the release above. A key step from 500 to 501 arrives
        // with value() still 500 and sliderPosition() already 501; at the end of the range both
        // are equal and record() drops it.
        if (action != QAbstractSlider::SliderMove && !slider->isSliderDown())
            record(slider, name, slider->value(), slider->sliderPosition(), true);
    });
    connect(slider, &QObject::destroyed, this, [this, slider] { m_dragStart.remove(slider); });
}

void PanelHistory::track(QAbstractButton* checkable, const QString& name)
{
    // The button has already toggled when clicked() arrives, so the value before is the opposite
    // of `checked`.
    connect(checkable, &QAbstractButton::clicked, this, [this, checkable, name](bool checked) {
        record(checkable, name, checked ? 0 : 1, checked ? 1 : 0, false);
    });
}

void PanelHistory::track(QComboBox* box, const QString& name)
{
    // The change signal brings only the new index, so the previous one has to be remembered from
    // the start.
    m_listIndex[box] = box->currentIndex();
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
        m_listChange = {box, m_listIndex.value(box, -1), index};
        m_listIndex[box] = index;
        // A change made by the program is forgotten at the next turn of the event loop. Otherwise
        // a user who later picks the item already shown, which emits activated() without a change,
        // would be credited with it.
        QTimer::singleShot(0, this, [this] { m_listChange = {}; });
    });
    connect(box, &QComboBox::activated, this, [this, box, name](int index) {
        if (m_listChange.box == box && m_listChange.after == index)
            record(box, name, m_listChange.before, index, false);
        m_listChange = {};
    });
    // The key is a plain pointer, so it must go before a new list can appear at the same address.
    connect(box, &QObject::destroyed, this, [this, box] { m_listIndex.remove(box); });
}
