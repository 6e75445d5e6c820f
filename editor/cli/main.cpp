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
            char byte = 0;
            [[maybe_unused]] const auto taken = ::read(interruptPipe[0], &byte, 1);
            const std::optional<QString> ending = commandLine.interrupt();
            if (!ending)
                return; // the command stops where the pedal can be left, and says so
            const QString& text = *ending;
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
    return commandLine.run(QCoreApplication::arguments());
}
