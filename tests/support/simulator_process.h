/*
 * Runs the simulator as a child process and talks to it in lines: each command written to its
 * stdin is followed by reading one line from its stdout. The first line it prints is the
 * terminal's path, taken by the constructor before any command goes out. State and violations come
 * back as JSON on such a line.
 */
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// korvo-pedal-sim as a user starts it: a pseudo-terminal, and commands on stdin.
class Simulator
{
public:
    explicit Simulator(QStringList arguments)
    {
        // The trace goes to a file: a pipe nobody reads would stall the simulator.
        m_process.setStandardErrorFile(m_dir.filePath("stderr"));
        m_process.setProgram(QStringLiteral(KORVO_PEDAL_SIM));
        m_process.setArguments(arguments);
        m_process.start();
        // Stays empty when the program could not be started.
        if (m_process.waitForStarted())
            path = readLine();
    }
    // Fails the running test when the pedal recorded a violation (see EditorRig).
    ~Simulator()
    {
        // Asked before "quit", since only a running simulator can answer.
        if (QTest::currentTestFunction() && m_process.state() == QProcess::Running) {
            QStringList texts;
            for (const QJsonValue& v : violations())
                texts << v["kind"].toString() + ": " + v["text"].toString();
            const QString description = "korvo-pedal-sim recorded " +
                                        QString::number(texts.size()) + " violation(s):\n  " +
                                        texts.join("\n  ");
            QTest::qVerify(texts.isEmpty(), "the pedal recorded no violation",
                           qPrintable(description), __FILE__, __LINE__);
        }
        m_process.write("quit\n");
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    // Reads the answer even where the caller ignores it; left unread, it would be taken for the
    // next command's.
    QString command(const QByteArray& line)
    {
        m_process.write(line + '\n');
        return readLine();
    }
    QJsonObject state() { return QJsonDocument::fromJson(command("state").toUtf8()).object(); }
    QJsonArray violations()
    {
        return QJsonDocument::fromJson(command("violations").toUtf8()).array();
    }
    QByteArray errors()
    {
        QFile file(m_dir.filePath("stderr"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString path;

private:
    QString readLine()
    {
        QElapsedTimer clock;
        clock.start();
        // Looks for a buffered line before waiting, then waits in steps of 100 ms for up to 5
        // seconds.
        while (!m_process.canReadLine() && clock.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Declared before the process, so the folder holding its trace is removed after the process
    // object has gone.
    QTemporaryDir m_dir;
    QProcess m_process;
};
