#pragma once

#include "pedal_session.h"

#include <QCommandLineOption>
#include <QJsonObject>
#include <QStringList>

class QTextStream;

// What a command runs with: its arguments, the pedal's session, and where its
// result goes (stdout for people, the JSON object for scripts).
struct CommandRun
{
    QStringList arguments; // the command's own, after its name
    std::function<bool(const QString&)> isSet;
    std::function<QString(const QString&)> value;
    bool dryRun = false;
    PedalChoice choice;
    PedalSession& session;
    QTextStream& out;
    QJsonObject& result;
    // What --dry-run says would be sent, in order.
    QStringList wouldSend;

    // A usage error of the command's arguments, said and returned.
    int usage(const QString& text);
    // The first line of every --dry-run list: the query each link starts with.
    static QString effectQueryLine();
    // The session's link to the chosen pedal; ExitCode::Ok or why not.
    int link() { return session.linkChosen(choice); }
};

// One command of `korvo`: its name, what it takes, and one run that returns
// the exit code.
class Command
{
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    // "FILE [--store]": what follows the name in the usage line.
    virtual QString synopsis() const { return {}; }
    virtual QString summary() const = 0;
    virtual QList<QCommandLineOption> options() const { return {}; }
    virtual int run(CommandRun& run) = 0;
};

// Every command, in the order `korvo --help` lists them.
std::vector<std::unique_ptr<Command>> allCommands();
