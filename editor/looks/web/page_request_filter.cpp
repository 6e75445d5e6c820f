/*
 * Lets a request other than the main frame's through only if it is for no worker script and
 * mayLoadIntoPage() accepts it for the folder; otherwise blocks it and reports its address.
 */
#include "page_request_filter.h"

#include "looks/page_rules.h"

#include <utility>

// m_folder refers to the caller's QUrl, which must outlive the filter; a change made there counts
// from the next request on.
PageRequestFilter::PageRequestFilter(const QUrl& descriptionFolder,
                                     std::function<void(const QUrl&)> refused, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_folder(descriptionFolder),
      m_refused(std::move(refused))
{
}

void PageRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    const bool worker = type == QWebEngineUrlRequestInfo::ResourceTypeWorker ||
                        type == QWebEngineUrlRequestInfo::ResourceTypeSharedWorker ||
                        type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker;
    const QUrl url = info.requestUrl();
    if (!worker && mayLoadIntoPage(url, m_folder))
        return;
    info.block(true);
    m_refused(url);
}
