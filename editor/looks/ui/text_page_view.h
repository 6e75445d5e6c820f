#pragma once

#include "page_view.h"

class QTextBrowser;

// The plain rich-text view: the editor's own pages only, for builds without
// the web engine and machines where its module does not load. It fetches
// nothing: a load() ends at once as not loaded.
class TextPageView : public PageView
{
public:
    // `whyNoWebPages`: what keeps the web view from this machine, when something does.
    explicit TextPageView(QWidget* parent, QString whyNoWebPages = {});

    QWidget* widget() override;
    bool loadsWebPages() const override { return false; }
    void load(const QUrl& page, const QUrl& descriptionFolder) override;
    void showHtml(const QString& html) override;
    QUrl address() const override { return {}; }
    void readText(std::function<void(const QString&)> done) override;
    QString whyNoWebPages() const override { return m_whyNoWebPages; }

private:
    QTextBrowser* m_view;
    QString m_whyNoWebPages;
};
