/*
 * Decides whether a message text is one the editor can produce. A table holds the expected texts,
 * each is turned into a regular expression that must match from start to end, and a message is
 * known if one of them fits. Only the wording is judged: whatever stands in place of a placeholder
 * is accepted, so a wrong number or file name goes unnoticed here. The patterns are built on the
 * first query and kept for the rest of the process.
 */
#include "known_texts.h"

#include "config/configuration_commands.h"
#include "config/pedal_backups.h"
#include "config/pedal_readback.h"
#include "config/settings_commands.h"
#include "firmware/ui/tform_firmware_upgrade.h"
#include "ir/ui/tform_impulse_response.h"
#include "library/ui/effect_browser.h"
#include "library/effect_upload.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "shell/tform_main.h"
#include "updates/ui/tform_new_version_msg.h"

#include <QRegularExpression>

namespace {

// The texts the editor passes to showMessage and confirm, as written in its
// sources: %1, %2... stand for what .arg() or a "+" puts in.
QStringList editorTexts()
{
    // Entries taken from the editor's classes follow a change of wording by themselves. Those
    // spelled out here must be edited together with the editor's source, down to spaces, quotes
    // and \r\n, or the explorer reports the new wording as an unknown message. Order does not
    // matter, and entries may overlap: "%1 - %2..." also accepts what "%1 - Unknown error (status
    // %2)..." describes. The more an entry leaves to placeholders, the less it can catch: "Error:
    // %1" lets through whatever begins with "Error: ".
    return {
        // Linking and the link
        QStringLiteral("No device found"),
        PedalLinker::NoPedalAnsweredText,
        PedalLinker::LinkedDeviceText,
        QString::fromLatin1(PedalLinker::DisconnectedText),
        QStringLiteral("Open_USB_Device_By_Serial_Number%1"),
        QStringLiteral("%1 - %2..."), // a failed link call and its status
        QStringLiteral("%1 Device not opened for %2..."),
        QStringLiteral("%1 - Other error ..."),
        QStringLiteral("%1 - Unknown error (status %2)..."),
        ReceivePath::NoAnswerText,
        QStringLiteral("The EEPROM dump is incomplete: only %1 of %2 bytes arrived."),
        QStringLiteral("Memory Erased"),
        QStringLiteral("The pedal's settings reply was incomplete or damaged (%1 of %2 values). "
                       "The settings shown were left as they were."),
        // Effects, uploads, read-back
        EffectUpload::ConfirmText,
        EffectUpload::NoImpulseResponseText,
        EffectUpload::NoConfirmationText,
        QStringLiteral("The file holds %1 characters of hex text; the pedal takes at most %2 "
                       "bytes (%3 characters) in one write. Nothing was sent."),
        EffectBrowser::HowToLoadImpulseResponse,
        EffectBrowser::NotInBankMode,
        QStringLiteral("Error loading resource: %1"),
        QStringLiteral("The controls of \"%1\" cannot be shown: %2."),
        QStringLiteral("The controls of \"%1\" cannot be shown: its image is too short to hold "
                       "the parameter addresses."),
        QStringLiteral("The pedal's answer about its effect could not be read. Try \"Get FX "
                       "Stored on Pedal\" again."),
        PedalReadback::NoEffectText,
        PedalReadback::UpgradeHintText,
        QStringLiteral("A firmware upgrade is required. Upgrade to Firmware %1"),
        QStringLiteral("The pedal runs effect number %1, which this editor does not know. "
                       "Upload an effect, or update the editor."),
        // Settings and configurations
        SettingsCommands::AssignQuestion,
        SettingsCommands::EraseQuestion,
        SettingsCommands::InBootloaderText,
        PedalBackups::FailedQuestion,
        ConfigurationCommands::PreviewText,
        ConfigurationCommands::UnsentAssignmentsQuestion,
        ConfigurationCommands::NoFreshSettingsText,
        ConfigurationCommands::WrongEffectText,
        ConfigurationCommands::UploadFirstQuestion,
        ConfigurationCommands::UnknownEffectText,
        ConfigurationCommands::NotLoadedAfterUploadText,
        ConfigurationCommands::WrongVersionText,
        ConfigurationCommands::WrongCountText,
        QStringLiteral("FX version from file: %1\r\nFX version on pedal: %2"),
        QStringLiteral("File saved successfully: %1"),
        QStringLiteral("File loaded successfully: %1"),
        QStringLiteral("Error saving file: %1"),
        QStringLiteral("Error loading file: %1"),
        QStringLiteral("This configuration file cannot be loaded: line %1: %2. Nothing was "
                       "changed."),
        // Impulse responses
        TformImpulseResponse::NotAnIrEffectText,
        QStringLiteral("The file %1 cannot be used: it is %2 bytes long, far more than an "
                       "impulse response needs (at most %3). The impulse response loaded before "
                       "stays."),
        QStringLiteral("The file %1 cannot be used: %2. The impulse response loaded before "
                       "stays."),
        QStringLiteral("Selected file data:\r\nName: %1\r\nSize: %2\r\nSample rate: %3\r\nBits "
                       "per sample: %4"),
        // Firmware upgrade
        TformFirmwareUpgrade::EnterQuestion,
        TformFirmwareUpgrade::ProbeFailedText,
        TformFirmwareUpgrade::StartAfterFailureQuestion,
        TformFirmwareUpgrade::CompleteText,
        TformFirmwareUpgrade::StaysInBootloaderUnlinkedText,
        TformFirmwareUpgrade::StaysInBootloaderText,
        TformFirmwareUpgrade::InBootloaderQuestion,
        QStringLiteral("Connection to bootloader succeeded. Release B2(SAVE) button and click OK."),
        QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade"),
        QStringLiteral("%1 is %2 bytes long; the pedal takes 1 to %3 bytes. Nothing was written."),
        QStringLiteral("The bootloader does not allow reading the flash back, so the written "
                       "image could not be verified. The upgrade goes on."),
        QStringLiteral("The firmware upgrade stopped at %1%2. The pedal stays in its bootloader "
                       "and needs a complete upgrade before it runs again: check the cable and "
                       "click \"Upgrade Firmware\" to try again. If the pedal no longer answers, "
                       "switch it off and on with B2(SAVE) held, and link again."),
        // Presets
        QStringLiteral("\"%1\" was not renamed: %2."),
        QStringLiteral("\"%1\" was not renamed: a file named \"%2\" is already there."),
        QStringLiteral("Move \"%1\" to the trash?"),
        QStringLiteral("\"%1\" could not be moved to the trash (%2). Nothing was deleted."),
        QStringLiteral("\"%1\" was not imported: %2. Nothing was copied."),
        QStringLiteral("\"%1\" was not imported: %2."),
        QStringLiteral("Imported as %1"),
        QStringLiteral("Error exporting file: %1"),
        QStringLiteral("File exported successfully: %1"),
        // Settings folders, updates, support
        QStringLiteral("Error creating folder: %1"),
        QStringLiteral("Error creating subfolder: %1"),
        TformMain::NoServerForSupportText,
        TformMain::NoServerForUpdatesText,
        QStringLiteral("Error: %1"),
        TformNewVersionMsg::UpdateQuestion,
        TformNewVersionMsg::LaunchFailedText + QStringLiteral(" %1"),
    };
}

// A text with %1.. placeholders as a pattern that matches it whole.
QRegularExpression pattern(const QString& text)
{
    // Matches a percent sign with exactly one digit, so a "%" followed by something else stays
    // literal text. A two-digit placeholder such as %10 would be read as %1 followed by a literal
    // 0.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    QStringList parts;
    // Splitting keeps empty pieces, so a placeholder at the very start or end is not lost: "%1 -
    // Other error ..." gives an empty piece and " - Other error ...". Each piece is escaped
    // because the texts contain dots, question marks and parentheses that a regular expression
    // would otherwise interpret.
    for (const QString& part : text.split(placeholder))
        parts.append(QRegularExpression::escape(part));
    // Puts one wildcard between neighbouring pieces, so "Imported as %1" ends in "(.*)". The
    // wildcard also accepts nothing at all, which lets an empty file name or reason through.
    // Placeholder numbers are dropped, so their order plays no part.
    const QString expression = parts.join(QStringLiteral("(.*)"));
    // The anchors demand the whole message: "No device found" with extra words after it does not
    // match that entry. \z, unlike $, also refuses a trailing line break. The option lets a
    // wildcard span line breaks, which an inserted reason may contain.
    return QRegularExpression(QStringLiteral("\\A") + expression + QStringLiteral("\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool isKnownText(const QString& text)
{
    // Compiled once, because this runs for each message shown over a long exploration.
    // Initialising a local static is also thread-safe.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> all;
        for (const QString& known : editorTexts())
            all.append(pattern(known));
        return all;
    }();
    // Stops at the first pattern that fits; an unknown text is tried against the whole table
    // before the answer is false.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression& p) { return p.match(text).hasMatch(); });
}
