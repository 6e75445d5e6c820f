/*
 * Chooses between the web view module and the plain text view. makePageView first asks
 * webViewRefusal whether the engine may start under this user and these flags, and only then
 * touches the module. Each way to the text view leaves a line in the log, and a refusal is also
 * handed to the view as its reason.
 */
#include "page_view_loader.h"

#include "text_page_view.h"

#include "core/debug_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QString pageViewModulePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/korvo-editor/korvo-web-view"));
}

QString webViewRefusal(bool runsAsRoot, const QString& chromiumFlags, bool sandboxDisabled,
                       const QStringList& arguments)
{
    static const QString NoSandbox = QStringLiteral("--no-sandbox");
    // Flags are compared as whole words: "--disable-gpu --no-sandbox" splits into two, and the
    // second one matches. Any one of the three sources is enough.
    const bool unsandboxed =
        sandboxDisabled || arguments.contains(NoSandbox) ||
        chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(NoSandbox);
    return runsAsRoot && !unsandboxed ? WebViewAsRootText : QString();
}

std::unique_ptr<PageView> makePageView(QWidget* parent, const QUrl& descriptionFolder,
                                       DebugLog& log)
{
#ifdef Q_OS_UNIX
    // The effective user counts, so a program started by another user but running with root's
    // rights is root here.
    const bool root = geteuid() == 0;
#else
    // Without this notion of root, webViewRefusal returns an empty text and the module is tried.
    const bool root = false;
#endif
    const QString refusal = webViewRefusal(root, qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                                           qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"),
                                           QCoreApplication::arguments());
    if (!refusal.isEmpty()) {
        log.write(QStringLiteral("web view not started: ") + refusal);
        return std::make_unique<TextPageView>(parent, refusal);
    }
    QLibrary module(pageViewModulePath());
    // resolve loads the module if needed and gives null on failure. The cast is unchecked by the
    // compiler, so the module's function must match CreatePageViewFunction exactly.
    if (auto create =
            reinterpret_cast<CreatePageViewFunction>(module.resolve(CreatePageViewSymbol)))
        return std::unique_ptr<PageView>(create(parent, descriptionFolder));
    log.write(QStringLiteral("web view not available (%1): the built-in descriptions are shown")
                  .arg(module.errorString()));
    return std::make_unique<TextPageView>(parent);
}
