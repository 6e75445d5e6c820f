#pragma once

#include <QString>
#include <QUrl>

// Every message box, confirmation and file dialog of the editor goes through
// this interface, so that tests can answer them and read what was shown.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A plain message with an OK button; returns when the user closed it.
    virtual void showMessage(const QString& text) = 0;
    // Closes the messages showing `text` that are still open: what they said
    // is no longer so (a lost link that was made again).
    virtual void withdrawMessage(const QString& /*text*/) {}
    // A Yes/No confirmation; only No cancels, so anything but No is true.
    virtual bool confirm(const QString& text) = 0;
    // A question whose Yes can lose data: No is the default button, so that
    // Enter or Escape never destroys anything.
    virtual bool confirmRisky(const QString& text) { return confirm(text); }
    // File choosers; an empty result means the user cancelled.
    virtual QString openFileName(const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    // Opens a web address in the user's default browser.
    virtual void openUrl(const QUrl& url) = 0;
};
