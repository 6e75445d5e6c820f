#pragma once

#include "page_view.h"

class QTextBrowser;

// The plain rich-text view: the editor's own pages only, for builds without
// the web engine and machines where its module does not load. It fetches
// nothing: a load() ends at once as not loaded.
class TextPageView : public PageView
{
public:
    explicit TextPageView(QWidget* parent);

    QWidget* widget() override;
    bool loadsWebPages() const override { return false; }
    void load(const QUrl& page, const QUrl& descriptionFolder) override;
    void showHtml(const QString& html) override;
    QUrl address() const override { return {}; }
    void readText(std::function<void(const QString&)> done) override;

private:
    QTextBrowser* m_view;
};
