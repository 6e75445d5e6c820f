/*
 * Supplies what the commands share: the usage error, the query line and the list of commands
 * itself.
 */
#include "command.h"

#include "exit_codes.h"

#include "protocol/messages.h"

QString CommandRun::effectQueryLine()
{
    return PedalMessages::effectQuery().hex + QStringLiteral("  the effect query");
}

int CommandRun::usage(const QString& text)
{
    session.dialogs.say(text);
    return ExitCode::Usage;
}

#include "commands.h"

std::vector<std::unique_ptr<Command>> allCommands()
{
    std::vector<std::unique_ptr<Command>> commands;
    // Each call builds new objects owned by the returned vector, so a raw pointer taken from it is
    // good only while that vector lives.
    for (auto make : {makeDevicesCommand, makeEffectsCommand, makeEffectCommand,
                      makeSettingsCommand, makeSaveCommand, makeLoadCommand, makeBackupCommand,
                      makeSetCommand, makeUploadCommand, makeLoadIrCommand, makeUpgradeCommand,
                      makeEraseCommand})
        commands.push_back(make());
    return commands;
}
