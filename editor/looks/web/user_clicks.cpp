#include "user_clicks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

UserClicks::UserClicks(QWidget* view) : m_view(view)
{
    // The view draws the page in a child widget that the engine makes and
    // may replace, so the clicks are watched where they all pass.
    qApp->installEventFilter(this);
}

UserClicks::~UserClicks()
{
    qApp->removeEventFilter(this);
}

bool UserClicks::take()
{
    const bool fresh = m_click.isValid() && !m_click.hasExpired(LifetimeMs);
    m_click.invalidate();
    return fresh;
}

bool UserClicks::eventFilter(QObject* watched, QEvent* event)
{
    bool click = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        click = button == Qt::LeftButton || button == Qt::MiddleButton;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        click = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    if (click && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == m_view || m_view->isAncestorOf(widget))
            m_click.start();
    }
    return false;
}
