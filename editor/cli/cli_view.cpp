/*
 * Keeps the control states and status text the units set, so that they can be read back, and
 * prints the status to the error stream.
 */
#include "cli_view.h"

#include <QTextStream>

CliView::CliView(QTextStream& err) : m_err(err) {}

void CliView::setControlEnabled(MainControl control, bool enabled)
{
    m_enabled[control] = enabled;
}

bool CliView::isControlEnabled(MainControl control) const
{
    // A control nobody has set counts as enabled, while one never checked reads as unchecked.
    return m_enabled.value(control, true);
}

void CliView::setControlChecked(MainControl control, bool checked)
{
    m_checked[control] = checked;
}

bool CliView::isControlChecked(MainControl control) const
{
    return m_checked.value(control, false);
}

int CliView::addMenuItem(MainMenu, const QString&, bool, std::function<void()> triggered)
{
    m_menuItems.append(std::move(triggered));
    // The id is the item's index in one list shared by all menus: the first item gets 0.
    return int(m_menuItems.size()) - 1;
}

void CliView::setStatusText(const QString& text)
{
    m_statusText = text;
    if (!text.isEmpty())
        m_err << "korvo: " << text << '\n';
    m_err.flush();
}

void CliView::showStatusMessage(const QString& text)
{
    m_err << "korvo: " << text << '\n';
    m_err.flush();
}
