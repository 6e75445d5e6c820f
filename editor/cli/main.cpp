#include "command_line.h"
#include "exit_codes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int interruptPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(interruptPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvo"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(CommandLine::Version));

    QTextStream out(stdout);
    QTextStream err(stderr);
    CommandLine commandLine(out, err);

    // Ctrl+C is handled from the event loop, which every wait for the pedal
    // runs: the user hears what state the pedal is left in.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, interruptPipe) == 0) {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            const QString text = commandLine.interruptedText();
            err << "korvo: " << text << '\n';
            err.flush();
            if (commandLine.jsonRequested()) {
                out << QJsonDocument(QJsonObject{{"exit", ExitCode::Interrupted}, {"error", text}})
                           .toJson(QJsonDocument::Compact)
                    << '\n';
                out.flush();
            }
            std::_Exit(ExitCode::Interrupted);
        });
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    QStringList arguments = QCoreApplication::arguments();
    return commandLine.run(arguments.mid(0));
}
