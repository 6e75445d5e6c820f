#include "settings_commands.h"

#include "editor_context.h"
#include "main_window_view.h"
#include "protocol/messages.h"

SettingsCommands::SettingsCommands(EditorContext& context, MainWindowView& view)
    : m_context(context), m_view(view)
{
}

void SettingsCommands::SendLiveMode(bool on)
{
    m_view.setLiveLabelText(on ? QStringLiteral("Live ON") : QStringLiteral("Live OFF"));
    sendPedalMessage(m_context.link, m_context.guard, PedalMessages::live(on));
}
