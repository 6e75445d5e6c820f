#include "plain_text.h"

QString plainToolTip(const QString& text)
{
    // Without a '<' nothing can start a tag, and Qt shows the text as it is.
    if (!text.contains(QLatin1Char('<')))
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
