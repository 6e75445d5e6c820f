#pragma once

#include <QEvent>
#include <QWidget>

// Makes `follower` take on the enabled state of `leader` whenever it changes,
// for controls that belong together but cannot be parent and child on screen.
class EnabledFollower : public QObject
{
public:
    EnabledFollower(QWidget* leader, QWidget* follower)
        : QObject(leader), m_leader(leader), m_follower(follower)
    {
        leader->installEventFilter(this);
        m_follower->setEnabled(m_leader->isEnabled());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_leader && event->type() == QEvent::EnabledChange)
            m_follower->setEnabled(m_leader->isEnabled());
        return false;
    }

private:
    QWidget* m_leader;
    QWidget* m_follower;
};
