/*
 * Picks the view for the information window, preferring the web module and falling back to the
 * text view.
 */
#include "page_view_loader.h"

#include "text_page_view.h"

#include "core/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QString pageViewModulePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/korvo-editor/korvo-web-view"));
}

std::unique_ptr<PageView> makePageView(QWidget* parent, DebugLog& log)
{
    // Destroying a QLibrary does not unload its module, so the code behind the returned view
    // outlives this local object.
    QLibrary module(pageViewModulePath());
    if (auto create =
            reinterpret_cast<CreatePageViewFunction>(module.resolve(CreatePageViewSymbol)))
        return std::unique_ptr<PageView>(create(parent));
    // Reached both when the module does not load and when it loads without the expected symbol;
    // errorString tells which.
    log.write(QStringLiteral("web view not available (%1): the built-in descriptions are shown")
                  .arg(module.errorString()));
    return std::make_unique<TextPageView>(parent);
}
