#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PedalSession;
class QTextStream;
class UsbBackend;

// The `korvo` program without its process: parses the arguments, runs one
// command against the pedal and prints its result, people's text to `out`
// and `err`, or one JSON object to `out` with --json. Returns the exit code.
class CommandLine
{
public:
    static constexpr const char* Version = KORVO_VERSION;

    CommandLine(QTextStream& out, QTextStream& err);
    ~CommandLine();

    // `bus` stands for the machine's pedals when given (tests), and
    // `documentsFolder` for the user's Documents folder.
    int run(const QStringList& arguments, UsbBackend* bus = nullptr,
            const QString& documentsFolder = {});

    // Ctrl+C. During a firmware write the write stops before its next
    // bootloader command, so that the bootloader is left waiting for one,
    // and the command ends with ExitCode::Interrupted: nothing is returned.
    // Otherwise the program ends now: a pedal left in its bootloader is
    // noted for the next command, and the text says the pedal's state and
    // how to finish what was cut short.
    std::optional<QString> interrupt();
    bool jsonRequested() const { return m_json; }

private:
    QString help() const;
    QString interruptedText() const;

    QTextStream& m_out;
    QTextStream& m_err;
    bool m_json = false;
    bool m_interrupted = false;
    QString m_command;
    PedalSession* m_session = nullptr;
};
