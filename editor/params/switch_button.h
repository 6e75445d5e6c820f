#pragma once

#include <QAbstractButton>

// An on/off slide switch. Like any checkable button it emits toggled() when
// its state changes, whether a click or the program changed it.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
