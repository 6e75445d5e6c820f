#include "settings_commands.h"

#include "main_window_view.h"
#include "protocol/messages.h"

SettingsCommands::SettingsCommands(UsbLink& link, MainWindowView& view) : m_link(link), m_view(view)
{
}

void SettingsCommands::SendLiveMode(bool on)
{
    m_view.setLiveLabelText(on ? QStringLiteral("Live ON") : QStringLiteral("Live OFF"));
    sendHexMessage(m_link, liveMessage(on), LiveMessageLength);
}
