#include "switch_button.h"

#include "switch_button_accessible.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    installSwitchButtonAccessibility();
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void SwitchButton::setFocusColor(const QColor& colour)
{
    m_focusColor = colour;
    update();
}

void SwitchButton::setStateTexts(const QString& offText, const QString& onText)
{
    m_offText = offText;
    m_onText = onText;
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    // Disabled: the whole switch fades, whatever its state. Enabled: a dark
    // track when off, the highlight when on, and a white knob on either.
    if (!isEnabled())
        painter.setOpacity(0.35);

    // The outer 3 pixels hold the focus frame, with a gap between it and the
    // track so that it shows against an "on" track of the same colour.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (hasFocus()) {
        const QColor frame = m_focusColor.isValid()
                                 ? m_focusColor
                                 : colours.color(QPalette::Active, QPalette::Highlight);
        painter.setPen(QPen(frame, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
    }

    const QRectF track = outer.adjusted(2, 2, -2, -2);
    const qreal radius = track.height() / 2;
    painter.setPen(colours.color(QPalette::Active, QPalette::Dark));
    painter.setBrush(isChecked() ? colours.color(QPalette::Active, QPalette::Highlight)
                                 : colours.color(QPalette::Active, QPalette::Dark));
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
