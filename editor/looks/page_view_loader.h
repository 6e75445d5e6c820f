#pragma once

#include "page_view.h"

#include <memory>

class DebugLog;

// The view for the information window: the web view from its module where
// the module is installed and loads, the plain text view otherwise. The
// module is looked for beside the program only (never in the working folder
// or a folder the environment names), and stays loaded once loaded.
std::unique_ptr<PageView> makePageView(QWidget* parent, DebugLog& log);

// Where the module is looked for: <program folder>/../lib/korvo-editor/,
// in an installation (<prefix>/bin beside <prefix>/lib) and a build tree alike.
QString pageViewModulePath();
