/*
 * Turns one line of text into calls on the simulated pedal or its server and returns the answer as
 * text. The line is split into words, and a chain of tests looks at the first word and, for many
 * commands, at the word count and whether the numbers parse; the first test that holds does the
 * work and returns. A line that passes none of them ends at the "unknown command" error, and so
 * does a move with a malformed number.
 */
#include "control_commands.h"

#include "pty_server.h"
#include "state_json.h"
#include "virtual_pedal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {
const QString Ok = QStringLiteral("ok");

QString error(const QString& text)
{
    return QStringLiteral("error: ") + text;
}

// A failed parse stores 0 in value. The branches below share a, b and c, and each uses only those
// its own condition has just parsed.
bool toInt(const QString& text, int& value, int base = 10)
{
    bool ok = false;
    value = text.toInt(&ok, base);
    return ok;
}
} // namespace

QString runControlCommand(VirtualPedal& pedal, PtyServer* server, const QString& line, bool& quit)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line gets an empty answer, for which main prints nothing.
    if (words.isEmpty())
        return {};
    const QString& command = words[0];
    int a = 0, b = 0, c = 0;

    if (command == "move" && words.size() == 4 && toInt(words[1], a) && toInt(words[2], b) &&
        toInt(words[3], c))
        return pedal.moveControl(std::uint8_t(a), b, c) ? Ok : error("no such parameter or value");
    int from = 0, to = 0, steps = 0, ms = 0;
    if (command == "turn" && words.size() == 7 && toInt(words[1], a) && toInt(words[2], b) &&
        toInt(words[3], from) && toInt(words[4], to) && toInt(words[5], steps) &&
        toInt(words[6], ms) && ms >= 0)
        return pedal.turnControl(std::uint8_t(a), b, from, to, steps, std::chrono::milliseconds(ms))
                   ? Ok
                   : error("no such parameter, value or step count");
    if (command == "bank" && words.size() == 2 && toInt(words[1], a))
        return pedal.selectBank(a) ? Ok : error("not in bank mode or no such bank");
    if (command == "state")
        return QString::fromUtf8(
            QJsonDocument(pedalStateJson(pedal)).toJson(QJsonDocument::Compact));
    if (command == "violations" && words.size() == 1)
        return QString::fromUtf8(
            QJsonDocument(pedalViolationsJson(pedal)).toJson(QJsonDocument::Compact));
    if (command == "violations" && words.size() == 2 && words[1] == "clear") {
        pedal.clearViolations();
        return Ok;
    }
    if (command == "line" && words.size() == 3) {
        // Bytes the host wrote before it changed the line were sent at the old one.
        if (server)
            server->takeWhatArrived();
        // parseLineText takes rate and frame as one text, such as "115200 8E1", so the two words
        // are joined again.
        const auto line = parseLineText(words[1] + QLatin1Char(' ') + words[2]);
        if (!line)
            return error("no such line: " + words[1] + QLatin1Char(' ') + words[2] +
                         " (baud rate, then e.g. 8N1 or 8E1)");
        pedal.setLineSettings(*line);
        return Ok;
    }
    if (command == "received" && words.size() == 2 && toInt(words[1], a)) {
        // The complete messages received from the a-th on, in hex.
        QJsonArray messages;
        const QList<QByteArray>& all = pedal.application().receivedMessages();
        // A negative start counts as 0 and one past the end gives an empty array, so a test can
        // keep asking with the number of messages it has already seen.
        for (qsizetype i = std::max(a, 0); i < all.size(); ++i)
            messages.append(QString::fromLatin1(all[i].toHex().toUpper()));
        return QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact));
    }
    if (command == "silent" && words.size() == 2) {
        // Any word other than "on" ends the silence.
        pedal.faults.silent = words[1] == "on";
        return Ok;
    }
    if (command == "split" && words.size() == 3 && toInt(words[1], a) && toInt(words[2], b)) {
        pedal.faults.splitPieces = std::max(a, 1);
        pedal.faults.splitGap = std::chrono::milliseconds(b);
        return Ok;
    }
    if (command == "drop" && words.size() == 2 && toInt(words[1], a)) {
        pedal.faults.dropBytes = a;
        return Ok;
    }
    if (command == "nack" && words.size() == 2 && words[1] == "off") {
        pedal.setNackFault(std::nullopt);
        return Ok;
    }
    // CODE is read in base 16: "nack 31 2" strikes Write Memory (0x31) at its data stage, once,
    // unless the fourth word is "always".
    if (command == "nack" && words.size() >= 3 && toInt(words[1], a, 16) && toInt(words[2], b)) {
        pedal.setNackFault(Bootloader::NackFault{std::uint8_t(a), b,
                                                 !(words.size() == 4 && words[3] == "always")});
        return Ok;
    }
    if (command == "disconnect-after" && words.size() == 2 && toInt(words[1], a)) {
        pedal.faults.disconnectAfterWrites = a;
        return Ok;
    }
    if (command == "unplug") {
        // With a server the call goes to the server alone; the pedal is unplugged directly only
        // without one.
        if (server)
            server->unplug();
        else
            pedal.unplug();
        return Ok;
    }
    if (command == "plug") {
        if (!server) {
            pedal.plugIn();
            return Ok;
        }
        return server->plugIn() ? QStringLiteral("ok ") + server->path()
                                : error(server->errorString());
    }
    if (command == "quit") {
        // Only the flag is set, so the caller can still print the answer before it stops.
        quit = true;
        return Ok;
    }
    return error(QStringLiteral("unknown command: ") + line.trimmed());
}
