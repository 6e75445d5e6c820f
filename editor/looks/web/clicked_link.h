#pragma once

#include <QUrl>

#include <functional>

class QWebEnginePage;

// What the user's latest click in a page was on, as the page itself cannot
// tell it: a script in a world of the editor's own, apart from the page's
// scripts, notes each click that comes from the user (the browser's own
// events, a mouse click or Enter on a focused link, never one a script
// dispatched) on the page's window before any listener of the page runs,
// and keeps the address of the link it was on, or that it was on a button.
// A click on anything else (plain text, an image) keeps nothing. The page's
// scripts can neither read nor change it; the main frame's clicks count.
class ClickedLink
{
public:
    // Puts the noting script into every document `page` loads from now on.
    explicit ClickedLink(QWebEnginePage& page);

    // Asks whether the latest click lets `url` out, using the click up:
    // it does when it was on a link to `url`, or on a button (a button's
    // page says where it goes). `answer` comes later, on the window thread,
    // and not at all once the page is gone.
    void lets(const QUrl& url, std::function<void(bool)> answer);

private:
    QWebEnginePage& m_page;
};
