#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

// Every request a page makes, besides the page itself: frames, images,
// scripts, styles, fetches, pings. Only those to the description folder's
// server go out; while the editor shows a page of its own (the folder is
// empty) nothing does. The page itself (the main frame) is the navigation
// rules' matter: they see each page and each redirect before it loads.
// The engine asks on the window thread (as Qt 6 does for a page's filter).
class PageRequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    PageRequestFilter(const QUrl& descriptionFolder, std::function<void(const QUrl&)> refused,
                      QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    const QUrl& m_folder;
    std::function<void(const QUrl&)> m_refused;
};
