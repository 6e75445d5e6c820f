#pragma once

#include "core/dialogs.h"

#include <QQueue>
#include <QStringList>

#include <algorithm>
#include <functional>

// Dialogs for tests: records every text shown and answers from a script.
class ScriptedDialogs : public Dialogs
{
public:
    void showMessage(const QString& text) override
    {
        shown.append(text);
        ++messagesOpen;
        mostMessagesOpen = std::max(mostMessagesOpen, messagesOpen);
        if (whileShowing)
            whileShowing(text);
        --messagesOpen;
    }
    void withdrawMessage(const QString& text) override { withdrawn.append(text); }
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
    // Messages closed by the editor because they no longer held.
    QStringList withdrawn;
    // Runs while a message is open, as the editor's events go on meanwhile;
    // how many were open at once, the one on screen and those under it.
    std::function<void(const QString&)> whileShowing;
    int messagesOpen = 0;
    int mostMessagesOpen = 0;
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
