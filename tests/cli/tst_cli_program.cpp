// The installed shape of the command line: the real `korvo` program, started
// as a script starts it, against korvo-pedal-sim on a pseudo-terminal behind
// its modelled USB bridge.

#include "simulator_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Launches the program as a child process for each command and judges it by its exit code, its
// JSON and, through sim.state(), by what reached the simulator. The simulator offers its terminal
// at link, and environment() passes that link to the program as an extra port, so a test must hold
// a live Simulator before it calls run() or start(). Between commands, state lives in the
// simulator and in the temporary home folder, which lets a test build one step on another.
constexpr int CommandTimeoutMs = 120'000;
const QString PortSerial = QStringLiteral("KVPTY100");

struct Result
{
    // Stays -1 when the program has to be killed, so a hang cannot pass for an expected code.
    int exitCode = -1;
    QJsonObject json;
    QString errors;
};

} // namespace

class TestCliProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    // The initialiser uses home, so it must stay declared after it. The tests share this path,
    // which works because each Simulator goes out of scope before the next test starts.
    QString link = home.filePath("pedal");

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.path());
        // One port as path, description and serial, parted by bars. This is how the program finds
        // the simulator's link, and why it reports PortSerial.
        env.insert("KORVO_EXTRA_PORTS", link + "|FT230X Basic UART|" + PortSerial);
        // Taken out so that a value set in the calling shell cannot reach the program.
        env.remove("KORVO_VIRTUAL_PEDAL");
        return env;
    }

    void start(QProcess& korvo, const QStringList& arguments) const
    {
        korvo.setProcessEnvironment(environment());
        korvo.setProgram(QStringLiteral(KORVO_PROGRAM));
        korvo.setArguments(QStringList{"--json"} + arguments);
        korvo.start();
        // A failure here returns from start() alone; run() then finds no process to wait for and
        // gives back -1.
        QVERIFY(korvo.waitForStarted());
    }

    Result run(const QStringList& arguments) const
    {
        QProcess korvo;
        start(korvo, arguments);
        Result result;
        if (!korvo.waitForFinished(CommandTimeoutMs)) {
            korvo.kill();
            return result;
        }
        result.exitCode = korvo.exitCode();
        result.json = QJsonDocument::fromJson(korvo.readAllStandardOutput()).object();
        result.errors = QString::fromUtf8(korvo.readAllStandardError());
        return result;
    }

    static QStringList bridged(int latencyMs, QStringList arguments)
    {
        return arguments << "--realistic"
                         << "--latency" << QString::number(latencyMs);
    }

private slots:
    void commands_data();
    void commands();
    void aPedalAnotherProgramHoldsIsNamed();
    void ctrlCDuringAFirmwareWriteSaysHowToFinish();
};

void TestCliProgram::commands_data()
{
    QTest::addColumn<int>("latencyMs");
    for (int latency : {1, 16})
        QTest::newRow(qPrintable(QString("%1 ms").arg(latency))) << latency;
}

// One pedal, the commands a script runs on it in turn.
void TestCliProgram::commands()
{
    QFETCH(int, latencyMs);
    Simulator sim(bridged(latencyMs, {"--effect", "2", "--link", link}));
    QVERIFY(!sim.path.isEmpty());

    Result devices = run({"devices"});
    QCOMPARE(devices.exitCode, 0);
    const QJsonObject device = devices.json["devices"][0].toObject();
    QCOMPARE(device["serial"].toString(), PortSerial);
    QCOMPARE(device["port"].toString(), link);
    QCOMPARE(device["heldBy"].toArray().size(), 0); // the simulator's side of the terminal

    const Result backup = run({"--port", link, "backup", home.filePath("backups")});
    QCOMPARE(backup.exitCode, 0);
    QVERIFY2(QFile::exists(backup.json["file"].toString()), qPrintable(backup.errors));
    QCOMPARE(backup.json["exit"].toInt(), 0);

    // The backup is a configuration: loaded back with a value changed, the pedal takes it.
    QFile file(backup.json["file"].toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\r');
    file.close();
    // 640 << 13 is 0x500000, written as "00500000" into the first value line, after three header
    // lines. The simulator must report the same number below.
    lines[3] = QByteArray::number(640 << 13, 16).rightJustified(8, '0').toUpper();
    const QString edited = home.filePath("edited.txt");
    QFile out(edited);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\r'));
    out.close();
    const Result load = run({"--serial", PortSerial, "load", edited});
    QCOMPARE(load.exitCode, 0);
    QCOMPARE(sim.state()["effect"].toObject()["words"].toArray()[0].toInteger(), 640 << 13);

    const Result upload = run({"upload", "Xenon Drive"});
    QCOMPARE(upload.exitCode, 0);
    QCOMPARE(upload.json["status"].toString(), QString("Upload complete"));
    QCOMPARE(run({"effect"}).json["effect"].toObject()["name"].toString(), QString("Xenon Drive"));

    // An older image goes in as well; it is too old for the editor, which
    // then refuses everything but the upgrade that brings the newest.
    QCOMPARE(run({"upgrade", "--firmware", "4", "--yes"}).exitCode, 0);
    QCOMPARE(sim.state()["firmwareVersion"].toInt(), 4);
    QCOMPARE(run({"effect"}).exitCode, 6);
    const Result upgrade = run({"upgrade", "--yes"});
    QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.errors));
    QCOMPARE(sim.state()["firmwareVersion"].toInt(), 5);
    const Result effect = run({"effect"});
    QCOMPARE(effect.exitCode, 0);
    QCOMPARE(effect.json["firmware"].toInt(), 5);
}

void TestCliProgram::aPedalAnotherProgramHoldsIsNamed()
{
    Simulator sim({"--link", link});
    QVERIFY(!sim.path.isEmpty());
    // This test holds the pedal's port open, as another program would.
    QFile held(sim.path);
    QVERIFY(held.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const Result effect = run({"effect"});
    QCOMPARE(effect.exitCode, 4);
    // The holder is this test process, so the message must carry its own process id.
    QVERIFY2(effect.json["error"].toString().contains(
                 QString("(process %1)").arg(QCoreApplication::applicationPid())),
             qPrintable(effect.json["error"].toString()));
    // The port's holder has to be found before the program sends anything.
    QCOMPARE(sim.state()["messagesReceived"].toInt(), 0);
}

void TestCliProgram::ctrlCDuringAFirmwareWriteSaysHowToFinish()
{
    // The 16 ms latency draws out the transfer, so the interrupt has time to land inside it.
    Simulator sim(bridged(16, {"--link", link}));
    QVERIFY(!sim.path.isEmpty());
    QProcess korvo;
    start(korvo, {"upgrade", "--yes"});
    QString errors;
    // readAllStandardError() empties the buffer and the macro evaluates this repeatedly, so the
    // text is gathered in errors; the word may also arrive in two pieces.
    QTRY_VERIFY_WITH_TIMEOUT((errors += korvo.readAllStandardError()).contains("Writing"), 60'000);
    ::kill(pid_t(korvo.processId()), SIGINT);
    QVERIFY(korvo.waitForFinished(10'000));
    errors += korvo.readAllStandardError();
    // 130 is 128 + 2, the shell's convention for SIGINT. The program must handle the signal and
    // exit by itself to return it.
    QCOMPARE(korvo.exitCode(), 130);
    QVERIFY2(errors.contains("stays in its bootloader") && errors.contains("korvo upgrade --yes"),
             qPrintable(errors));
    // And the next upgrade finishes it.
    QCOMPARE(run({"upgrade", "--yes"}).exitCode, 0);
    QCOMPARE(sim.state()["firmwareVersion"].toInt(), 5);
}

QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
