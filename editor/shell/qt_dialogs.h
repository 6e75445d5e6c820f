#pragma once

#include "core/dialogs.h"

class QWidget;

// The dialogs a user sees: real Qt message boxes and file choosers.
class QtDialogs : public Dialogs
{
public:
    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmRisky(const QString& text) override;
    QString openFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    void openUrl(const QUrl& url) override;

private:
    static QWidget* parentWindow();
};
