#include "switch_button.h"

#include <QPainter>

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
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

    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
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
