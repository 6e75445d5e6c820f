#include "qt_dialogs.h"

#include "placement/screen_placement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

QWidget* QtDialogs::parentWindow() const
{
    // Without a parent a dialog opens wherever the platform puts it (the
    // screen's corner): over the main window instead.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_mainWindow;
}

void QtDialogs::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parentWindow());
    // Messages carry file names, the pedal's answers and the server's: never markup.
    box.setTextFormat(Qt::PlainText);
    m_openMessages.append(&box);
    box.exec();
    m_openMessages.removeOne(&box);
}

void QtDialogs::withdrawMessage(const QString& text)
{
    // A box further out returns once the boxes opened inside it have.
    for (QMessageBox* box : std::as_const(m_openMessages)) {
        if (box->text() == text)
            box->done(QMessageBox::Ok);
    }
}

namespace {
bool ask(const QString& text, QWidget* parent, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() != QMessageBox::No;
}
} // namespace

bool QtDialogs::confirm(const QString& text)
{
    return ask(text, parentWindow(), QMessageBox::Yes);
}

bool QtDialogs::confirmRisky(const QString& text)
{
    return ask(text, parentWindow(), QMessageBox::No);
}

QString QtDialogs::chooseFile(QFileDialog::AcceptMode mode, const QString& title,
                              const QString& folder, const QString& filter)
{
    QWidget* parent = parentWindow();
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    // Over its window and wholly on that window's screen.
    if (parent)
        ScreenPlacement::openOver(dialog, parent->window()->frameGeometry());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString QtDialogs::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    return chooseFile(QFileDialog::AcceptOpen, title, folder, filter);
}

QString QtDialogs::saveFileName(const QString& title, const QString& folder, const QString& filter)
{
    return chooseFile(QFileDialog::AcceptSave, title, folder, filter);
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
