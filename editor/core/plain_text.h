#pragma once

#include <QString>

// A text from outside (a file's name or content, a descriptor line, what a
// device or a server said) made safe for a tooltip, which Qt shows as rich
// text whenever it looks like markup: such a text comes back escaped inside a
// paragraph that keeps its blanks, so it reads exactly as it was written.
// Labels that show such texts take Qt::PlainText instead; list and tree items
// never read markup.
QString plainToolTip(const QString& text);
