// The web view of the effect information window, built as a module of its
// own: the web engine's libraries are loaded with it, the first time the
// window opens, and not at the editor's start.

#include "looks/page_view.h"
#include "page_request_filter.h"
#include "user_clicks.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace {

// A page that stays on the description pages: a link the user clicks that
// leaves them opens in the system browser; anything else that would leave
// them, and whatever a page's script asks on its own, is refused.
class DescriptionPage : public QWebEnginePage
{
public:
    DescriptionPage(PageView& view, QWidget* viewWidget)
        : QWebEnginePage(viewWidget), m_view(view), m_clicks(viewWidget)
    {
        // The editor's own pages come from memory and have no business with files.
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Script opens no window: the engine refuses it before asking us.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        setUrlRequestInterceptor(
            new PageRequestFilter(folder, [this](const QUrl& url) { refuse(url); }, this));
        // What still asks for a window (a link with a target the user
        // clicked) comes here, as createWindow() makes none.
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    if (request.isUserInitiated() && m_clicks.take())
                        leave(request.requestedUrl());
                    else
                        refuse(request.requestedUrl());
                });
    }

    QUrl folder;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame) {
            // A frame inside a page comes from the description server only.
            if (mayLoadIntoPage(url, folder))
                return true;
            refuse(url);
            return false;
        }
        if (isDescriptionPage(url, folder))
            return true;
        // The editor's own load() and setHtml() (a data: address).
        if (type == NavigationTypeTyped)
            return true;
        // The engine calls a script's navigation a link too: the user's
        // click tells them apart.
        if (type == NavigationTypeLinkClicked && m_clicks.take())
            leave(url);
        else
            refuse(url);
        return false;
    }

    // A page never gets a window of its own, not even a blank one.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    void leave(const QUrl& url)
    {
        if (!opensInBrowser(url))
            refuse(url);
        else if (m_view.openOutside)
            m_view.openOutside(url);
    }

    // Told once for a run of the same address (a page may repeat it in a loop).
    void refuse(const QUrl& url)
    {
        if (url == m_lastRefused)
            return;
        m_lastRefused = url;
        if (m_view.refused)
            m_view.refused(url);
    }

    PageView& m_view;
    UserClicks m_clicks;
    QUrl m_lastRefused;
};

class WebPageView : public PageView
{
public:
    explicit WebPageView(QWidget* parent)
        : m_view(new QWebEngineView(parent)), m_page(new DescriptionPage(*this, m_view))
    {
        m_view->setPage(m_page);
        m_view->setObjectName(QStringLiteral("WebBrowser1"));
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view,
                         [this](const QWebEngineLoadingInfo& info) { ended(info); });
    }

    QWidget* widget() override { return m_view; }
    bool loadsWebPages() const override { return true; }
    void load(const QUrl& page, const QUrl& descriptionFolder) override
    {
        m_page->folder = descriptionFolder;
        m_loading = page;
        m_started = false;
        m_showsServerPage = true;
        m_page->load(page);
    }
    void showHtml(const QString& html) override
    {
        m_loading.clear();
        m_started = false;
        m_showsServerPage = false;
        m_page->folder.clear(); // nothing loads from the server into the editor's own page
        m_page->setHtml(withoutNetwork(html));
    }
    QUrl address() const override { return m_showsServerPage ? m_page->url() : QUrl(); }
    void readText(std::function<void(const QString&)> done) override
    {
        m_page->toPlainText(std::move(done));
    }

private:
    // The end of the page load() asked for is reported once; the end of an
    // earlier load it cut short, of a navigation away that was refused, or
    // of the editor's own pages, is not. A server may redirect the page
    // within the description folder: its load then ends at that address.
    void ended(const QWebEngineLoadingInfo& info)
    {
        if (m_loading.isEmpty())
            return;
        const QUrl& at = info.url();
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_started = m_started || at == m_loading;
            return;
        }
        if (at != m_loading && (!m_started || !isDescriptionPage(at, m_page->folder)))
            return;
        const QUrl page = std::exchange(m_loading, QUrl());
        m_started = false;
        if (loaded)
            loaded(page, info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    }

    QWebEngineView* m_view;
    DescriptionPage* m_page;
    QUrl m_loading;
    bool m_started = false;
    bool m_showsServerPage = false;
};

} // namespace

extern "C" Q_DECL_EXPORT PageView* korvoCreateWebPageView(QWidget* parent)
{
    return new WebPageView(parent);
}
