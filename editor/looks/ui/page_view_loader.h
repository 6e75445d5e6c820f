#pragma once

#include "page_view.h"

#include <QStringList>

#include <memory>

class DebugLog;

// The view for the information window: the web view from its module where
// the module is installed and loads, the plain text view otherwise. The
// module is looked for beside the program only (never in the working folder
// or a folder the environment names), and stays loaded once loaded.
std::unique_ptr<PageView> makePageView(QWidget* parent, const QUrl& descriptionFolder,
                                       DebugLog& log);

// Why the web engine cannot start here, or nothing when it can. It will not
// run as root inside its sandbox, and rather than refuse it ends the whole
// process: so this is looked at before its module is loaded. The sandbox is
// off with --no-sandbox among its flags or the program's arguments, or with
// QTWEBENGINE_DISABLE_SANDBOX set.
QString webViewRefusal(bool runsAsRoot, const QString& chromiumFlags, bool sandboxDisabled,
                       const QStringList& arguments);
inline const QString WebViewAsRootText = QStringLiteral(
    "This editor cannot show web pages while it runs as root: the web engine does not start "
    "there without its sandbox");

// Where the module is looked for: <program folder>/../lib/korvo-editor/,
// in an installation (<prefix>/bin beside <prefix>/lib) and a build tree alike.
QString pageViewModulePath();
