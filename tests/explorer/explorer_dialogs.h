#pragma once

#include "core/dialogs.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

// The user in front of the message boxes and file choosers: answers Yes or No,
// picks a file in the explorer's folder or cancels, each drawn from the
// current step's own random stream, and records every text shown.
class ExplorerDialogs : public Dialogs
{
public:
    explicit ExplorerDialogs(QString folder) : m_folder(std::move(folder)) {}

    // The answers of the step about to run.
    void startStep(std::uint32_t seed) { m_random.seed(seed); }

    void showMessage(const QString& text) override { shown.append(text); }
    bool confirm(const QString& text) override
    {
        shown.append(text);
        return m_random.bounded(100) < 65;
    }
    QString openFileName(const QString&, const QString&, const QString&) override
    {
        if (m_random.bounded(100) < 20)
            return {};
        const QStringList files = QDir(m_folder).entryList(QDir::Files, QDir::Name);
        // Now and then a name that is not there.
        if (files.isEmpty() || m_random.bounded(100) < 10)
            return QDir(m_folder).filePath(QStringLiteral("missing.txt"));
        return QDir(m_folder).filePath(files.at(int(m_random.bounded(qsizetype(files.size())))));
    }
    QString saveFileName(const QString&, const QString&, const QString&) override
    {
        if (m_random.bounded(100) < 20)
            return {};
        static const QStringList names{"one.txt", "two.txt", "three"};
        return QDir(m_folder).filePath(names.at(int(m_random.bounded(3))));
    }
    void openUrl(const QUrl&) override {}

    // Every text shown, in order; the checks take them as they come.
    QStringList shown;

private:
    QString m_folder;
    QRandomGenerator m_random;
};
