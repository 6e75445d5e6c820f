#pragma once

#include "core/dialogs.h"

#include <QQueue>
#include <QStringList>

#include <functional>

// Dialogs for tests: records every text shown and answers from a script.
class ScriptedDialogs : public Dialogs
{
public:
    void showMessage(const QString& text) override { shown.append(text); }
    bool confirm(const QString& text) override
    {
        shown.append(text);
        if (whileAsking)
            whileAsking(text);
        return answers.isEmpty() ? true : answers.dequeue();
    }
    bool confirmRisky(const QString& text) override
    {
        risky.append(text);
        return confirm(text);
    }
    QString openFileName(const QString&, const QString&, const QString&) override
    {
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString saveFileName(const QString&, const QString&, const QString&) override
    {
        return files.isEmpty() ? QString() : files.dequeue();
    }

    void openUrl(const QUrl& url) override { opened.append(url); }

    QStringList shown;
    // The questions asked with No as their default button.
    QStringList risky;
    QList<QUrl> opened;
    // Answers to confirmations, in order; Yes once they run out.
    QQueue<bool> answers;
    // Runs while a question is open, as a user takes time to answer and the
    // editor's timers run meanwhile.
    std::function<void(const QString&)> whileAsking;
    // Files the file choosers pick, in order; cancel once they run out.
    QQueue<QString> files;
};
