/*
 * Answers the units' questions from preset fields and turns what they say into "korvo: " lines on
 * the error stream, each kept in `messages` as well.
 */
#include "cli_dialogs.h"

#include <QTextStream>
#include <QUrl>

namespace {
// The units' texts end lines as the pedal's home system does.
QString oneLineEnding(QString text)
{
    // Turns "a\r\nb" into "a\nb"; a lone "\r" stays.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
} // namespace

CliDialogs::CliDialogs(QTextStream& err) : m_err(err) {}

void CliDialogs::say(const QString& text)
{
    const QString plain = oneLineEnding(text);
    messages << plain;
    m_err << "korvo: " << plain << '\n';
    m_err.flush();
}

void CliDialogs::showMessage(const QString& text)
{
    say(text);
}

bool CliDialogs::confirm(const QString& text)
{
    // An unset `answer`, or one that returns nothing, falls back to `yes`. An explicit false from
    // it wins even when `yes` is true.
    const bool yesToIt = (answer ? answer(text) : std::nullopt).value_or(yes);
    say(oneLineEnding(text) + (yesToIt ? QStringLiteral(" [yes]") : QStringLiteral(" [no]")));
    if (!yesToIt)
        declined << oneLineEnding(text);
    return yesToIt;
}

QString CliDialogs::openFileName(const QString&, const QString&, const QString&)
{
    return chosenFile;
}

QString CliDialogs::saveFileName(const QString&, const QString&, const QString&)
{
    return chosenFile;
}

void CliDialogs::openUrl(const QUrl& url)
{
    say(QStringLiteral("See %1").arg(url.toString()));
}
