#include "busy_indicator.h"

#include "core/exchange_guard.h"

#include <QApplication>

BusyIndicator::BusyIndicator(ExchangeGuard& guard, QWidget* parent) : QProgressBar(parent)
{
    setObjectName(QStringLiteral("busyIndicator"));
    setAccessibleName(QStringLiteral("Busy"));
    setRange(0, 0); // no known end: the bar moves to and fro
    setTextVisible(false);
    hide();
    connect(&guard, &ExchangeGuard::longWaitStarted, this, &BusyIndicator::showBusy);
    connect(&guard, &ExchangeGuard::longWaitFinished, this, &BusyIndicator::showIdle);
}

BusyIndicator::~BusyIndicator()
{
    showIdle(); // a window closed during a wait leaves no busy cursor behind
}

void BusyIndicator::showBusy()
{
    show();
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
}

void BusyIndicator::showIdle()
{
    hide();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}
