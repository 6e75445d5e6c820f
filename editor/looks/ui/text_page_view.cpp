#include "text_page_view.h"

#include <QTextBrowser>

TextPageView::TextPageView(QWidget* parent, QString whyNoWebPages)
    : m_view(new QTextBrowser(parent)), m_whyNoWebPages(std::move(whyNoWebPages))
{
    m_view->setObjectName(QStringLiteral("WebBrowser1"));
    // A link never loads into this view (it would look for a file of that name).
    m_view->setOpenLinks(false);
    QObject::connect(m_view, &QTextBrowser::anchorClicked, m_view, [this](const QUrl& url) {
        if (opensInBrowser(url) && openOutside)
            openOutside(url);
    });
}

QWidget* TextPageView::widget()
{
    return m_view;
}

void TextPageView::load(const QUrl& page, const QUrl&)
{
    if (loaded)
        loaded(page, false);
}

void TextPageView::showHtml(const QString& html)
{
    m_view->setHtml(html);
}

void TextPageView::readText(std::function<void(const QString&)> done)
{
    done(m_view->toPlainText());
}
