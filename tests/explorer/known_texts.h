#pragma once

#include <QString>

// Whether `text` is one the editor's own sources show in a message box or
// confirmation (the list is in known_texts.cpp; a text the editor gains
// belongs there too).
bool isKnownText(const QString& text);
