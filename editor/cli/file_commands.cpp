// `korvo save`, `korvo load` and `korvo backup`: the pedal's settings and the
// editor's configuration files.

#include "commands.h"
#include "exit_codes.h"

#include "config/config_file.h"
#include "config/configuration_commands.h"
#include "config/pedal_backups.h"
#include "config/settings_commands.h"
#include "protocol/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace std::chrono_literals;

// After an upload the pedal's settings are read two seconds after its status,
// then the file waiting for them is loaded.
constexpr auto LoadAfterUploadTimeout = 30s;

// Resolves a relative path against the current directory, so results name a full path. The file
// need not exist.
QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// Checks the argument, answers a dry run without linking, then links and lets the configuration
// unit write the file. The other commands here keep the same order, so a usage error or a dry run
// never reaches the pedal.
class SaveCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("save"); }
    QString synopsis() const override { return QStringLiteral("FILE"); }
    QString summary() const override
    {
        return QStringLiteral("The pedal's settings into FILE, in the editor's configuration "
                              "format.");
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() != 1)
            return run.usage(QStringLiteral("save takes one FILE."));
        const QString file = absolute(run.arguments.first());
        if (run.dryRun) {
            run.wouldSend = {CommandRun::effectQueryLine(),
                             QStringLiteral("the settings request, then nothing: the file is "
                                            "written from the reply")};
            return ExitCode::Ok;
        }
        // link() gives an exit code, not a bool: Ok is 0, and any other code is handed to the
        // caller unchanged, before the file is written.
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        const Outcome outcome = run.session.units.configurations.saveConfiguration(file);
        // The path is reported only on Done, so a script that reads a file name from the output
        // can rely on the save having been reported as done.
        if (outcome == Outcome::Done) {
            run.result.insert("file", file);
            run.out << file << '\n';
        }
        return exitCodeOf(outcome);
    }
};

// A load ends in one step or two. loadConfiguration() gives the final outcome when the file fits
// the running effect, or Pending when the file's effect is uploaded first; run() then waits and
// fetches the outcome of the delayed load. Storing comes last and only after a load that is Done.
class LoadCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("load"); }
    QString synopsis() const override
    {
        return QStringLiteral("FILE [--store] [--upload-first]");
    }
    QString summary() const override
    {
        return QStringLiteral("A configuration file onto the pedal. A file for another effect is "
                              "refused unless --upload-first; --store then stores the settings "
                              "in the pedal's memory.");
    }
    QList<QCommandLineOption> options() const override
    {
        return {{QStringLiteral("store"),
                 QStringLiteral("load: store the settings in the pedal's memory once loaded.")},
                {QStringLiteral("upload-first"),
                 QStringLiteral("load: a file for another effect uploads that effect first.")}};
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() != 1)
            return run.usage(QStringLiteral("load takes one FILE."));
        const QString file = absolute(run.arguments.first());
        const bool store = run.isSet(QStringLiteral("store"));
        const bool uploadFirst = run.isSet(QStringLiteral("upload-first"));
        if (run.dryRun)
            return describe(run, file, store);

        PedalSession& session = run.session;
        // The file's own question: whether to upload its effect first.
        session.dialogs.answer = [uploadFirst](const QString& question) -> std::optional<bool> {
            // The question is recognised by how its text begins, so its wording must keep starting
            // with WrongEffectText. Other questions get nullopt, which leaves them undecided here.
            // uploadFirst is captured by value because the handler stays in the session after
            // run() returns.
            if (question.startsWith(ConfigurationCommands::WrongEffectText))
                return uploadFirst;
            return std::nullopt;
        };
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        ConfigurationCommands& configurations = session.units.configurations;
        Outcome outcome = configurations.loadConfiguration(file);
        // Pending means that the upload came first and the file still waits for the pedal's
        // settings. The effect's name is recorded now, so it is in the result even if the load
        // then fails.
        if (outcome == Outcome::Pending) {
            run.result.insert("uploaded", session.units.library.selectedEffectName);
            // The condition turns true once the configuration unit no longer waits for the upload.
            // If that takes longer than the timeout, the command ends with NoAnswer although the
            // effect itself may already be on the pedal.
            if (!session.waitUntil([&] { return !configurations.awaitingUpload(); },
                                   LoadAfterUploadTimeout)) {
                session.dialogs.say(QStringLiteral("The pedal's settings were not read back after "
                                                   "the upload: the file was not loaded."));
                return ExitCode::NoAnswer;
            }
            // The Pending value has to be replaced before it is mapped, since exitCodeOf() turns
            // Pending into Failed.
            outcome = configurations.lastLoadOutcome();
        }
        // The hint needs all three conditions: a refusal with no declined question has another
        // cause, which --upload-first would not cure.
        if (outcome == Outcome::Refused && !uploadFirst && !session.dialogs.declined.isEmpty())
            session.dialogs.say(QStringLiteral("Add --upload-first to upload the file's effect "
                                               "first."));
        if (outcome != Outcome::Done)
            return exitCodeOf(outcome);
        run.result.insert("file", file);
        // The load is already done here, so a failed store leaves "file" in the result without
        // "stored", and ends with NoAnswer whichever outcome storeSettings() gave.
        if (store && session.units.settings.storeSettings() != Outcome::Done)
            return ExitCode::NoAnswer;
        run.result.insert("stored", store);
        return ExitCode::Ok;
    }

private:
    // The dry run of load. It reads the file and parses its header without linking, so an
    // unreadable or malformed file gives FileError here too.
    static int describe(CommandRun& run, const QString& file, bool store)
    {
        QString error;
        const QString text = ConfigurationCommands::readConfigurationFile(file, &error);
        ConfigurationError problem;
        // Empty text skips the parser and counts as no header. The message below prefers the
        // reading error and falls back to the parser's line and reason when there is none.
        const auto header = text.isEmpty() ? std::nullopt : readConfigurationHeader(text, problem);
        if (!header) {
            run.session.dialogs.say(
                error.isEmpty() ? QStringLiteral("%1 is no configuration file: line %2: %3")
                                      .arg(file)
                                      .arg(problem.line)
                                      .arg(problem.reason)
                                : error);
            return ExitCode::FileError;
        }
        // The header holds the count as hexadecimal text: "10" means 16 parameters. Text that is
        // not hexadecimal gives 0.
        const int count = int(header->parameterCount.toUInt(nullptr, 16));
        run.wouldSend = {
            CommandRun::effectQueryLine(),
            QStringLiteral("the settings request (a backup of what the pedal holds)"),
            QStringLiteral("a parameter message for each of the %1 values that differ from the "
                           "pedal's, and a reverse message for each reverse flag that differs")
                .arg(count)};
        if (store)
            run.wouldSend << PedalMessages::storeSettings(count).hex +
                                 QStringLiteral("  store the settings");
        return ExitCode::Ok;
    }
};

// backUp() reports in two places: the returned text holds an error, and lastBackup holds the path
// written. An error ends the command first; no error and no path means there was nothing to back
// up; no error with a path is success.
class BackupCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("backup"); }
    QString synopsis() const override { return QStringLiteral("[DIR]"); }
    QString summary() const override
    {
        return QStringLiteral("The pedal's settings backed up as the editor's automatic backup "
                              "does, into the editor's Backups folder or DIR.");
    }
    int run(CommandRun& run) override
    {
        if (run.arguments.size() > 1)
            return run.usage(QStringLiteral("backup takes at most one DIR."));
        PedalBackups& backups = run.session.units.backups;
        // Only a DIR from the command line is made absolute; the default folder is taken as the
        // backup unit gives it.
        const QString folder =
            run.arguments.isEmpty() ? backups.folder() : absolute(run.arguments.first());
        if (run.dryRun) {
            run.wouldSend = {CommandRun::effectQueryLine(),
                             QStringLiteral("the settings request; the backup goes to %1")
                                 .arg(QDir::toNativeSeparators(folder))};
            return ExitCode::Ok;
        }
        if (const int linked = run.link(); linked != ExitCode::Ok)
            return linked;
        // Cleared just before the call because an empty value is read below as "nothing written";
        // a path left from an earlier backup would be reported as this one's.
        backups.lastBackup.clear();
        const QString error = backups.backUp(folder);
        if (!error.isEmpty()) {
            run.session.dialogs.say(QStringLiteral("No backup was made: ") + error);
            // The exit code depends on how the message begins: a failed write gives FileError, any
            // other error NoAnswer. Rewording that message in the backup unit changes the exit
            // code unless this prefix follows.
            return error.startsWith(QLatin1String("no backup could be written"))
                       ? ExitCode::FileError
                       : ExitCode::NoAnswer;
        }
        if (backups.lastBackup.isEmpty()) {
            run.session.dialogs.say(QStringLiteral("The pedal runs no effect of the catalogue: "
                                                   "there is nothing to back up."));
            return ExitCode::Refused;
        }
        run.result.insert("file", backups.lastBackup);
        run.out << backups.lastBackup << '\n';
        return ExitCode::Ok;
    }
};

} // namespace

std::unique_ptr<Command> makeSaveCommand()
{
    return std::make_unique<SaveCommand>();
}

std::unique_ptr<Command> makeLoadCommand()
{
    return std::make_unique<LoadCommand>();
}

std::unique_ptr<Command> makeBackupCommand()
{
    return std::make_unique<BackupCommand>();
}
