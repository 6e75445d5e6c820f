// The web view of the effect information window, built as a module of its
// own: the web engine's libraries are loaded with it, the first time the
// window opens, and not at the editor's start.

#include "clicked_link.h"
#include "description_profile.h"
#include "looks/ui/page_view.h"
#include "page_request_filter.h"
#include "user_clicks.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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
    DescriptionPage(PageView& view, QWebEngineProfile* profile, QWidget* viewWidget)
        : QWebEnginePage(profile, viewWidget), m_view(view), m_clicks(viewWidget),
          m_clickedLink(*this)
    {
        // The editor's own pages come from memory and have no business with files.
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Script opens no window: the engine refuses it before asking us.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // No name lookups for hosts a page only mentions.
        settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        // What still asks for a window (a link with a target the user
        // clicked) comes here, as createWindow() makes none.
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    if (request.isUserInitiated() && m_clicks.take())
                        leaveIfClicked(request.requestedUrl());
                    else
                        refuse(request.requestedUrl());
                });
    }

    QUrl folder;

    // Told once for a run of the same address (a page may repeat it in a loop).
    void refuse(const QUrl& url)
    {
        if (url == m_lastRefused)
            return;
        m_lastRefused = url;
        if (m_view.refused)
            m_view.refused(url);
    }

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
        // The folder check holds for the editor's own load() as for a page's
        // navigation; setHtml() shows the editor's own page as a data: address.
        if (isDescriptionPage(url, folder) ||
            (type == NavigationTypeTyped && url.scheme() == QLatin1String("data")))
            return true;
        // The engine calls a script's navigation a link too: the user's
        // click, and what it was on, tell them apart.
        if (type == NavigationTypeLinkClicked && m_clicks.take())
            leaveIfClicked(url);
        else
            refuse(url);
        return false;
    }

    // A page never gets a window of its own, not even a blank one.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    // Shortly after a click of the user's: out, if the click was on a link
    // to `url` (or on a button); refused otherwise.
    void leaveIfClicked(const QUrl& url)
    {
        m_clickedLink.lets(url, [this, url](bool lets) {
            if (lets)
                leave(url);
            else
                refuse(url);
        });
    }

    void leave(const QUrl& url)
    {
        if (!opensInBrowser(url))
            refuse(url);
        else if (m_view.openOutside)
            m_view.openOutside(url);
    }

    PageView& m_view;
    UserClicks m_clicks;
    ClickedLink m_clickedLink;
    QUrl m_lastRefused;
};

class WebPageView : public PageView
{
public:
    WebPageView(QWidget* parent, const QUrl& descriptionFolder)
        : m_profile(makeDescriptionProfile(descriptionFolder)), m_view(new QWebEngineView(parent)),
          m_page(new DescriptionPage(*this, m_profile, m_view))
    {
        // The profile's filter sees the requests of the page's workers too.
        m_profile->setUrlRequestInterceptor(new PageRequestFilter(
            m_page->folder, [this](const QUrl& url) { m_page->refuse(url); }, m_page));
        m_view->setPage(m_page);
        m_view->setObjectName(QStringLiteral("WebBrowser1"));
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view,
                         [this](const QWebEngineLoadingInfo& info) { ended(info); });
    }

    // The engine wants a profile to outlive its pages.
    ~WebPageView() override
    {
        m_profile->setUrlRequestInterceptor(nullptr);
        delete m_page;
        delete m_profile;
    }

    QWidget* widget() override { return m_view; }
    bool loadsWebPages() const override { return true; }
    void load(const QUrl& page, const QUrl& descriptionFolder) override
    {
        // The folder check a page's navigation passes (an effect's name might
        // hold ".." or "%2F"): the engine is not even asked for another page.
        if (!isDescriptionPage(page, descriptionFolder)) {
            m_page->refuse(page);
            if (loaded)
                loaded(page, false);
            return;
        }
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

    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
    DescriptionPage* m_page;
    QUrl m_loading;
    bool m_started = false;
    bool m_showsServerPage = false;
};

} // namespace

extern "C" Q_DECL_EXPORT PageView* korvoCreateWebPageView(QWidget* parent,
                                                          const QUrl& descriptionFolder)
{
    return new WebPageView(parent, descriptionFolder);
}
