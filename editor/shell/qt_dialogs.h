#pragma once

#include "core/dialogs.h"

#include <QFileDialog>
#include <QList>
#include <QPointer>

class QMessageBox;

// The dialogs a user sees: real Qt message boxes and file choosers.
class QtDialogs : public Dialogs
{
public:
    void showMessage(const QString& text) override;
    void withdrawMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmRisky(const QString& text) override;
    QString openFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    void openUrl(const QUrl& url) override;

    // The window the dialogs open over when none of the editor's is active.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

private:
    QWidget* parentWindow() const;
    QString chooseFile(QFileDialog::AcceptMode mode, const QString& title, const QString& folder,
                       const QString& filter);

    QPointer<QWidget> m_mainWindow;
    // The message boxes open now, innermost last.
    QList<QMessageBox*> m_openMessages;
};
