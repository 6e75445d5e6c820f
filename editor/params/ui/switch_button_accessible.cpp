/*
 * Presents the on/off switch to a screen reader through Qt's accessibility framework. A factory,
 * installed once, wraps a switch in an interface that reports a check box, reads out its state
 * text as the value and turns a toggle or press action into a click.
 */
#include "switch_button_accessible.h"

#include "switch_button.h"

#include <QAccessibleWidget>

namespace {

class SwitchButtonAccessible : public QAccessibleWidget
{
public:
    explicit SwitchButtonAccessible(SwitchButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return button()->stateText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // On a disabled switch the action ends here without effect; it is not passed on to the
        // base class.
        if (action == toggleAction() || action == pressAction()) {
            if (button()->isEnabled())
                button()->click(); // as a click does: the switch's handler sends it
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    SwitchButton* button() const { return static_cast<SwitchButton*>(widget()); }
};

QAccessibleInterface* switchButtonFactory(const QString& className, QObject* object)
{
    // Qt may ask about other classes too; null leaves those to its other factories.
    if (className == QLatin1String(SwitchButton::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new SwitchButtonAccessible(static_cast<SwitchButton*>(object));
    return nullptr;
}

} // namespace

void installSwitchButtonAccessibility()
{
    // A static local is initialised once, so later calls add no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(switchButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
