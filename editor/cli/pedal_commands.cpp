// `korvo set`, `korvo upload` and `korvo erase`: commands that change what
// the pedal plays or holds.

#include "commands.h"
#include "exit_codes.h"

#include "config/settings_commands.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/effect_upload.h"
#include "params/parameter_sender.h"
#include "params/value_scale.h"
#include "protocol/messages.h"

#include <QTextStream>

#include <optional>

namespace {

// The value `text` gives parameter `line` on the editor's scale, or nothing.
std::optional<int> parseValue(const ParameterLine& line, const QString& text)
{
    // Spaces around the value are dropped, and names are compared without regard to case, so " ON
    // " is read as "on".
    const QString word = text.trimmed();
    auto is = [&word](const QString& name) {
        return word.compare(name, Qt::CaseInsensitive) == 0;
    };
    bool number = false;
    // toInt() gives 0 for text that is no number, so n means something only while number is true.
    // Without that test any unknown word would pass as 0, which is "off" for a switch.
    const int n = word.toInt(&number);
    switch (line.kind) {
    case ParameterLine::Kind::Pot:
        // Both ends belong to the range: 0 and PotMaximum are accepted, -1 is not.
        if (number && n >= 0 && n <= ValueScale::PotMaximum)
            return n;
        return std::nullopt;
    case ParameterLine::Kind::Switch:
    case ParameterLine::Kind::Button:
        // A switch's own label counts as well as "on" and 1. The label must not be empty, since an
        // empty value would otherwise match it and turn the switch on.
        if (is(QStringLiteral("on")) || (number && n == 1) ||
            (!line.onText.isEmpty() && is(line.onText)))
            return ValueScale::SwitchOn;
        // The same three forms for off, again passing over an empty label.
        if (is(QStringLiteral("off")) || (number && n == 0) ||
            (!line.offText.isEmpty() && is(line.offText)))
            return 0;
        return std::nullopt;
    case ParameterLine::Kind::MultiSwitch: {
        const int positions = int(line.positions.size());
        // Labels are tried before numbers, so a position labelled "2" is found by its label even
        // if it is not the position with index 2. The index is multiplied by the step for this
        // number of positions to reach the editor's scale.
        for (int p = 0; p < positions; ++p) {
            if (is(line.positions[p]))
                return p * ValueScale::multiSwitchStep(positions);
        }
        // Positions count from 0: with three of them 0, 1 and 2 are accepted and 3 is not.
        if (number && n >= 0 && n < positions)
            return n * ValueScale::multiSwitchStep(positions);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Describes for the error message what parseValue() accepts, kind by kind, so the two have to
// change together. The pot's range is written out here, while parseValue() takes its upper end
// from PotMaximum.
QString acceptedValues(const ParameterLine& line)
{
    switch (line.kind) {
    case ParameterLine::Kind::Pot: return QStringLiteral("0 to 1023");
    case ParameterLine::Kind::Switch:
        return QStringLiteral("on or off (%1 or %2)").arg(line.onText, line.offText);
    case ParameterLine::Kind::Button: return QStringLiteral("on or off");
    case ParameterLine::Kind::MultiSwitch:
        return line.positions.join(QStringLiteral(", ")) +
               QStringLiteral(", or their numbers from 0");
    }
    return {};
}

// Finds the parameter by name in the tables filled from the running effect, converts the value,
// updates the tables and sends that one parameter. The names are known only after linking, so a
// dry run can check neither the name nor the value.
class SetCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("set"); }
    QString synopsis() const override { return QStringLiteral("PARAMETER VALUE"); }
    QString summary() const override
    {
        return QStringLiteral("One parameter of the running effect, live, by its name: a pot "
                              "0..1023, a switch on or off, a multi-switch by its position.");
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() != 2)
            return run.usage(QStringLiteral("set takes a PARAMETER and a VALUE."));
        const QString name = run.arguments[0];
        if (run.dryRun) {
            run.wouldSend = {CommandRun::effectQueryLine(),
                             QStringLiteral("the settings request, then the parameter message "
                                            "of %1 at the address the running effect gives it")
                                 .arg(name)};
            return ExitCode::Ok;
        }
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        PedalSession& session = run.session;
        ParameterTables& tables = session.units.parameters;
        // Without settings there is no descriptor to search, so this check has to come before the
        // loop.
        if (!tables.hasSettings()) {
            session.dialogs.say(QStringLiteral("The pedal runs no effect of the catalogue whose "
                                               "settings could be read."));
            return ExitCode::Refused;
        }
        // Collects the names passed on the way. The list is used only when the loop ends without a
        // match, and by then it holds every parameter.
        QStringList names;
        for (int i = 0; i < tables.numParameters(); ++i) {
            const ParameterLine line = parseParameterLine(tables.descriptor, i);
            names << line.name;
            // The first match decides, because each path after this test returns. If two
            // parameters had the same name, the second could not be reached.
            if (line.name.compare(name.trimmed(), Qt::CaseInsensitive) != 0)
                continue;
            const auto value = parseValue(line, run.arguments[1]);
            // Checked before the tables are touched, so a rejected value leaves them as they were
            // read.
            if (!value) {
                session.dialogs.say(QStringLiteral("%1 of %2 takes %3, not \"%4\". Nothing was sent.")
                                        .arg(line.name, tables.effect, acceptedValues(line),
                                             run.arguments[1]));
                return ExitCode::Refused;
            }
            // Written before sending, because sendParameterValue() is given the tables and an
            // index, not the value itself.
            tables.parameterValues[i] = *value;
            // Buttons also have a pressed state of 0 or 1 beside their value, and the two have to
            // agree.
            if (line.kind == ParameterLine::Kind::Button)
                tables.buttonStates[size_t(i)] = *value > 0 ? 1 : 0;
            sendParameterValue(session.units.link, session.context, tables, i, "command line");
            // The link is checked after the send: one that is no longer open is reported as
            // NoAnswer, and the result then gets neither name nor value.
            if (!session.units.link.isOpen())
                return ExitCode::NoAnswer;
            run.result.insert("parameter", line.name);
            run.result.insert("value", *value);
            return ExitCode::Ok;
        }
        session.dialogs.say(QStringLiteral("%1 has no parameter \"%2\"; it has: %3. Nothing was sent.")
                                .arg(tables.effect, name, names.join(QStringLiteral(", "))));
        return ExitCode::Refused;
    }
};

// Checks the bank number and the effect's name without the pedal, links, then selects the effect
// and uploads it. Whether a bank may be used depends on the pedal's mode, so that check has to
// wait for the link.
class UploadCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("upload"); }
    QString synopsis() const override { return QStringLiteral("EFFECT [--bank 1-3]"); }
    QString summary() const override
    {
        return QStringLiteral("The catalogue's EFFECT onto the pedal, into a bank of FX Bank Mode "
                              "with --bank; waits for \"Upload complete\".");
    }
    QList<QCommandLineOption> options() const override
    {
        return {{QStringLiteral("bank"), QStringLiteral("upload: the bank (1 to 3) in FX Bank Mode."),
                 QStringLiteral("N")}};
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() != 1)
            return run.usage(QStringLiteral("upload takes one EFFECT (see `korvo effects`)."));
        PedalSession& session = run.session;
        const QString effect = run.arguments.first();
        std::optional<int> bank;
        if (run.isSet(QStringLiteral("bank"))) {
            bool number = false;
            const int n = run.value(QStringLiteral("bank")).toInt(&number);
            if (!number || n < 1 || n > 3)
                return run.usage(QStringLiteral("--bank takes 1, 2 or 3."));
            // Users count banks from 1 and the state from 0: --bank 3 is kept as 2, and 1 is added
            // again wherever the bank is shown.
            bank = n - 1;
        }
        EffectLibrary& library = session.units.library;
        // The name must match exactly, including case, unlike the parameter names of set. Checking
        // here lets a dry run catch a misspelt effect too.
        if (!isListed(library, effect)) {
            session.dialogs.say(QStringLiteral("The catalogue has no effect \"%1\" (see `korvo "
                                               "effects`). Nothing was sent.")
                                    .arg(effect));
            return ExitCode::Refused;
        }
        if (run.dryRun) {
            run.wouldSend = {
                CommandRun::effectQueryLine(),
                QStringLiteral("the settings request (a backup of what the pedal holds)"),
                PedalMessages::bypass(true).hex + QStringLiteral("  bypass"),
                QStringLiteral("the image of %1, %2 bytes%3")
                    .arg(effect)
                    .arg(library.get_effect_size(effect))
                    .arg(bank ? QStringLiteral(", for Bank %1").arg(*bank + 1) : QString())};
            return ExitCode::Ok;
        }
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        EditorState& state = session.context.state;
        if (bank) {
            // Refused before state.bank is changed, so the editor's choice of bank stays as it
            // was.
            if (!state.bankMode) {
                session.dialogs.say(QStringLiteral("The pedal is in Preset Mode: --bank needs FX "
                                                   "Bank Mode. Nothing was sent."));
                return ExitCode::Refused;
            }
            // Set before the effect is selected, so that the selection and the upload both work
            // with the bank asked for. Without --bank the state's own bank is kept.
            state.bank = *bank;
        }
        if (!session.units.lists.selectEffect(effect))
            return ExitCode::Refused; // said why (too large for a bank)
        const Outcome outcome = session.units.upload.uploadSelected(false);
        run.result.insert("effect", effect);
        // Reports the bank from the state, so in FX Bank Mode it appears even when --bank was not
        // given.
        if (state.bankMode)
            run.result.insert("bank", state.bank + 1);
        const QString status = session.view.statusText();
        run.result.insert("status", status.isEmpty() ? QJsonValue() : QJsonValue(status));
        // Done prints the pedal's status, and two kinds of failure get an explanation; the
        // remaining outcomes show in the exit code. NoPedal ends with NoAnswer rather than the
        // NoPedal code, because the pedal was linked before it went away.
        if (outcome == Outcome::Done)
            run.out << status << '\n';
        else if (outcome == Outcome::Failed)
            session.dialogs.say(QStringLiteral("The pedal answered \"%1\": %2 was not stored.")
                                    .arg(status, effect));
        else if (outcome == Outcome::NoPedal)
            session.dialogs.say(QStringLiteral("The pedal went away during the upload."));
        return exitCodeOf(outcome);
    }

private:
    // Looks through the categories one at a time and stops at the first that lists the effect.
    // Each read replaces resourceLines, so the library is left holding the last list read. A list
    // that cannot be read counts as not containing the effect.
    static bool isListed(EffectLibrary& library, const QString& effect)
    {
        for (const Category& category : EffectLibrary::Categories) {
            if (library.read_file_from_stream(QString::fromLatin1(category.listResource)) &&
                library.resourceLines.contains(effect))
                return true;
        }
        return false;
    }
};

// Shows its messages in a dry run, otherwise insists on --yes, then links, erases and waits for
// the memories to be read back. The dry run comes first and so needs no --yes.
class EraseCommand : public Command
{
public:
    // One limit for both memories together, not for each of them.
    static constexpr auto EraseReadBackTimeout = std::chrono::seconds(5);

    QString name() const override { return QStringLiteral("erase"); }
    QString synopsis() const override { return QStringLiteral("--yes"); }
    QString summary() const override
    {
        return QStringLiteral("Erases the pedal's settings memories: its stored effect, presets "
                              "and assignments (after a backup).");
    }
    int run(CommandRun& run) override
    {
        PedalSession& session = run.session;
        if (run.dryRun) {
            run.wouldSend = {
                CommandRun::effectQueryLine(),
                QStringLiteral("the settings request (a backup of what the pedal holds)"),
                PedalMessages::eepromErase(0x50).hex + QStringLiteral("  erase memory 50"),
                PedalMessages::eepromDump(0x50).hex + QStringLiteral("  read memory 50 back"),
                PedalMessages::eepromErase(0x51).hex + QStringLiteral("  erase memory 51"),
                PedalMessages::eepromDump(0x51).hex + QStringLiteral("  read memory 51 back")};
            return ExitCode::Ok;
        }
        if (!session.dialogs.yes) {
            session.dialogs.say(QStringLiteral("erase deletes the pedal's stored effect, presets "
                                               "and assignments: add --yes to go on. Nothing was "
                                               "sent."));
            return ExitCode::Refused;
        }
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        // Taken before the erase, so that blocks arriving while eraseSettings() is still at work
        // are counted. The wait needs two more, one for each memory: starting from 4, it ends at
        // 6.
        const int blocksBefore = session.units.receive.blocksHandled();
        const Outcome outcome = session.units.settings.eraseSettings();
        // Each memory is read back after its erase: the dumps say whether it took.
        if (outcome == Outcome::Done)
            session.waitUntil([&] { return session.units.receive.blocksHandled() >= blocksBefore + 2; },
                              EraseReadBackTimeout);
        return exitCodeOf(outcome);
    }
};

} // namespace

std::unique_ptr<Command> makeSetCommand()
{
    return std::make_unique<SetCommand>();
}

std::unique_ptr<Command> makeUploadCommand()
{
    return std::make_unique<UploadCommand>();
}

std::unique_ptr<Command> makeEraseCommand()
{
    return std::make_unique<EraseCommand>();
}
