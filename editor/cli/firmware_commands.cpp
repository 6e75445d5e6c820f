// `korvo upgrade` and `korvo load-ir`: the pedal's firmware, and an impulse
// response from a WAV file.

#include "commands.h"
#include "exit_codes.h"

#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_mode.h"
#include "ir/impulse_response_load.h"
#include "library/effect_library.h"
#include "library/effect_upload.h"
#include "protocol/messages.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// Rewrites the pedal's firmware from a built-in image, or puts a WAV file's impulse response into
// an effect and uploads it. Both commands check their arguments and answer a dry run before
// run.link(), so those paths need no pedal. The upgrade then enters the bootloader if necessary
// and writes the image, with EditorState telling how far the pedal got; the impulse response goes
// through the effect list and the ordinary upload. This constant is the default image, and the
// option's texts and its "1 to 5" message have to change with it.
constexpr int NewestFirmware = 5;

// How the command line finishes a firmware upgrade cut short.
const QString FinishText = QStringLiteral(
    "The pedal stays in its bootloader. Run `korvo upgrade --yes` again to finish the firmware "
    "upgrade, or switch the pedal off and on to restart it.");

// Maps a firmware result, using the state to split NoAnswer in two: silence from a pedal still
// running its firmware gives 5, silence from one already in its bootloader gives 8. The state must
// therefore be read after the step that failed.
int exitCodeOf(const FirmwareResult& result, const EditorState& state)
{
    switch (result.outcome) {
    case FirmwareOutcome::Done: return ExitCode::Ok;
    case FirmwareOutcome::Refused: return ExitCode::Refused;
    case FirmwareOutcome::NoAnswer:
        return state.pedalInBootloader ? ExitCode::FirmwareStepFailed : ExitCode::NoAnswer;
    case FirmwareOutcome::StepFailed: return ExitCode::FirmwareStepFailed;
    }
    // Reached only for a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new outcome is not handled.
    return ExitCode::Failed;
}

// Runs in a fixed order: check the image number, answer a dry run, require --yes, link, enter the
// bootloader, write. Everything that can be refused locally comes before the link.
class UpgradeCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("upgrade"); }
    QString synopsis() const override { return QStringLiteral("[--firmware N] --yes"); }
    QString summary() const override
    {
        return QStringLiteral("Upgrades the pedal's firmware with built-in image N (the newest "
                              "by default): backup, bootloader, write, verify, start. Keep B2 "
                              "(SAVE) pressed on the pedal when it starts.");
    }
    QList<QCommandLineOption> options() const override
    {
        return {{QStringLiteral("firmware"),
                 QStringLiteral("upgrade: the built-in firmware image (1 to 5)."),
                 QStringLiteral("N")}};
    }
    int run(CommandRun& run) override
    {
        PedalSession& session = run.session;
        int number = NewestFirmware;
        if (run.isSet(QStringLiteral("firmware"))) {
            bool ok = false;
            // toInt() clears ok for text that is no number, and isBuiltInImage() then rejects
            // numbers without an image, such as 0.
            number = run.value(QStringLiteral("firmware")).toInt(&ok);
            if (!ok || !FirmwareUpgrade::isBuiltInImage(number))
                return run.usage(QStringLiteral("--firmware takes a built-in image, 1 to 5."));
        }
        // Placed before the --yes check, so the steps can be shown without agreeing to them.
        if (run.dryRun) {
            run.wouldSend = {
                CommandRun::effectQueryLine(),
                QStringLiteral("the settings request (a backup of what the pedal holds)"),
                PedalMessages::enterBootloader().hex + QStringLiteral("  into the bootloader"),
                QStringLiteral("7F  the bootloader's synchronisation, at 8E1"),
                QStringLiteral("the erase, then %1 in chunks, read back and compared, the "
                               "version record, and Go")
                    .arg(FirmwareUpgrade::resourceName(number))};
            return ExitCode::Ok;
        }
        if (!session.dialogs.yes) {
            session.dialogs.say(QStringLiteral("upgrade rewrites the pedal's firmware: add --yes "
                                               "to go on. Nothing was sent."));
            return ExitCode::Refused;
        }
        EditorState& state = session.context.state;
        // Refused alone is not enough to go on, because a link can be refused for other reasons;
        // pedalFirmwareRefused singles out the firmware's age.
        const int linked = run.link();
        // A pedal whose firmware is too old is the one to upgrade.
        if (linked != ExitCode::Ok && !(linked == ExitCode::Refused && state.pedalFirmwareRefused))
            return linked;

        FirmwareUpgrade& upgrade = session.units.firmwareUpgrade;
        int shownPercent = -1;
        UpgradeProgress::Step shownStep = UpgradeProgress::Step::Idle;
        // Thins out the progress messages to one per step and ten percent. Within a step, 41 and
        // then 47 share the quotient 4, so the second is dropped, while 50 is shown. A new step is
        // shown at once, even at the same percentage.
        upgrade.progress = [&](const UpgradeProgress& progress) {
            if (progress.step == shownStep && progress.percent / 10 == shownPercent / 10)
                return;
            shownStep = progress.step;
            shownPercent = progress.percent;
            session.view.showStatusMessage(progress.text);
        };
        // A pedal already in its bootloader goes straight to the write. This lets the second run
        // that FinishText asks for pick up where the first one stopped.
        if (!state.pedalInBootloader) {
            const FirmwareResult entered = session.units.upgradeMode.enterBootloader();
            if (!entered.done()) {
                if (!entered.message.isEmpty())
                    session.dialogs.say(entered.message);
                // state is a reference, so the mapping sees whether the pedal reached its
                // bootloader during this attempt.
                return exitCodeOf(entered, state);
            }
        }
        const FirmwareResult written = upgrade.upgrade(number);
        // Recorded before the result is checked, so a failed upgrade also names the image it
        // tried.
        run.result.insert("firmware", number);
        if (!written.done()) {
            const int code = exitCodeOf(written, state);
            if (code == ExitCode::FirmwareStepFailed)
                session.dialogs.say(FinishText);
            return code;
        }
        run.out << FirmwareUpgrade::resourceName(number) << " written\n";
        return ExitCode::Ok;
    }
};

// Works in two halves: load() decodes the WAV file and prepares the effect's image in memory, then
// the effect is selected in the list and uploaded. The first half also runs in a dry run, so a bad
// effect or file is reported there as well.
class LoadIrCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("load-ir"); }
    QString synopsis() const override { return QStringLiteral("EFFECT WAV"); }
    QString summary() const override
    {
        return QStringLiteral("An impulse response from WAV into EFFECT of the Impulse Response "
                              "category, uploaded to the pedal.");
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() != 2)
            return run.usage(QStringLiteral("load-ir takes an EFFECT and a WAV file."));
        PedalSession& session = run.session;
        const QString effect = run.arguments[0];
        const QString wav = QFileInfo(run.arguments[1]).absoluteFilePath();
        // The file is read and decoded before the pedal is asked anything.
        const IrLoadResult loaded = session.units.impulseResponseLoad.load(effect, wav);
        if (!loaded.done()) {
            // The loader may already have said its message through the dialogs; checking the list
            // of messages keeps it from appearing twice.
            if (!loaded.message.isEmpty() && !session.dialogs.messages.contains(loaded.message))
                session.dialogs.say(loaded.message);
            // Only a problem with the file gives FileError; every other unsuccessful load counts
            // as refused.
            return loaded.outcome == IrLoadOutcome::FileError ? ExitCode::FileError
                                                              : ExitCode::Refused;
        }
        run.result.insert("effect", effect);
        run.result.insert("file", wav);
        if (run.dryRun) {
            // The image is held as hexadecimal text, two characters to a byte, so 2000 characters
            // are shown as 1000 bytes. The size is known only because load() ran first.
            run.wouldSend = {
                CommandRun::effectQueryLine(),
                QStringLiteral("the settings request (a backup of what the pedal holds)"),
                PedalMessages::bypass(true).hex + QStringLiteral("  bypass"),
                QStringLiteral("the image of %1 with the response of %2, %3 bytes")
                    .arg(effect, wav)
                    .arg(session.units.library.irEffectImage.size() / 2)};
            return ExitCode::Ok;
        }
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        // Uploaded as Upload Selected Effect uploads the effect the IR was loaded into.
        if (!session.units.lists.selectEffect(effect))
            return ExitCode::Refused;
        const Outcome outcome = session.units.upload.uploadSelected(false);
        const QString status = session.view.statusText();
        // An empty status becomes JSON null, so the "status" key is present after each upload
        // attempt.
        run.result.insert("status", status.isEmpty() ? QJsonValue() : QJsonValue(status));
        if (outcome == Outcome::Done)
            run.out << status << '\n';
        // The leading :: names the function for Outcome from exit_codes.h, not the one for
        // FirmwareResult above.
        return ::exitCodeOf(outcome);
    }
};

} // namespace

std::unique_ptr<Command> makeUpgradeCommand()
{
    return std::make_unique<UpgradeCommand>();
}

std::unique_ptr<Command> makeLoadIrCommand()
{
    return std::make_unique<LoadIrCommand>();
}
