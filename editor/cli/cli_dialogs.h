#pragma once

#include "core/dialogs.h"

#include <QStringList>

#include <functional>
#include <optional>

class QTextStream;

// The command line's answers to the questions the editor's units ask: never
// from a terminal, always from the command's options. Every message and
// question goes to standard error as it comes, and is kept for the JSON.
class CliDialogs : public Dialogs
{
public:
    explicit CliDialogs(QTextStream& err);

    // --yes: the answer to every question a command does not answer itself.
    bool yes = false;
    // A command's own answer to a question, or nothing for the default.
    std::function<std::optional<bool>(const QString& question)> answer;
    // What the file choosers return.
    QString chosenFile;

    // Every message shown and question asked, in order.
    QStringList messages;
    // The questions answered No.
    QStringList declined;

    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    QString openFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    void openUrl(const QUrl& url) override;

    // A message of the command's own, said and kept as the units' are.
    void say(const QString& text);

private:
    QTextStream& m_err;
};
