#pragma once

#include "looks/page_rules.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the effect information window needs of the view inside it: load a
// description page, show a page of its own, and say how a load ended. Two
// views do it: the web view (a module loaded when the window first opens)
// and a plain rich-text view for builds and machines without the web engine.
class PageView
{
public:
    virtual ~PageView() = default;

    virtual QWidget* widget() = 0;
    // Whether load() can fetch a page from the server at all.
    virtual bool loadsWebPages() const = 0;
    // Where loadsWebPages() is false: why, when the reason is known.
    virtual QString whyNoWebPages() const { return {}; }
    // Loads `page`; `loaded` tells how it ended (at once, as not loaded,
    // for a page outside `descriptionFolder`). Navigation stays below
    // `descriptionFolder`: links that leave it go to `openOutside`.
    virtual void load(const QUrl& page, const QUrl& descriptionFolder) = 0;
    // Shows a page the editor has (a built-in description or a message).
    virtual void showHtml(const QString& html) = 0;
    // The address of the server page shown or being loaded; empty for the editor's own pages.
    virtual QUrl address() const = 0;
    // The text of the page shown, as a reader sees it, handed to `done`.
    virtual void readText(std::function<void(const QString&)> done) = 0;

    std::function<void(const QUrl& page, bool ok)> loaded;
    std::function<void(const QUrl&)> openOutside;
    // An address the view would not go to or load, for the trace.
    std::function<void(const QUrl&)> refused;
};

// The web view module's entry point: a view made inside `parent`, for pages
// of `descriptionFolder` (the only server the web engine is to reach).
using CreatePageViewFunction = PageView* (*)(QWidget* parent, const QUrl& descriptionFolder);
inline constexpr const char* CreatePageViewSymbol = "korvoCreateWebPageView";
