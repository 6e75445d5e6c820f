/*
 * Turns the main window's settings commands into messages for the pedal and shows on the controls
 * what the pedal reports. Commands send over the link in the shared context. In the other
 * direction the MIDI marks come from state.settingsBlock, and state.applyingSettings tells
 * SetBankMode that the pedal, not the user, chose the mode.
 */
#include "settings_commands.h"

#include "console/eeprom_tools.h"
#include "dialogs.h"
#include "editor_context.h"
#include "params/tform_fx_parameters.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"
#include "tform_main.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

using namespace std::chrono_literals;

SettingsCommands::SettingsCommands(EditorContext& context, TformMain& window)
    : m_context(context), m_window(window)
{
}

void SettingsCommands::SendLiveMode(bool on)
{
    m_window.setLiveLabelText(on ? QStringLiteral("Live ON") : QStringLiteral("Live OFF"));
    sendPedalMessage(m_context.link, m_context.guard, PedalMessages::live(on));
}

void SettingsCommands::btnStoreSettingsOnPedalClick()
{
    const PedalMessage message = PedalMessages::storeSettings(m_context.parameters.numParameters());
    m_context.log.write(QStringLiteral("Store settings message (HEX): ") + message.hex);
    sendPedalMessage(m_context.link, m_context.guard, message);
}

void SettingsCommands::btnAssignClick()
{
    TformFXParameters* panel = m_window.parameterPanel();
    if (!panel || !panel->assignBoxes[0])
        return; // no panel to take the assignments from
    // Built and logged before the question, so the log holds the message even when the user
    // declines.
    const PedalMessage message = panel->assignmentMessage();
    m_context.log.write(message.hex);
    if (!m_context.dialogs.confirm(AssignQuestion))
        return;
    sendHexMessage(m_context.link, message.hex, message.length);
    // The button stays off for the 100 ms pause, which goes on handling events other than user
    // input.
    m_window.btnAssign->setEnabled(false);
    m_context.guard.pause(100ms);
    m_window.btnAssign->setEnabled(true);
}

void SettingsCommands::SetBankMode()
{
    showMode(true);
    m_context.settingsFiles.writeMode(true);
    if (m_context.state.applyingSettings)
        return; // the pedal reported its mode: the lists and the panel stay
    if (TformFXParameters* panel = m_window.parameterPanel())
        panel->close();
    m_window.lstCategory->setCurrentRow(-1);
    m_window.lstCategory->clearSelection();
    m_window.lstEffects->clear();
    // With no name here, TformMain::setControlEnabled refuses to enable the upload button.
    m_context.library.selectedEffectName.clear();
}

void SettingsCommands::SetPresetMode()
{
    showMode(false);
    m_context.settingsFiles.writeMode(false);
}

// Sets both menu marks, so exactly one is on. Entering bank mode checks Bank I; if another bank
// was checked, the toggled handler in TformMain then sets state.bank to 0.
void SettingsCommands::showMode(bool bankMode)
{
    m_context.state.bankMode = bankMode;
    m_window.menuModePreset->setChecked(!bankMode);
    m_window.menuModeBank->setChecked(bankMode);
    m_window.lblBankNum->setEnabled(bankMode);
    if (bankMode)
        m_window.rdbtnBank1->setChecked(true);
}

void SettingsCommands::BuildMidiChannelMenu()
{
    // Item 0 is OMNI and items 1 to 16 stand at their own channel number; ShowMidiChannel indexes
    // the list by channel and relies on this.
    for (int channel = 0; channel <= 16; ++channel) {
        QAction* item = m_window.menuMIDIchannel->addAction(
            channel == 0 ? QStringLiteral("OMNI") : QString::number(channel));
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, item,
                         [this, item] { menuMIDIchannelsClickItem(item); });
        midiChannelItems.append(item);
    }
}

// Qt flips a checkable action before it emits triggered, so flipping it again restores the old
// mark.
void SettingsCommands::menuMIDIchannelsClickItem(QAction* item)
{
    // Only a settings read moves the check marks, not a click.
    item->setChecked(!item->isChecked());
    m_context.log.write(QStringLiteral("Midi channel: ") + item->text());
    const int channel = item->text() == QLatin1String("OMNI") ? 0 : item->text().toInt();
    sendPedalMessage(m_context.link, m_context.guard, PedalMessages::midiChannel(channel));
}

void SettingsCommands::ShowMidiChannel()
{
    // Cleared first, so a block too short to hold the channel leaves no mark.
    for (QAction* item : midiChannelItems)
        item->setChecked(false);
    const QByteArray& block = m_context.state.settingsBlock;
    const int offset = SettingsBlockLayout(m_context.parameters.numParameters()).midiChannel();
    if (offset >= block.size())
        return;
    // Read as unsigned, since a plain char may turn 255 into -1. Both 0 and 255 mark OMNI, 7 marks
    // item 7, and 17 to 254 mark nothing but are still logged.
    const int channel = std::uint8_t(block[offset]);
    if (channel == 0 || channel == 255)
        midiChannelItems[0]->setChecked(true);
    else if (channel <= 16)
        midiChannelItems[channel]->setChecked(true);
    m_context.log.write(QStringLiteral("MIDI channel: %1").arg(channel));
}

void SettingsCommands::menuEraseSettingsClick()
{
    if (!m_context.dialogs.confirm(EraseQuestion))
        return;
    EraseEEPROM(m_context, QStringLiteral("50"));
    ReadEEPROM(m_context, QStringLiteral("50"));
    EraseEEPROM(m_context, QStringLiteral("51"));
    ReadEEPROM(m_context, QStringLiteral("51"));
}
