#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

// Every request of the view's profile, besides the page itself: frames,
// images, scripts, styles, fetches, pings, WebSocket handshakes, and what the
// page's workers ask for, which a filter of the page alone never sees. Only
// those to the description folder's server go out; while the editor shows a
// page of its own (the folder is empty) nothing does. The scripts of workers,
// shared workers and service workers are refused wherever they come from: a
// description has no use for them, and a service worker's or shared worker's
// WebSockets pass by every filter. The page itself (the main frame) is the
// navigation rules' matter: they see each page and each redirect before it
// loads. The engine asks on the window thread (as Qt 6 does for a profile's
// filter set with setUrlRequestInterceptor).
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
