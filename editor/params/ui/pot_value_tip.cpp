#include "pot_value_tip.h"

#include <QEvent>
#include <QSlider>
#include <QStyle>
#include <QToolTip>

PotValueTip::PotValueTip(QSlider* pot) : QObject(pot), m_pot(pot)
{
    m_pot->installEventFilter(this);
    m_pot->setToolTip(QString::number(m_pot->value()));
    connect(m_pot, &QSlider::valueChanged, this, &PotValueTip::follow);
    // A press or release closes any tooltip: the number comes back at once.
    connect(m_pot, &QSlider::sliderPressed, this, &PotValueTip::follow);
    connect(m_pot, &QSlider::sliderReleased, this, &PotValueTip::follow);
}

bool PotValueTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pot) {
        if (event->type() == QEvent::FocusIn)
            follow();
        else if (event->type() == QEvent::FocusOut && !m_pot->isSliderDown())
            QToolTip::hideText();
    }
    return QObject::eventFilter(watched, event);
}

void PotValueTip::follow()
{
    m_pot->setToolTip(QString::number(m_pot->value()));
    if (m_pot->hasFocus() || m_pot->isSliderDown())
        show();
}

void PotValueTip::show()
{
    // Over the handle, above the pot: a tooltip stands 16 pixels below the
    // point it is given and is about 20 high, so the pot itself stays in view.
    constexpr int TipDrop = 16 + 22;
    const int x = QStyle::sliderPositionFromValue(m_pot->minimum(), m_pot->maximum(),
                                                  m_pot->value(), m_pot->width());
    QToolTip::showText(m_pot->mapToGlobal(QPoint(x, -TipDrop)), QString::number(m_pot->value()),
                       m_pot);
}
