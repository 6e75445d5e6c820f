/*
 * Parses the arguments, picks one command, runs it in a session on the given bus or the machine's
 * own, and prints the outcome. Text for people is gathered in a buffer while a JSON object is
 * filled beside it, and one closing step chooses which of the two reaches the output stream.
 * Interruption works through two shared members: the session pointer, set only while a command has
 * its session, and a flag that the firmware upgrade reads through a callback.
 */
#include "command_line.h"

#include "command.h"
#include "exit_codes.h"

#include "pty_server.h"
#include "usb/combined_backend.h"
#include "usb/serial_port_backend.h"
#include "usb/virtual_pedal_backend.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <utility>

namespace {

const QCommandLineOption PortOption(QStringLiteral("port"),
                                    QStringLiteral("The pedal on this serial port."),
                                    QStringLiteral("PORT"));
const QCommandLineOption SerialOption(QStringLiteral("serial"),
                                      QStringLiteral("The pedal with this USB serial number."),
                                      QStringLiteral("SERIAL"));
const QCommandLineOption VirtualOption(QStringLiteral("virtual-pedal"),
                                       QStringLiteral("The built-in virtual pedal."));
const QCommandLineOption DryRunOption(QStringLiteral("dry-run"),
                                      QStringLiteral("Say what would be sent; send nothing."));
const QCommandLineOption JsonOption(QStringLiteral("json"),
                                    QStringLiteral("One JSON object on standard output."));
const QCommandLineOption YesOption(QStringLiteral("yes"),
                                   QStringLiteral("Answer yes to the command's questions."));
const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("This help, or a command's."));
const QCommandLineOption VersionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("The version."));

const QString ExitCodesText = QStringLiteral(
    "Exit codes:\n"
    "  0  done                         5  the pedal did not answer\n"
    "  1  the pedal reported a failure 6  refused before anything was sent\n"
    "  2  usage                        7  file error\n"
    "  3  no pedal found               8  a firmware step failed (in its bootloader)\n"
    "  4  another program holds it     9  the upload's status stayed unknown\n"
    "  130  interrupted\n");

// What an exit code means, where nothing more was said.
QString exitText(int code)
{
    // Codes without a case here, such as Usage and Interrupted, fall through to the general
    // "Failed.".
    switch (code) {
    case ExitCode::Failed: return QStringLiteral("The pedal reported a failure.");
    case ExitCode::NoPedal: return QStringLiteral("No pedal found.");
    case ExitCode::PedalHeld: return QStringLiteral("Another program holds the pedal.");
    case ExitCode::NoAnswer: return QStringLiteral("The pedal did not answer.");
    case ExitCode::Refused: return QStringLiteral("Refused: nothing was sent.");
    case ExitCode::FileError: return QStringLiteral("A file could not be read or written.");
    case ExitCode::FirmwareStepFailed:
        return QStringLiteral("A firmware step failed: the pedal stays in its bootloader.");
    case ExitCode::UploadUnconfirmed: return QStringLiteral("The pedal did not confirm the upload.");
    }
    return QStringLiteral("Failed.");
}

// The machine's pedals: the FTDI bridges, a korvo-pedal-sim's terminal where
// one serves, and the virtual pedal when asked for.
struct MachineBus
{
    // The port list is put together in a lambda because it must be complete when the backend is
    // constructed. Ports named in the environment variable come before the default link.
    explicit MachineBus(bool virtualPedal)
        : serialPorts([] {
              QList<ExtraPort> extra = SerialPortBackend::parseExtraPorts(
                  qEnvironmentVariable(SerialPortBackend::ExtraPortsVariable));
              extra.append({PtyServer::defaultLinkPath(), PedalLinker::PedalBridgeDescription,
                            PtyServer::DefaultLinkSerialNumber});
              return extra;
          }())
    {
        bus.add(serialPorts);
        if (virtualPedal)
            bus.add(virtualPedals);
    }
    SerialPortBackend serialPorts;
    VirtualPedalBackend virtualPedals;
    // Declared last, so it is destroyed before the two backends that were added to it.
    CombinedBackend bus;
};

} // namespace

CommandLine::CommandLine(QTextStream& out, QTextStream& err) : m_out(out), m_err(err) {}

CommandLine::~CommandLine() = default;

QString CommandLine::help() const
{
    QString text = QStringLiteral(
        "Usage: korvo [OPTIONS] COMMAND [ARGUMENTS]\n"
        "The Korvo pedal from the command line: one command, then the program ends.\n\n"
        "Commands:\n");
    for (const auto& command : allCommands()) {
        // A command without a synopsis would leave a space after its name; trimmed() takes it off.
        const QString usage = (command->name() + QLatin1Char(' ') + command->synopsis()).trimmed();
        text += QStringLiteral("  %1\n      %2\n").arg(usage, command->summary());
    }
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& option : {PortOption, SerialOption, VirtualOption, DryRunOption,
                                             JsonOption, YesOption, HelpOption, VersionOption}) {
        // One-letter names get one dash and longer ones two, so the help option shows as "-h,
        // --help" and the port option as "--port PORT".
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString shown = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            shown += QLatin1Char(' ') + option.valueName();
        text += QStringLiteral("  %1\n      %2\n").arg(shown, option.description());
    }
    return text + QLatin1Char('\n') + ExitCodesText;
}

// Goes from the checks that need no pedal to the one step that may: parsing, version and help, the
// command's name, its options, and only then a session. Every return passes through finish(), so
// --json gives an object for usage errors too.
int CommandLine::run(const QStringList& arguments, UsbBackend* testBus,
                     const QString& documentsFolder)
{
    const auto commands = allCommands();
    QCommandLineParser parser;
    // With this mode "-yes" means --yes, not the three short options -y -e -s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({PortOption, SerialOption, VirtualOption, DryRunOption, JsonOption,
                       YesOption, HelpOption, VersionOption});
    // The options of all commands are registered before the command is known, since parse()
    // rejects any it has not been told of. When two commands share a name, addOption() refuses the
    // second and the first serves both.
    for (const auto& command : commands) {
        for (const QCommandLineOption& option : command->options())
            parser.addOption(option);
    }
    // Looked up in the raw arguments ahead of parse(), because a parse that fails must already be
    // reported as JSON.
    m_json = arguments.contains(QStringLiteral("--json"));

    QJsonObject result;
    QString humanText;
    // Collects in a string instead of writing to m_out, so that with --json this text can be left
    // out.
    QTextStream human(&humanText);
    QStringList said;
    // Prints the result and hands the code back. An `error` passed here goes to the error stream
    // and into `said`; the session's messages were printed as they came, so they are only copied
    // into `said`.
    auto finish = [&](int code, const QString& error = {}) {
        if (!error.isEmpty()) {
            said << error;
            m_err << "korvo: " << error << '\n';
        }
        if (m_json) {
            result.insert("command", m_command.isEmpty() ? QJsonValue() : QJsonValue(m_command));
            result.insert("exit", code);
            result.insert("messages", QJsonArray::fromStringList(said));
            // The last message serves as the error. If a command returns NoPedal without a word,
            // "error" becomes "No pedal found.".
            if (code != ExitCode::Ok)
                result.insert("error", said.isEmpty() ? exitText(code) : said.last());
            m_out << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        } else {
            m_out << humanText;
        }
        m_out.flush();
        m_err.flush();
        return code;
    };

    // parse() skips the first argument as the program's name, so the list must include it.
    if (!parser.parse(arguments))
        return finish(ExitCode::Usage, parser.errorText() + QStringLiteral(" (see korvo --help)"));
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(VersionOption)) {
        result.insert("version", QString::fromLatin1(Version));
        human << "korvo " << Version << '\n';
        return finish(ExitCode::Ok);
    }
    bool wantsHelp = parser.isSet(HelpOption);
    // `korvo help upgrade` becomes the same as `korvo upgrade --help`, and `korvo help` alone
    // leaves the list empty and gets the general help.
    if (!positional.isEmpty() && positional.first() == QLatin1String("help")) {
        positional.removeFirst();
        wantsHelp = true;
    }
    if (positional.isEmpty()) {
        if (wantsHelp) {
            human << help();
            return finish(ExitCode::Ok);
        }
        // Help nobody asked for goes to the error stream, and the exit code is a usage error.
        m_err << help();
        return finish(ExitCode::Usage, QStringLiteral("No command given."));
    }
    m_command = positional.takeFirst();
    Command* command = nullptr;
    for (const auto& candidate : commands) {
        if (candidate->name() == m_command)
            command = candidate.get();
    }
    if (!command) {
        const QString unknown = m_command;
        // Cleared so that the JSON has null for "command" rather than a name that does not exist.
        m_command.clear();
        return finish(ExitCode::Usage,
                      QStringLiteral("No command \"%1\" (see korvo --help).").arg(unknown));
    }
    if (wantsHelp) {
        human << "Usage: korvo [OPTIONS] " << command->name() << ' ' << command->synopsis()
              << '\n'
              << command->summary() << '\n';
        return finish(ExitCode::Ok);
    }
    // An option of another command is a mistake, not something to ignore.
    const QList<QCommandLineOption> ownOptions = command->options();
    for (const auto& other : commands) {
        if (other.get() == command)
            continue;
        for (const QCommandLineOption& option : other->options()) {
            // An option that both commands declare under the same names belongs to the chosen one
            // too, so it is let through.
            const bool own = std::any_of(ownOptions.cbegin(), ownOptions.cend(),
                                         [&](const QCommandLineOption& mine) {
                                             return mine.names() == option.names();
                                         });
            if (!own && parser.isSet(option.names().first()))
                return finish(ExitCode::Usage,
                              QStringLiteral("--%1 does not go with %2.")
                                  .arg(option.names().first(), command->name()));
        }
    }
    if (parser.isSet(PortOption) && parser.isSet(SerialOption))
        return finish(ExitCode::Usage, QStringLiteral("Choose the pedal by --port or --serial, "
                                                      "not both."));

    // An environment value that is unset or not a number reads as 0 and leaves the choice to the
    // option.
    const bool virtualPedal = parser.isSet(VirtualOption) ||
                              qEnvironmentVariableIntValue(VirtualPedalBackend::EnableVariable) != 0;
    // Declared before `session`, which uses its bus, so that it is destroyed after it. With a test
    // bus it stays null and is not touched.
    std::unique_ptr<MachineBus> machine;
    if (!testBus)
        machine = std::make_unique<MachineBus>(virtualPedal);
    PedalSession session(testBus ? *testBus : machine->bus, m_err, documentsFolder);
    // From here until it is cleared below, interrupt() can reach the session, which is a local of
    // this call.
    m_session = &session;
    session.dialogs.yes = parser.isSet(YesOption);

    // `positional` now holds only what followed the command's name. The two lambdas refer to the
    // local parser, so neither may be kept beyond this call. An option not given yields an empty
    // string in the choice.
    CommandRun run{positional,
                   [&parser](const QString& name) { return parser.isSet(name); },
                   [&parser](const QString& name) { return parser.value(name); },
                   parser.isSet(DryRunOption),
                   {parser.value(PortOption), parser.value(SerialOption)},
                   session,
                   human,
                   result,
                   {}};
    session.units.firmwareUpgrade.stopRequested = [this] { return m_interrupted; };
    int code = command->run(run);
    // An interruption overrides whatever the command returned, even Ok. The text has to be made
    // while m_session is still set, since it depends on the session's state.
    if (m_interrupted) {
        session.dialogs.say(interruptedText());
        code = ExitCode::Interrupted;
    }
    if (run.dryRun) {
        result.insert("dryRun", true);
        result.insert("wouldSend", QJsonArray::fromStringList(run.wouldSend));
        for (const QString& message : run.wouldSend)
            human << "would send: " << message << '\n';
    }
    // interrupt() does the same on its own path, where the program ends without coming back here.
    session.rememberBootloader();
    // The pedal is left as a closed editor leaves it: free for the next program.
    if (session.units.link.isOpen()) {
        session.context.state.showUsbErrors = false;
        session.units.link.UsbClose();
    }
    // Copied before finish() runs, which builds "messages" and "error" from this list.
    said = session.dialogs.messages;
    // The session dies when this function returns, so the pointer must not outlast it.
    m_session = nullptr;
    return finish(code);
}

std::optional<QString> CommandLine::interrupt()
{
    if (m_session && m_session->units.firmwareUpgrade.running()) {
        // exchange() returns the old value, so only the first interruption prints the notice; a
        // second just returns nothing again.
        if (!std::exchange(m_interrupted, true))
            m_session->dialogs.say(QStringLiteral("Stopping the firmware write once the chunk "
                                                  "being written is in..."));
        return std::nullopt;
    }
    // Without a session no command is at work, and there is no bootloader state to note.
    if (m_session)
        m_session->rememberBootloader();
    return interruptedText();
}

QString CommandLine::interruptedText() const
{
    if (!m_session)
        return QStringLiteral("Interrupted.");
    const EditorState& state = m_session->context.state;
    // Tested before the upload: if both flags are set, the bootloader text is the one given.
    if (state.pedalInBootloader)
        return QStringLiteral(
            "Interrupted: the pedal stays in its bootloader, its firmware possibly incomplete. "
            "Run `korvo upgrade --yes` again to finish, or switch the pedal off and on to "
            "restart it.");
    if (state.pedalTakingImage)
        return QStringLiteral("Interrupted during an upload: the pedal may hold part of the "
                              "effect's image. Upload the effect again.");
    return QStringLiteral("Interrupted.");
}
