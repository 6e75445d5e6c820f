// A configuration file made for another effect than the pedal's: the file's
// effect is uploaded first, and the file loaded once the pedal runs it.

#include "configuration_commands.h"
#include "pedal_readback.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/effect_library.h"
#include "params/parameter_tables.h"

// Nothing is remembered until the user has agreed and the upload has gone out, so a refusal leaves
// no file waiting.
Outcome ConfigurationCommands::offerUploadFirst(const QString& text, const QString& path,
                                                std::uint32_t number)
{
    Dialogs& dialogs = m_context.dialogs;
    const QString fileEffect = m_library.catalogueEffectName(number);
    const QString pedalEffect =
        m_tables.effect.isEmpty() ? QStringLiteral("no effect of the catalogue") : m_tables.effect;
    // An unset uploadEffect must be caught here, as calling an empty std::function throws.
    if (fileEffect.isEmpty() || !uploadEffect) {
        dialogs.showMessage(UnknownEffectText.arg(WrongEffectText).arg(number).arg(pedalEffect));
        return Outcome::Refused;
    }
    if (!dialogs.confirm(UploadFirstQuestion.arg(WrongEffectText, fileEffect, pedalEffect)))
        return Outcome::Refused;
    if (!uploadEffect(fileEffect))
        return Outcome::Failed;
    // The text is kept, not just the path, so the file is not read a second time. A file already
    // waiting is replaced.
    m_awaited = AwaitedLoad{text, path, number, fileEffect};
    return Outcome::Pending;
}

void ConfigurationCommands::settingsReadAfterUpload(bool read)
{
    if (!m_awaited)
        return;
    // Emptied before the load starts, so a settings read during it finds nothing waiting and
    // cannot load the file twice.
    const AwaitedLoad load = *std::exchange(m_awaited, std::nullopt);
    if (read && std::uint32_t(m_readback.pedalEffectNumber) == load.effectNumber) {
        m_context.log.write(QStringLiteral("loading after the upload: ") + load.path);
        applyConfigurationText(load.text, load.path);
        return;
    }
    // Failed means the pedal answered but runs another effect; NoAnswer means the read itself
    // failed.
    m_lastLoadOutcome = read ? Outcome::Failed : Outcome::NoAnswer;
    m_context.dialogs.showMessage(NotLoadedAfterUploadText.arg(load.path, load.effect));
}
