#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off slide switch. Like any checkable button it emits toggled() when
// its state changes, whether a click or the program changed it. Space toggles
// it when it has the focus, which it shows with a frame around its track.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
    // The focus frame's colour; each look sets it (qproperty-focusColor).
    Q_PROPERTY(QColor focusColor READ focusColor WRITE setFocusColor)

public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 22}; }

    QColor focusColor() const { return m_focusColor; }
    void setFocusColor(const QColor& colour);

    // What the two positions mean ("OFF" and "ON" unless the parameter names
    // them): a screen reader reads the one that stands as the switch's value.
    void setStateTexts(const QString& offText, const QString& onText);
    QString stateText() const { return isChecked() ? m_onText : m_offText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_focusColor;
    QString m_offText = QStringLiteral("OFF");
    QString m_onText = QStringLiteral("ON");
};
