#pragma once

#include <QObject>

class QSlider;

// Shows a pot's number (0..1023) while the pot has the keyboard focus or is
// being dragged, in a tooltip over its handle: the panel keeps its layout.
// The number is the pot's tooltip for the mouse as well. Owned by the pot.
class PotValueTip : public QObject
{
    Q_OBJECT

public:
    explicit PotValueTip(QSlider* pot);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void show();

    QSlider* m_pot;
};
