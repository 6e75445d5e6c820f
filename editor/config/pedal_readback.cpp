#include "pedal_readback.h"

#include "params/tform_fx_parameters.h"
#include "protocol/effect_reply.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"
#include "shell/dialogs.h"
#include "shell/editor_context.h"
#include "shell/tform_main.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace std::chrono_literals;

PedalReadback::PedalReadback(EditorContext& context, TformMain& window)
    : m_context(context), m_window(window)
{
}

void PedalReadback::getEffectFromPedal()
{
    ExchangeGuard::Scope exchange(m_context.guard);
    UsbLink& link = m_context.link;
    m_window.setReceiveTimerRunning(false);
    const PedalMessage query = PedalMessages::effectQuery();
    link.UsbPurgeTransmit();
    sendHexMessage(link, query.hex, query.length);
    m_window.btnOpenEffect->setEnabled(false);
    m_context.guard.pause(query.pauseAfter);
    m_window.btnOpenEffect->setEnabled(true);

    const QString reply = m_window.receive.ReceiveReply();
    if (reply.isEmpty())
        return; // no answer: the wait has said so; the user may ask again
    if (!CheckEffectReply(reply)) {
        m_window.btnRequest->setEnabled(false);
        m_window.btnOpenEffect->setEnabled(false);
        return;
    }
    if (!LookUpPedalEffect() || !openPanelForPedalEffect())
        return;
    m_window.btnRequest->setEnabled(true);
    if (m_window.browser->LocatePedalEffect()) {
        m_window.setReceiveTimerRunning(true);
        m_window.doAutomaticRequest();
    }
}

void PedalReadback::btnOpenEffectClick()
{
    getEffectFromPedal();
    m_window.btnOpenEffect->setEnabled(true);
}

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
    pedalFirmwareVersion = parsed->firmwareVersion;
    DebugLog& log = m_context.log;
    log.write(QStringLiteral("effect number DEC: %1").arg(pedalEffectNumber));
    log.write(QStringLiteral("effect number HEX: ") +
              QStringLiteral("%1")
                  .arg(std::uint32_t(pedalEffectNumber), 8, 16, QLatin1Char('0'))
                  .toUpper());
    log.write(QStringLiteral("effect version: %1").arg(pedalEffectVersion));
    log.write(QStringLiteral("firmware version: %1").arg(pedalFirmwareVersion));
    m_window.setFirmwareVersionText(
        QStringLiteral("Firmware Version: %1").arg(pedalFirmwareVersion));

    if (pedalFirmwareVersion == 255) {
        refuseFirmware();
        return false;
    }
    m_window.EnableEditorObjects(true);
    if (std::uint32_t(pedalFirmwareVersion) >= m_context.state.requiredFirmwareVersion)
        return !empty;
    refuseFirmware();
    return false;
}

void PedalReadback::refuseFirmware()
{
    if (TformFXParameters* panel = m_window.parameterPanel(); panel && panel->isVisible())
        panel->close();
    m_context.dialogs.showMessage(
        QStringLiteral("A firmware upgrade is required. Upgrade to Firmware %1")
            .arg(m_context.state.requiredFirmwareVersion));
    m_context.dialogs.showMessage(UpgradeHintText);
    m_window.EnableEditorObjects(false);
}

std::optional<QString> PedalReadback::catalogueName(std::uint32_t number)
{
    EffectLibrary& library = m_context.library;
    if (!library.read_file_from_stream(QStringLiteral("effect_list")))
        return std::nullopt;
    if (number == 0 || number >= std::uint32_t(library.resourceLines.size())) {
        m_context.log.write(QStringLiteral("effect number %1 not in the catalogue").arg(number));
        m_context.dialogs.showMessage(
            QStringLiteral("The pedal runs effect number %1, which this editor does not know. "
                           "Upload an effect, or update the editor.")
                .arg(number));
        return std::nullopt;
    }
    const QString line = library.resourceLines[qsizetype(number)];
    m_context.log.write(line);
    return line.mid(line.indexOf(QLatin1Char(':')) + 1);
}

bool PedalReadback::LookUpPedalEffect()
{
    const auto name = catalogueName(std::uint32_t(pedalEffectNumber));
    if (!name)
        return false;
    adoptPedalEffect(*name, QStringLiteral("effetto ottenuto dalla lista: "));
    return true;
}

void PedalReadback::adoptPedalEffect(const QString& name, const QString& trace)
{
    EffectLibrary& library = m_context.library;
    library.pedalEffectName = name;
    m_context.log.write(trace + name);
    library.selectedEffectName = name;
    m_context.state.effectMatchesPedal = true;
    m_window.btnRequest->setEnabled(true);
    m_window.btnRequest->setFocus();
}

bool PedalReadback::openPanelForPedalEffect()
{
    TformFXParameters* panel = m_window.parameterPanel();
    const QString caption =
        m_context.library.pedalEffectName + QStringLiteral(" v%1").arg(pedalEffectVersion);
    if (!panel || !panel->open(m_window.frameGeometry(), caption))
        return false;
    panel->EnableDisableControls(false); // until the pedal's settings are shown
    return true;
}

void PedalReadback::receive_effect_number(std::uint16_t number)
{
    const auto name = catalogueName(number);
    if (!name)
        return;
    adoptPedalEffect(*name, QStringLiteral("effect from list: "));
    if (!openPanelForPedalEffect())
        return;
    if (m_window.browser->LocatePedalEffect())
        m_window.startAutoRequest();
}

bool PedalReadback::RequestSettingsFromPedal()
{
    TformFXParameters* panel = m_window.parameterPanel();
    const int n = m_context.parameters.numParameters();
    if (!panel || n == 0)
        return false; // no effect shown whose settings could be asked for
    ExchangeGuard::Scope exchange(m_context.guard);
    m_window.setReceiveTimerRunning(false);
    sendPedalMessage(m_context.link, m_context.guard, PedalMessages::settingsRequest(n));
    m_window.btnRequest->setEnabled(false);
    if (!m_window.receive.ReceiveSettingsReply(SettingsBlockLayout(n).size())) {
        // Refused or missing: the panel keeps what it showed; the user may ask again.
        m_window.btnRequest->setEnabled(true);
        m_window.setReceiveTimerRunning(true);
        return false;
    }
    panel->update_FXParameters();
    panel->receive_assignments_from_device();
    panel->receive_reverse_data_from_device();
    receive_mode();
    m_window.settings.ShowMidiChannel();

    m_window.btnAssign->setEnabled(true);
    m_window.btnStoreSettingsOnPedal->setEnabled(true);
    panel->EnableDisableControls(true);
    panel->EnableRevCheckBoxes();
    m_window.setReceiveTimerRunning(true);
    m_window.lblLive->setEnabled(true);
    panel->DisableBypassAndPresetAssignInBankMode();
    return true;
}

void PedalReadback::receive_mode()
{
    const QByteArray& block = m_context.state.settingsBlock;
    const SettingsBlockLayout layout(m_context.parameters.numParameters());
    if (block.size() < layout.size())
        return;
    const int mode = std::uint8_t(block[layout.mode()]);
    const int number = std::uint8_t(block[layout.bankOrPreset()]);
    if (mode == 1) {
        m_context.log.write(QStringLiteral("Mode: Bank"));
        m_window.settings.SetBankMode();
        if (number <= 2)
            m_window.checkBank(number);
        m_context.log.write(QStringLiteral("Bank Num: %1").arg(number));
    } else if (mode == 0) {
        m_context.log.write(QStringLiteral("Mode: Preset"));
        m_window.settings.SetPresetMode();
        m_context.log.write(QStringLiteral("Preset Num: %1").arg(number));
    }
}
