#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

// The user's own clicks in the web view, and Enter on a focused link: input
// that comes from the window system, which a page's script cannot make.
// A navigation that leaves the description pages is let through only on
// one of them, once, and only shortly after it, so that a page's timer
// cannot send the user anywhere on its own; and only to where the click was
// (ClickedLink), so that a click on plain text lets nothing out.
class UserClicks : public QObject
{
public:
    explicit UserClicks(QWidget* view);
    ~UserClicks() override;

    // Whether a click is there to be used, using it up.
    bool take();

    // Time between the click and the page's navigation it starts: the
    // click's way through the engine's processes, even on a busy machine.
    static constexpr qint64 LifetimeMs = 2000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_view;
    QElapsedTimer m_click; // invalid when no click is there to be used
};
