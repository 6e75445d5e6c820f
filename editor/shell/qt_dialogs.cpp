#include "qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

QWidget* QtDialogs::parentWindow()
{
    return QApplication::activeWindow();
}

void QtDialogs::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parentWindow());
    // Messages carry file names, the pedal's answers and the server's: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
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

QString QtDialogs::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), title, folder, filter);
}

QString QtDialogs::saveFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), title, folder, filter);
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
