// `korvo effect` and `korvo settings`: what the pedal runs and holds, read
// back as Scan and Link reads it.

#include "commands.h"
#include "exit_codes.h"

#include "config/settings_commands.h"
#include "library/descriptor.h"
#include "params/value_scale.h"
#include "protocol/messages.h"

#include <QJsonArray>
#include <QTextStream>

#include <optional>

namespace {

// Codes come from the pedal and may lie past the table: with five names, code 4 gives the last one
// and code 5 gives "--". The comparison is unsigned, so one test covers the whole range.
QString codeName(std::uint32_t code, const QStringList& names)
{
    return code < std::uint32_t(names.size()) ? names[qsizetype(code)] : QStringLiteral("--");
}

// Links the pedal, whose effect and settings are then read back; or, with
// --dry-run, says what that link would ask. The exit code to end with, or
// nothing when the pedal's answers are there to report.
std::optional<int> linkToRead(CommandRun& run)
{
    // Returns before run.link(), so a dry run needs no pedal. ExitCode::Ok here still means
    // "stop": the caller would otherwise report answers that were never read.
    if (run.dryRun) {
        run.wouldSend = {CommandRun::effectQueryLine(),
                         QStringLiteral("the settings request for the running effect's "
                                        "parameter count")};
        return ExitCode::Ok;
    }
    if (const int linked = run.link(); linked != ExitCode::Ok)
        return linked;
    return std::nullopt;
}

// Reports from two places that the link fills: the name is the library's, while the number,
// version and firmware are the readback's. The same facts go to `result` as JSON and to `out` as
// text.
class EffectCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("effect"); }
    QString summary() const override
    {
        return QStringLiteral("The running effect and the pedal's firmware version.");
    }
    int run(CommandRun& run) override
    {
        // Tests whether there is a code, not which one: ExitCode::Ok from a dry run ends the
        // command too.
        if (const auto ended = linkToRead(run))
            return *ended;
        const PedalReadback& readback = run.session.units.readback;
        const QString effect = run.session.units.library.pedalEffectName;
        run.result.insert("firmware", readback.pedalFirmwareVersion);
        // The link succeeded but the library has no name for what runs. That is still an answer,
        // so the command ends with ExitCode::Ok, unlike `settings`, which then has nothing to
        // list.
        if (effect.isEmpty()) {
            // A default QJsonValue is null, which keeps the key in the object; an undefined value
            // would not.
            run.result.insert("effect", QJsonValue());
            run.out << "no effect of the catalogue; firmware " << readback.pedalFirmwareVersion
                    << '\n';
            return ExitCode::Ok;
        }
        run.result.insert("effect", QJsonObject{{"name", effect},
                                                {"number", readback.pedalEffectNumber},
                                                {"version", readback.pedalEffectVersion}});
        run.out << effect << " (effect " << readback.pedalEffectNumber << ", version "
                << readback.pedalEffectVersion << "); firmware " << readback.pedalFirmwareVersion
                << '\n';
        return ExitCode::Ok;
    }
};

// Walks the parameter tables once, building the JSON arrays and printing the text lines side by
// side, so both list the parameters and LEDs in the same order.
class SettingsCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("settings"); }
    QString summary() const override
    {
        return QStringLiteral("The running effect's values, assignments, reverse flags and LEDs, "
                              "by parameter name.");
    }
    int run(CommandRun& run) override
    {
        if (const auto ended = linkToRead(run))
            return *ended;
        const ParameterTables& t = run.session.units.parameters;
        // Checked before the first output, so a failure leaves neither a partial table nor a
        // partial result.
        if (!t.hasSettings()) {
            run.session.dialogs.say(
                QStringLiteral("The pedal runs no effect of the catalogue whose settings could be "
                               "read."));
            return ExitCode::NoAnswer;
        }
        const EditorState& state = run.session.context.state;
        // `state.bank` counts from 0 and the user's banks from 1: bank 0 is shown as "Bank 1", and
        // the JSON below adds the same 1.
        run.out << t.effect << (state.bankMode ? QStringLiteral(", FX Bank Mode, Bank %1")
                                                      .arg(state.bank + 1)
                                                : QStringLiteral(", Preset Mode"))
                << '\n';
        QJsonArray parameters;
        // One index serves the descriptor, values, assignments and reverse flags: entry i of each
        // belongs to the same parameter.
        for (int i = 0; i < t.numParameters(); ++i) {
            const ParameterLine line = parseParameterLine(t.descriptor, i);
            const int value = t.parameterValues[i];
            const QString shown = valueText(line, value);
            const QString assignment =
                codeName(t.parameterAssignments[size_t(i)], ParameterTables::ParameterCodeNames);
            const bool reverse = t.reverseFlags[size_t(i)] != 0;
            // Carries the value twice: `value` is the stored number, `shown` the text that
            // valueText() makes of it for this kind of parameter.
            parameters.append(QJsonObject{{"name", line.name},
                                          {"kind", kindName(line.kind)},
                                          {"value", value},
                                          {"shown", shown},
                                          {"assignment", assignment},
                                          {"reverse", reverse}});
            // Tab-separated columns; the fourth is there only for a reversed parameter, so a
            // reader must not count on it.
            run.out << line.name << '\t' << shown << '\t' << assignment
                    << (reverse ? "\treverse" : "") << '\n';
        }
        QJsonArray leds;
        // Read-backs have their own count and their own name table: a code looked up in
        // ParameterCodeNames instead would give the wrong name.
        for (int j = 0; j < t.numReadbacks(); ++j) {
            const QString led =
                codeName(t.readbackAssignments[size_t(j)], ParameterTables::LedCodeNames);
            leds.append(QJsonObject{{"name", t.descriptor.readbackNames[size_t(j)]}, {"led", led}});
            run.out << t.descriptor.readbackNames[size_t(j)] << '\t' << led << '\n';
        }
        // Bypass and preset change are assigned with the same codes as parameters, hence the same
        // table.
        const QString bypass = codeName(t.bypassAssignment, ParameterTables::ParameterCodeNames);
        const QString preset = codeName(t.presetAssignment, ParameterTables::ParameterCodeNames);
        // The text label follows the mode, but the JSON key below is "presetChange" in both, so
        // scripts find it under one name.
        run.out << "Bypass\t" << bypass << '\n'
                << (state.bankMode ? "Bank Select\t" : "Preset Change\t") << preset << '\n';
        run.result.insert("effect", t.effect);
        run.result.insert("mode", state.bankMode ? "bank" : "preset");
        // In Preset Mode the key is left out rather than set to null.
        if (state.bankMode)
            run.result.insert("bank", state.bank + 1);
        // Three cases: 0 gives "OMNI", a positive channel such as 10 gives the number 10, and a
        // negative one gives null.
        run.result.insert("midiChannel", state.midiChannel == 0 ? QJsonValue("OMNI")
                                         : state.midiChannel > 0 ? QJsonValue(state.midiChannel)
                                                                 : QJsonValue());
        run.result.insert("parameters", parameters);
        run.result.insert("leds", leds);
        run.result.insert("bypass", bypass);
        run.result.insert("presetChange", preset);
        return ExitCode::Ok;
    }

private:
    // These words are part of the JSON output, so changing one changes what scripts see. With no
    // default case, a compiler can warn when a new kind is not handled.
    static QString kindName(ParameterLine::Kind kind)
    {
        switch (kind) {
        case ParameterLine::Kind::Pot: return QStringLiteral("pot");
        case ParameterLine::Kind::Switch: return QStringLiteral("switch");
        case ParameterLine::Kind::Button: return QStringLiteral("button");
        case ParameterLine::Kind::MultiSwitch: return QStringLiteral("multi-switch");
        }
        return {};
    }
    // Turns the stored number into what the user reads. Switches and buttons have two states,
    // split at zero: 1 and 100 both read as on, 0 as off.
    static QString valueText(const ParameterLine& line, int value)
    {
        switch (line.kind) {
        case ParameterLine::Kind::Pot: return QString::number(value);
        case ParameterLine::Kind::Switch: return value > 0 ? line.onText : line.offText;
        case ParameterLine::Kind::Button:
            return value > 0 ? QStringLiteral("on") : QStringLiteral("off");
        case ParameterLine::Kind::MultiSwitch:
            // The position depends on how many the switch has, so the count goes along with the
            // value. value() gives an empty string for an index outside the list, where operator[]
            // would not be allowed.
            return line.positions.value(ValueScale::multiSwitchPosition(
                value, int(line.positions.size())));
        }
        return {};
    }
};

} // namespace

// The class is local to this file, so other code can make the command only through this function.
std::unique_ptr<Command> makeEffectCommand()
{
    return std::make_unique<EffectCommand>();
}

std::unique_ptr<Command> makeSettingsCommand()
{
    return std::make_unique<SettingsCommand>();
}
