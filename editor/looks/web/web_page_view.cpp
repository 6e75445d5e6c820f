// The web view of the effect information window, built as a module of its
// own: the web engine's libraries are loaded with it, the first time the
// window opens, and not at the editor's start.

#include "looks/page_view.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace {

// A page that stays on the description pages: a link that leaves them opens
// in the system browser, anything else that would leave them is refused.
class DescriptionPage : public QWebEnginePage
{
public:
    DescriptionPage(PageView& view, QObject* parent) : QWebEnginePage(parent), m_view(view)
    {
        // The editor's own pages come from memory and have no business with files.
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }

    QUrl folder;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || isDescriptionPage(url, folder))
            return true;
        // The editor's own load() and setHtml() (a data: address).
        if (type == NavigationTypeTyped)
            return true;
        if (type == NavigationTypeLinkClicked)
            leave(url);
        return false;
    }

    // A link that asks for a window of its own (target="_blank"): its address
    // is caught by a page that never shows and handed to the system browser.
    QWebEnginePage* createWindow(WebWindowType) override
    {
        return new OutsideLink(*this);
    }

private:
    class OutsideLink : public QWebEnginePage
    {
    public:
        explicit OutsideLink(DescriptionPage& from) : QWebEnginePage(&from), m_from(from) {}

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
        {
            m_from.leave(url);
            deleteLater();
            return false;
        }

    private:
        DescriptionPage& m_from;
    };

    void leave(const QUrl& url)
    {
        if (opensInBrowser(url) && m_view.openOutside)
            m_view.openOutside(url);
    }

    PageView& m_view;
};

class WebPageView : public PageView
{
public:
    explicit WebPageView(QWidget* parent) : m_view(new QWebEngineView(parent))
    {
        m_page = new DescriptionPage(*this, m_view);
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
        m_page->setHtml(html);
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
