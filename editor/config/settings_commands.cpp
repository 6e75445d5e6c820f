/*
 * Sends the pedal's small commands and keeps the window's marks in step with the state shared
 * through EditorContext. Clicks send messages over UsbLink, while the show methods update state
 * and marks and send nothing. Both mode setters go through showMode() and then save the mode. The
 * methods that return an Outcome report NoPedal when the link is no longer open after sending.
 */
#include "settings_commands.h"

#include "console/eeprom_tools.h"
#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "library/effect_lists.h"
#include "params/parameter_tables.h"
#include "params/parameter_panel_view.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"
#include "usb/usb_link.h"

using namespace std::chrono_literals;

SettingsCommands::SettingsCommands(EditorContext& context, UsbLink& link, ParameterTables& tables,
                                   MainWindowView& view, ParameterPanelView& panel,
                                   EffectLists& browser)
    : m_context(context), m_link(link), m_tables(tables), m_view(view), m_panel(panel),
      m_browser(browser)
{
}

void SettingsCommands::SendLiveMode(bool on)
{
    m_context.state.liveOn = on;
    m_view.setLiveLabelText(on ? QStringLiteral("Live ON") : QStringLiteral("Live OFF"));
    sendPedalMessage(m_link, m_context.guard, PedalMessages::live(on));
}

Outcome SettingsCommands::storeSettings()
{
    const PedalMessage message = PedalMessages::storeSettings(m_tables.numParameters());
    m_context.log.write(QStringLiteral("Store settings message (HEX): ") + message.hex);
    // The link is checked again after the send: if it closed meanwhile, the status bar must not
    // say stored.
    if (!sendPedalMessage(m_link, m_context.guard, message) || !m_link.isOpen())
        return Outcome::NoPedal;
    m_view.showStatusMessage(StoredText);
    return Outcome::Done;
}

void SettingsCommands::btnAssignClick()
{
    if (m_tables.numParameters() == 0)
        return; // no effect of the pedal's known to assign
    m_context.log.write(m_tables.assignmentMessage().hex);
    if (!m_context.dialogs.confirm(AssignQuestion))
        return;
    sendAssignments();
}

Outcome SettingsCommands::sendAssignments()
{
    const PedalMessage message = m_tables.assignmentMessage();
    const bool sent = sendHexMessage(m_link, message.hex, message.length);
    m_tables.rememberAssignmentsOnPedal();
    // Enabled again before the result is looked at, so a failed send does not leave the button
    // disabled.
    m_view.setControlEnabled(MainControl::Assign, false);
    m_context.guard.pause(100ms);
    m_view.setControlEnabled(MainControl::Assign, true);
    if (!sent || !m_link.isOpen())
        return Outcome::NoPedal;
    m_view.showStatusMessage(AssignedText);
    return Outcome::Done;
}

void SettingsCommands::SetBankMode()
{
    // Shown and saved before the early return, so a mode reported by the pedal reaches Mode.txt
    // too.
    showMode(true);
    rememberMode(true);
    if (m_context.state.applyingSettings)
        return; // the pedal reported its mode: the lists and the panel stay
    m_panel.closePanel();
    m_browser.clearSelection();
}

void SettingsCommands::showBank(int bank)
{
    m_context.state.bank = bank;
    m_view.checkBank(bank);
}

void SettingsCommands::rememberMode(bool bankMode)
{
    QString error;
    if (!m_context.settingsFiles.writeMode(bankMode, &error))
        m_context.log.write(error);
}

void SettingsCommands::SetPresetMode()
{
    showMode(false);
    rememberMode(false);
}

void SettingsCommands::showMode(bool bankMode)
{
    // Compared before the state is overwritten, or no change would ever be seen.
    const bool changed = m_context.state.bankMode != bankMode;
    m_context.state.bankMode = bankMode;
    m_view.setControlChecked(MainControl::PresetMode, !bankMode);
    m_view.setControlChecked(MainControl::BankMode, bankMode);
    m_view.setControlEnabled(MainControl::BankLabel, bankMode);
    // Bank mode falls back to bank 0 even when the mode is unchanged, so a reported bank must be
    // passed to showBank() after this call.
    if (bankMode)
        showBank(0);
    // Every read-back reports the mode: the list's images are measured again
    // only when it changed.
    if (changed) {
        m_browser.markEffectsTooLargeForABank();
        m_panel.showPresetOrBankLabel();
    }
}

void SettingsCommands::BuildMidiChannelMenu()
{
    // Items are added in channel order, so an item's index is its channel number; the click
    // handler and ShowMidiChannel() rely on that.
    for (int channel = 0; channel <= MidiChannels; ++channel)
        m_view.addMenuItem(MainMenu::MidiChannel,
                           channel == 0 ? QStringLiteral("OMNI") : QString::number(channel), true,
                           [this, channel] { menuMIDIchannelsClickItem(channel); });
}

// Sets the clicked item's mark from the stored channel: with 3 read from the pedal and 5 clicked,
// item 5 is unmarked and item 3 is not touched.
void SettingsCommands::menuMIDIchannelsClickItem(int channel)
{
    // Only a settings read moves the check marks, not a click.
    m_view.setMenuItemChecked(MainMenu::MidiChannel, channel,
                              channel == m_context.state.midiChannel);
    m_context.log.write(QStringLiteral("Midi channel: ") +
                        (channel == 0 ? QStringLiteral("OMNI") : QString::number(channel)));
    sendPedalMessage(m_link, m_context.guard, PedalMessages::midiChannel(channel));
}

void SettingsCommands::ShowMidiChannel()
{
    for (int item = 0; item <= MidiChannels; ++item)
        m_view.setMenuItemChecked(MainMenu::MidiChannel, item, false);
    int& shown = m_context.state.midiChannel;
    // -1 stands for no known channel and matches no item; it stays when the block is too short to
    // hold the channel byte.
    shown = -1;
    const QByteArray& block = m_context.state.settingsBlock;
    const int offset = SettingsBlockLayout(m_tables.numParameters()).midiChannel();
    if (offset >= block.size())
        return;
    // The cast keeps bytes from 128 up positive where char is signed, so 0xFF compares equal to
    // 255. 0 and 255 both select OMNI, 1 to 16 select themselves, and 17 to 254 leave every item
    // unmarked.
    const int channel = std::uint8_t(block[offset]);
    if (channel == 0 || channel == 255)
        shown = 0;
    else if (channel <= MidiChannels)
        shown = channel;
    if (shown >= 0)
        m_view.setMenuItemChecked(MainMenu::MidiChannel, shown, true);
    m_context.log.write(QStringLiteral("MIDI channel: %1").arg(channel));
}

Outcome SettingsCommands::eraseSettings()
{
    if (m_context.state.pedalInBootloader) {
        m_context.dialogs.showMessage(InBootloaderText);
        return Outcome::Refused;
    }
    if (!m_context.dialogs.confirmRisky(EraseQuestion))
        return Outcome::Cancelled;
    // Without a handler the erase goes straight on; a handler that returns false stops it before
    // anything is sent.
    if (beforeErasing && !beforeErasing())
        return Outcome::Cancelled;
    for (const QString& eeprom : {QStringLiteral("50"), QStringLiteral("51")}) {
        // A pedal pulled meanwhile ends the sequence; its loss is reported once.
        for (auto step : {EraseEEPROM, ReadEEPROM}) {
            if (m_link.checkDeviceLost())
                return Outcome::NoPedal;
            step(m_context, m_link, eeprom);
        }
    }
    // The loop looks for a lost pedal only before a step, so a loss during the last read is caught
    // here.
    if (!m_link.isOpen())
        return Outcome::NoPedal;
    m_view.showStatusMessage(ErasedText);
    return Outcome::Done;
}
