// korvo-pedal-sim: the Korvo pedal on a pseudo-terminal. Prints the terminal's
// path, serves until stopped, and takes control commands on standard input.

#include "catalogue.h"
#include "control_commands.h"
#include "pty_server.h"
#include "virtual_pedal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Registers the options, parses the command line and turns it into PedalOptions. The parser
// belongs to main, which later asks it for "link" and "trace" by name, so those two are registered
// here but not read.
PedalOptions parseOptions(QCommandLineParser& parser, const QCoreApplication& app)
{
    const QCommandLineOption effect("effect", "Stored effect number (0x01..0x3F).", "number", "1");
    const QCommandLineOption parameters(
        "parameters", "Store a made-up image with this many parameters.", "count", "8");
    const QCommandLineOption empty("empty", "Start with no effect stored.");
    const QCommandLineOption firmware("firmware", "Firmware version reported (255: none).",
                                      "version", "5");
    const QCommandLineOption bankMode("bank-mode", "Start in FX bank mode.");
    const QCommandLineOption bank("bank", "Active bank in bank mode (0..2).", "bank", "0");
    const QCommandLineOption bootloader("bootloader", "Start in the bootloader.");
    const QCommandLineOption realistic("realistic",
                                       "Take the time a real pedal takes (wire, flash, latency).");
    const QCommandLineOption latency("latency", "USB bridge latency timer in ms (1..255).", "ms",
                                     "16");
    parser.addOptions(
        {effect, parameters, empty, firmware, bankMode, bank, bootloader, realistic, latency});
    parser.addOption({"trace", "Log the bytes received, in hex, on standard error."});
    parser.addOption({"link",
                      "Keep a symbolic link to the terminal at this path (default: " +
                          PtyServer::defaultLinkPath() + ", where the editor looks).",
                      "path"});
    parser.addHelpOption();
    // process() ends the program itself on --help or an unknown option, so nothing below runs in
    // those cases.
    parser.process(app);

    PedalOptions options;
    // Base 0 makes toUInt accept 0x1F as well as 31. Text that is no number yields 0, the same as
    // --empty.
    options.effectNumber =
        parser.isSet(empty) ? 0 : std::uint8_t(parser.value(effect).toUInt(nullptr, 0));
    options.parameterCount = parser.value(parameters).toInt();
    // The catalogue's own image, unless a made-up one with a parameter count is asked for.
    if (!parser.isSet(parameters) && options.effectNumber != 0)
        options.image = catalogueImage(options.effectNumber).value_or(QByteArray());
    options.firmwareVersion = std::uint8_t(parser.value(firmware).toUInt(nullptr, 0));
    options.bankMode = parser.isSet(bankMode);
    options.bank = std::uint8_t(parser.value(bank).toUInt());
    options.startInBootloader = parser.isSet(bootloader);
    options.realisticTiming = parser.isSet(realistic);
    // Unreadable text counts as 0 and is raised to 1 ms; 1000 is lowered to 255.
    options.latencyTimer =
        std::chrono::milliseconds(std::clamp(parser.value(latency).toInt(), 1, 255));
    return options;
}

} // namespace

// The options build the pedal, the server is built around it, and the event loop then drives the
// program. The pedal is declared before the server, so it is still there when the server is
// destroyed.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("korvo-pedal-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription("The Korvo pedal, served on a pseudo-terminal.");
    const PedalOptions options = parseOptions(parser, app);

    VirtualPedal pedal(options);
    PtyServer server(pedal,
                     parser.isSet("link") ? parser.value("link") : PtyServer::defaultLinkPath());
    if (!server.open()) {
        std::fprintf(stderr, "korvo-pedal-sim: cannot open a pseudo-terminal: %s\n",
                     qPrintable(server.errorString()));
        return 1;
    }
    QTextStream out(stdout);
    // Qt::endl flushes, so a program that started the simulator can read the path at once, as the
    // first line and ahead of any command's answer.
    out << server.path() << Qt::endl;

    if (parser.isSet("trace")) {
        // The trace goes to standard error, which keeps standard output to the path and the
        // answers.
        QObject::connect(&server, &PtyServer::received, [](const QByteArray& bytes) {
            std::fprintf(stderr, "received: %s\n", bytes.toHex(' ').toUpper().constData());
        });
    }

    // Control commands, one a line, on standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Reads once for each activation; the notifier fires again while input is left. The locals of
    // main taken by reference outlive the event loop that runs this.
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // 0 is the end of input and a negative result an error. Left enabled, the notifier would
        // keep firing on a closed input.
        if (n <= 0) {
            input.setEnabled(false); // standard input closed: serve on until stopped
            return;
        }
        // A read can end in the middle of a line, so the rest is kept for the next call: "ba" and
        // then "nk 1\nsta" runs "bank 1" and leaves "sta" waiting.
        static QByteArray partial;
        partial.append(buffer, n);
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(partial.left(end));
            partial.remove(0, end + 1);
            bool quit = false;
            const QString answer = runControlCommand(pedal, &server, line, quit);
            if (!answer.isEmpty())
                out << answer << Qt::endl;
            server.flush();
            // quit() only tells the event loop to stop, so complete lines already read after this
            // one are still run.
            if (quit)
                QCoreApplication::quit();
        }
    });
    return app.exec();
}
