/*
 * Asks the pedal which effect it runs and reads that effect's settings into the shared parameter
 * tables. An answer or an unasked notice gives an effect number, which is looked up in the
 * catalogue; the tables, the library's names and the panel then follow it. A notice carries no
 * version, so the version is marked stale and asked for before the next settings read. Queries
 * stop the receive timer first, and exchanges run inside an ExchangeGuard scope. The last settings
 * block lives in the context's state, where the decoding methods pick it up.
 */
#include "pedal_readback.h"

#include "settings_commands.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "library/descriptor.h"
#include "library/effect_lists.h"
#include "library/effect_library.h"
#include "params/parameter_tables.h"
#include "params/parameter_panel_view.h"
#include "protocol/effect_reply.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "protocol/receive_path.h"
#include "protocol/settings_block.h"
#include "usb/usb_link.h"

using namespace std::chrono_literals;

PedalReadback::PedalReadback(EditorContext& context, UsbLink& link, EffectLibrary& library,
                             ParameterTables& tables, MainWindowView& view, PedalTimers& timers, ReceivePath& receive,
                             EffectLists& browser, ParameterPanelView& panel,
                             SettingsCommands& settings)
    : m_context(context), m_link(link), m_library(library), m_tables(tables), m_view(view), m_timers(timers),
      m_receive(receive), m_browser(browser), m_panel(panel), m_settings(settings)
{
}

// Sends the effect query and returns the raw reply, empty when none came. The receive timer is
// left stopped, so starting it again is up to the callers.
QString PedalReadback::queryEffect()
{
    // Timer and unasked messages are dealt with before the query goes out, because what arrives
    // next is taken as the answer.
    m_timers.setReceiveTimerRunning(false);
    m_receive.setAsideUnsolicited();
    const PedalMessage query = PedalMessages::effectQuery();
    m_link.UsbPurgeTransmit();
    sendHexMessage(m_link, query.hex, query.length);
    // The button is off during the pause, so the user cannot start a second query on top of this
    // one.
    m_view.setControlEnabled(MainControl::GetFxStored, false);
    m_context.guard.pause(query.pauseAfter);
    m_view.setControlEnabled(MainControl::GetFxStored, true);
    return m_receive.ReceiveReply();
}

// Runs from query to open panel: ask, check the reply, look up the effect, open its panel, then
// start the settings request. NoAnswer and Refused are told apart for the caller.
Outcome PedalReadback::getEffectFromPedal()
{
    ExchangeGuard::Scope exchange(m_context.guard);
    m_receive.tellNextRefusal(); // a new link, or the user asking anew
    const QString reply = queryEffect();
    if (reply.isEmpty()) {
        // No answer (the wait has said so): what the pedal runs is not known
        // now, so nothing of it is sent until the user asks again.
        forgetPedalEffect();
        return Outcome::NoAnswer;
    }
    // While probing, an unreadable reply must end here, since CheckEffectReply would show the user
    // a message about it.
    if (m_context.state.probingQuietly && !parseEffectReply(reply))
        return Outcome::NoAnswer; // some other device's bytes: not a pedal
    // False also covers a pedal without an effect and firmware that is too old, not just a reply
    // that makes no sense.
    if (!CheckEffectReply(reply)) {
        forgetPedalEffect();
        m_view.setControlEnabled(MainControl::RequestSettings, false);
        m_view.setControlEnabled(MainControl::GetFxStored, false);
        return Outcome::Refused;
    }
    // Still Done, because the pedal did answer; the lookup or the panel has failed on the editor's
    // side.
    if (!LookUpPedalEffect() || !openPanelForPedalEffect())
        return Outcome::Done;
    m_view.setControlEnabled(MainControl::RequestSettings, true);
    // Settings are requested only once the effect has been found in the browser.
    if (m_browser.LocatePedalEffect()) {
        m_timers.setReceiveTimerRunning(true);
        m_timers.doAutomaticRequest();
    }
    return Outcome::Done;
}

void PedalReadback::btnOpenEffectClick()
{
    getEffectFromPedal();
    // A refused reply switches this button off, so it is switched on again here to let the user
    // retry.
    m_view.setControlEnabled(MainControl::GetFxStored, true);
}

// Returns true when the reply is readable, the firmware is accepted and an effect is present. The
// number and versions are stored as soon as the reply is readable, so they are set even when the
// result is false.
bool PedalReadback::CheckEffectReply(const QString& reply)
{
    const std::optional<EffectReply> parsed = parseEffectReply(reply);
    if (!parsed) {
        m_context.log.write(QStringLiteral("effect reply not understood: ") + reply);
        m_context.dialogs.showMessage(QStringLiteral(
            "The pedal's answer about its effect could not be read. Try \"Get FX Stored on "
            "Pedal\" again."));
        return false;
    }
    const bool empty = parsed->empty;
    if (empty)
        m_context.dialogs.showMessage(NoEffectText);
    pedalEffectNumber = parsed->effectNumber;
    pedalEffectVersion = parsed->effectVersion;
    // The reply carries the version along with the number, so no further query is needed.
    pedalEffectVersionStale = false;
    pedalFirmwareVersion = parsed->firmwareVersion;
    m_context.state.pedalFirmwareRefused = false;
    DebugLog& log = m_context.log;
    log.write(QStringLiteral("effect number DEC: %1").arg(pedalEffectNumber));
    log.write(QStringLiteral("effect number HEX: ") +
              hexNumber(std::uint32_t(pedalEffectNumber), 8));
    log.write(QStringLiteral("effect version: %1").arg(pedalEffectVersion));
    log.write(QStringLiteral("firmware version: %1").arg(pedalFirmwareVersion));
    m_view.setFirmwareVersionText(QStringLiteral("Firmware Version: %1").arg(pedalFirmwareVersion));

    // Needs its own test before the minimum is checked: with a required version of 40, 255 would
    // pass as high enough.
    if (pedalFirmwareVersion == 255) {
        refuseFirmware();
        return false;
    }
    // Enabled before the minimum is tested; refuseFirmware disables the editor again when the
    // version is too low.
    m_view.EnableEditorObjects(true);
    // With good firmware but no effect the result is false while the editor stays enabled.
    if (std::uint32_t(pedalFirmwareVersion) >= m_context.state.requiredFirmwareVersion)
        return !empty;
    refuseFirmware();
    return false;
}

// The refusal stays in the shared state until CheckEffectReply understands another reply and
// clears it.
void PedalReadback::refuseFirmware()
{
    m_context.state.pedalFirmwareRefused = true;
    if (m_panel.isOpen())
        m_panel.closePanel();
    m_context.dialogs.showMessage(
        QStringLiteral("A firmware upgrade is required. Upgrade to Firmware %1")
            .arg(m_context.state.requiredFirmwareVersion));
    m_context.dialogs.showMessage(UpgradeHintText);
    m_view.EnableEditorObjects(false);
}

// Gives no name both when the list cannot be read and when the number is not in it; the second
// case is logged and told to the user.
std::optional<QString> PedalReadback::catalogueName(std::uint32_t number)
{
    if (!m_library.read_file_from_stream(QStringLiteral("effect_list")))
        return std::nullopt;
    // The number is used directly as the line index, so it must lie between 1 and the last line: a
    // list of 100 lines accepts 1 to 99.
    if (number == 0 || number >= std::uint32_t(m_library.resourceLines.size())) {
        m_context.log.write(QStringLiteral("effect number %1 not in the catalogue").arg(number));
        m_context.dialogs.showMessage(
            QStringLiteral("The pedal runs effect number %1, which this editor does not know. "
                           "Upload an effect, or update the editor.")
                .arg(number));
        return std::nullopt;
    }
    const QString line = m_library.resourceLines[qsizetype(number)];
    m_context.log.write(line);
    return EffectLibrary::effectListName(line);
}

// An effect the editor cannot name is forgotten altogether, so settings of the previous effect are
// not offered as the pedal's.
bool PedalReadback::LookUpPedalEffect()
{
    const auto name = catalogueName(std::uint32_t(pedalEffectNumber));
    if (!name) {
        forgetPedalEffect();
        return false;
    }
    adoptPedalEffect(*name, QStringLiteral("effetto ottenuto dalla lista: "));
    return true;
}

// Brings tables, library names, state and buttons into line with the pedal's effect. Both the
// answer to a query and an unasked notice end up here; `trace` tells them apart in the log.
void PedalReadback::adoptPedalEffect(const QString& name, const QString& trace)
{
    // The tables follow the pedal's effect whether or not a panel shows it.
    QString reason;
    if (const auto descriptor = effectDescriptorWithAddresses(m_library.resources(), name, &reason))
        m_tables.adoptEffect(name, *descriptor);
    else
        m_tables.forgetEffect(); // the panel's opening says why
    // Compared before the old name is overwritten two lines on; after that the names would always
    // match.
    if (name != m_library.pedalEffectName)
        m_receive.tellNextRefusal();
    m_library.pedalEffectName = name;
    m_context.log.write(trace + name);
    // The selection follows the pedal, and Save proposes this name for the file.
    m_library.selectedEffectName = name;
    m_context.state.effectMatchesPedal = true;
    m_view.setControlEnabled(MainControl::RequestSettings, true);
    m_view.setControlFocus(MainControl::RequestSettings);
}

// Clears the tables and the name and turns off the buttons that act on the pedal's settings.
// pedalEffectNumber and pedalEffectVersion are left as they were.
void PedalReadback::forgetPedalEffect()
{
    m_tables.forgetEffect();
    m_library.pedalEffectName.clear();
    m_context.state.effectMatchesPedal = false;
    for (MainControl c :
         {MainControl::RequestSettings, MainControl::Assign, MainControl::StoreSettings})
        m_view.setControlEnabled(c, false);
}

QString PedalReadback::panelCaption() const
{
    return m_library.pedalEffectName + QStringLiteral(" v%1").arg(pedalEffectVersion);
}

bool PedalReadback::openPanelForPedalEffect()
{
    if (!m_panel.open(m_view.windowFrame(), panelCaption()))
        return false;
    m_panel.EnableDisableControls(false); // until the pedal's settings are shown
    return true;
}

// Handles a notice that carries only an effect number. It ends like getEffectFromPedal, but the
// settings request is started through the timer.
void PedalReadback::receive_effect_number(std::uint16_t number)
{
    // Returns before anything is changed, so the effect known so far stays in place.
    if (number == 0) { // the pedal holds no effect: nothing to show
        m_context.log.write(QStringLiteral("effect from list: none"));
        m_context.dialogs.showMessage(NoEffectText);
        return;
    }
    const auto name = catalogueName(number);
    if (!name) {
        forgetPedalEffect();
        return;
    }
    // What a saved configuration names and a loaded one is checked against.
    if (std::int32_t(number) != pedalEffectNumber) {
        // The version on record belongs to the old effect. Marking it stale makes
        // refreshStaleEffect ask before the next settings read or backup; a notice with the known
        // number leaves the version as it is.
        pedalEffectNumber = number;
        pedalEffectVersionStale = true;
    }
    adoptPedalEffect(*name, QStringLiteral("effect from list: "));
    if (!openPanelForPedalEffect())
        return;
    m_view.setControlEnabled(MainControl::RequestSettings, true);
    if (m_browser.LocatePedalEffect())
        m_timers.startAutoRequest();
}

// Asks for the version through the full effect query, and checks on the way that the known effect
// is still the one running. If the reply cannot be read, the stale mark stays.
void PedalReadback::readEffectVersion()
{
    const auto parsed = parseEffectReply(queryEffect());
    if (!parsed)
        return; // asked again at the next read
    if (parsed->effectNumber != pedalEffectNumber || parsed->empty) {
        // Another effect runs than the one known (an upload whose notice is
        // still on its way): the tables follow it, so that its settings are
        // asked for by its own count. The notice opens its panel.
        pedalEffectNumber = parsed->effectNumber;
        m_receive.tellNextRefusal();
        // An empty pedal is passed on as 0, the same value a notice uses for no effect.
        adoptEffectQuietly(parsed->empty ? 0u : std::uint32_t(parsed->effectNumber));
    }
    pedalEffectVersion = parsed->effectVersion;
    pedalEffectVersionStale = false;
    m_context.log.write(QStringLiteral("effect version: %1").arg(pedalEffectVersion));
    // The caption includes the version, so an open panel would otherwise go on showing the old
    // one.
    if (m_panel.showsPedalEffect())
        m_panel.setCaption(panelCaption());
}

// Changes just the tables and shows no dialog. The library's names and effectMatchesPedal stay as
// they are until the notice arrives and adoptPedalEffect runs.
void PedalReadback::adoptEffectQuietly(std::uint32_t number)
{
    const QString name = m_library.catalogueEffectName(number);
    const auto descriptor =
        name.isEmpty() ? std::nullopt
                       : effectDescriptorWithAddresses(m_library.resources(), name, nullptr);
    if (descriptor)
        m_tables.adoptEffect(name, *descriptor);
    else
        m_tables.forgetEffect();
}

// Reads the settings into the tables and the panel; true only when a complete reply was taken in.
// saveConfiguration depends on this to avoid writing old values.
bool PedalReadback::RequestSettingsFromPedal()
{
    if (m_tables.numParameters() == 0)
        return false; // no effect shown whose settings could be asked for
    ExchangeGuard::Scope exchange(m_context.guard);
    if (!refreshStaleEffect())
        return false; // which effect runs, and so its count, is not known
    // Counted again after the refresh, which may have switched the tables to another effect. A
    // count taken earlier would request a block of the wrong size.
    const int n = m_tables.numParameters();
    if (n == 0)
        return false; // the pedal runs no effect the editor knows
    m_timers.setReceiveTimerRunning(false);
    m_receive.setAsideUnsolicited();
    sendPedalMessage(m_link, m_context.guard, PedalMessages::settingsRequest(n));
    m_view.setControlEnabled(MainControl::RequestSettings, false);
    // The expected size follows from the parameter count, the same count the request was built
    // with.
    if (!m_receive.ReceiveSettingsReply(SettingsBlockLayout(n).size())) {
        // Refused or missing: the panel keeps what it showed; the user may ask again.
        m_view.setControlEnabled(MainControl::RequestSettings, true);
        m_timers.setReceiveTimerRunning(true);
        return false;
    }
    takeSettingsBlock();
    m_timers.setReceiveTimerRunning(true);
    // What the pedal said of its effect fills the panel only when it shows that effect.
    m_panel.showTables();
    if (m_panel.showsPedalEffect() && m_panel.controlsEnabled())
        m_panel.EnableRevCheckBoxes();
    // With the panel on another effect these buttons are not switched on, as they would act on
    // settings the user does not see.
    if (m_context.state.effectMatchesPedal) {
        m_view.setControlEnabled(MainControl::RequestSettings, true);
        m_view.setControlEnabled(MainControl::Assign, true);
        m_view.setControlEnabled(MainControl::StoreSettings, true);
        m_view.setControlEnabled(MainControl::LiveLabel, true);
    }
    return true;
}

// Spreads the block in the shared state over the tables. The caller must have received it just
// before and for the effect the tables now hold.
void PedalReadback::takeSettingsBlock()
{
    const QByteArray& block = m_context.state.settingsBlock;
    m_context.log.write(QString::number(block.size()));
    // A short block is logged and the remaining steps still run; receive_mode checks the length
    // for itself.
    if (!m_tables.update_FXParameters(block))
        m_context.log.write(QStringLiteral("settings block too short for %1 parameters")
                                .arg(m_tables.numParameters()));
    m_tables.receive_assignments_from_device(block);
    m_tables.receive_reverse_data_from_device(block);
    // Runs before bankMode is tested below, so that the mode in this very block is passed on
    // first.
    receive_mode();
    m_settings.ShowMidiChannel();
    // In bank mode the footswitch's functions are fixed: FS toggles bypass, FL selects the bank.
    if (m_context.state.bankMode)
        m_tables.takeBankModeFunctions();
    // Comes last, so the fixed bank mode functions count as already on the pedal and not as unsent
    // choices.
    m_tables.rememberAssignmentsOnPedal();
}

// Sends nothing when the version is current. Callers such as RequestSettingsFromPedal already hold
// a guard scope, so scopes have to nest.
bool PedalReadback::refreshStaleEffect()
{
    ExchangeGuard::Scope exchange(m_context.guard);
    // The upload's notice may come in the answer's place: the pedal is asked again.
    for (int attempt = 0; attempt < 2 && pedalEffectVersionStale; ++attempt)
        readEffectVersion();
    // Still stale after two attempts means the pedal gave no readable answer, and the callers give
    // up.
    return !pedalEffectVersionStale;
}

// Reads a block for a caller that decodes it itself, such as a backup, without touching tables or
// panel.
std::optional<QByteArray> PedalReadback::readSettingsBlock(int parameters)
{
    ExchangeGuard::Scope exchange(m_context.guard);
    QByteArray& block = m_context.state.settingsBlock;
    // `block` refers to the shared state, which the receive path overwrites, so a true copy is
    // needed to put back afterwards.
    const QByteArray shown = block;
    m_timers.setReceiveTimerRunning(false);
    m_receive.setAsideUnsolicited();
    sendPedalMessage(m_link, m_context.guard, PedalMessages::settingsRequest(parameters));
    std::optional<QByteArray> read;
    // Copied out before the shared block is restored on the next step; the other way round the
    // caller would get the old settings.
    if (m_receive.ReceiveSettingsReply(SettingsBlockLayout(parameters).size()))
        read = block;
    block = shown; // the block stays the one the panel shows
    m_timers.setReceiveTimerRunning(true);
    return read;
}

// Passes mode and number from the block to the settings commands. A mode other than 0 or 1 changes
// nothing.
void PedalReadback::receive_mode()
{
    const QByteArray& block = m_context.state.settingsBlock;
    const SettingsBlockLayout layout(m_tables.numParameters());
    // Guards the direct indexing below against a block shorter than the layout for this effect.
    if (block.size() < layout.size())
        return;
    // The cast keeps bytes of 128 and above positive: 0xFF reads as 255, not as -1 where char is
    // signed.
    const int mode = std::uint8_t(block[layout.mode()]);
    const int number = std::uint8_t(block[layout.bankOrPreset()]);
    if (mode == 1) {
        m_context.log.write(QStringLiteral("Mode: Bank"));
        m_settings.SetBankMode();
        // Banks 0 to 2 are shown; a higher number, such as 3, is only logged.
        if (number <= 2)
            m_settings.showBank(number);
        m_context.log.write(QStringLiteral("Bank Num: %1").arg(number));
    } else if (mode == 0) {
        m_context.log.write(QStringLiteral("Mode: Preset"));
        m_settings.SetPresetMode();
        m_context.log.write(QStringLiteral("Preset Num: %1").arg(number));
    }
}
