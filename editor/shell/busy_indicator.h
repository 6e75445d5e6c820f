#pragma once

#include <QProgressBar>

class ExchangeGuard;

// Shows in the main window that the editor is busy with the pedal: once a
// stretch of waits has lasted ExchangeGuard::LongWait, a moving bar and the
// busy cursor, until the stretch ends. Hidden otherwise, so that it costs
// nothing while the editor is idle.
class BusyIndicator : public QProgressBar
{
    Q_OBJECT

public:
    BusyIndicator(ExchangeGuard& guard, QWidget* parent);
    ~BusyIndicator() override;

private:
    void showBusy();
    void showIdle();

    bool m_cursorSet = false;
};
