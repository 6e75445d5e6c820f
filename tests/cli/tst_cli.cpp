// The command line's commands run in-process against the virtual pedal, as
// scripts run them: the exit code, the JSON a script reads, and what the
// pedal holds afterwards. Links no Qt Widgets and no Qt Gui.

#include "catalogue.h"
#include "catalogue_effects.h"
#include "cli/command_line.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"
#include "wav_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

namespace {

// Runs commands against a simulated pedal, mostly from one table. commands_data() describes a case
// as arguments, a Pedal to build, the exit code, the JSON keys that must be there and a Check for
// the rest. commands() turns a row into files, a new pedal and a temporary home folder, runs the
// command, calls the Check and then looks at the protocol violations the pedal noted. The other
// two tests keep one pedal over several commands, because they are about what remains between
// runs.
struct Pedal
{
    std::uint8_t effectNumber = 1;
    bool bankMode = false;
    // Set on the pedal after it is built and before the command runs. Left empty for a healthy
    // pedal; commands() tests for that, since calling an empty std::function throws.
    std::function<void(PedalFaults&)> faults;
};

using Check = std::function<void(VirtualPedal& pedal, const QJsonObject& json, const QDir& home)>;

// An effect's number is its position in catalogueEffects(). A name that is not in the list gives
// -1, so the spelling must match exactly.
int catalogueNumber(const QString& name)
{
    return int(catalogueEffects().indexOf(name));
}

// The pedal's word of parameter `index` of its running effect.
std::uint32_t word(VirtualPedal& pedal, int index)
{
    // The raw word, not the pot's value: values sit 13 bits up, so a pot set to 700 reads 700 <<
    // 13 = 5734400 (0x578000) here.
    return pedal.state().active().parameterWords[size_t(index)];
}

// A configuration of Tape Echo: Save writes one, the test changes a value.
QString tapeEchoConfiguration(const QDir& home, int firstValue)
{
    const int number = catalogueNumber(QStringLiteral("Tape Echo"));
    PedalOptions options;
    options.effectNumber = std::uint8_t(number);
    options.image = catalogueImage(number).value();
    // A pedal of its own, so that what save does here leaves no trace in the hostWrites() of the
    // pedal the calling test looks at.
    VirtualPedalBackend bus(options);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const QString path = home.filePath(QStringLiteral("tape.txt"));
    if (CommandLine(out, err).run({"korvo", "save", path}, &bus, home.path()) != 0)
        qFatal("save failed: %s", qPrintable(errText));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    file.close();
    // The first value line follows the three header lines; lines end in CR.
    QList<QByteArray> lines = text.split('\r');
    if (lines.size() < 5)
        qFatal("not a configuration: %s", text.constData());
    // Value lines are eight upper-case hex digits of the shifted word. For 300, 300 << 13 is
    // 0x258000, and padding makes it "00258000".
    lines[3] = QByteArray::number(firstValue << 13, 16).rightJustified(8, '0').toUpper();
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Joined with the same CR it was split at, so nothing but the changed line differs. The QFile
    // closes on return, which flushes the text before the command under test reads it.
    file.write(lines.join('\r'));
    return path;
}

// A short mono impulse response at the pedal's rate, in 24 bits.
QString impulseResponseFile(const QDir& home)
{
    QByteArray samples;
    // A plain ramp: the last sample is 999 * 7919 = 7911081, below the mask 0x7FFFFF (8388607), so
    // the samples stay positive in signed 24 bits and none wraps.
    for (int i = 0; i < 1000; ++i)
        put(samples, quint32((i * 7919) & 0x7FFFFF), 3);
    const QString path = home.filePath(QStringLiteral("room.wav"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wavFile(1, 1, 48000, 24, samples));
    return path;
}

} // namespace

// Lets addColumn() and QFETCH carry these types through Qt's meta-type system. The macro has to
// stand at global scope, hence after the closed namespace.
Q_DECLARE_METATYPE(Pedal)
Q_DECLARE_METATYPE(Check)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void dryRunSendsNothing();
    void anUpgradeCutShortIsFinishedByTheNextCommand();
};

// Qt Test calls this before commands() and runs that once per row. The values streamed into a row
// must match the columns below in order and type. Checks capture by value, because they run after
// this function has returned.
void TestCommandLine::commands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Pedal>("pedal");
    // The codes as the rows use them: 1 for an upload the pedal refuses, 2 for arguments that make
    // no valid command, 3 for a serial no pedal has, 5 for a pedal that stops answering or does
    // not reach its bootloader, 6 for a request that is turned down, 7 for a file that cannot be
    // read, written or used.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Check>("check");

    // For rows with nothing more to look at. commands() calls the Check without testing it, so an
    // empty std::function would throw there.
    const Check nothing = [](VirtualPedal&, const QJsonObject&, const QDir&) {};
    const int tapeEcho = catalogueNumber(QStringLiteral("Tape Echo"));
    const auto tape = Pedal{std::uint8_t(tapeEcho), false, {}};
    auto silent = [](PedalFaults& f) { f.silent = true; };

    QTest::newRow("devices") << QStringList{"devices"} << Pedal{} << 0 << QStringList{"devices"}
                             << Check([](VirtualPedal&, const QJsonObject& json, const QDir&) {
                                    const QJsonObject device = json["devices"][0].toObject();
                                    QCOMPARE(device["serial"].toString(), QString("KVSIM001"));
                                    QCOMPARE(device["pedal"].toBool(), true);
                                });
    QTest::newRow("effect") << QStringList{"effect"} << tape << 0
                            << QStringList{"effect", "firmware"}
                            << Check([](VirtualPedal&, const QJsonObject& json, const QDir&) {
                                   QCOMPARE(json["effect"]["name"].toString(), QString("Tape Echo"));
                                   QCOMPARE(json["firmware"].toInt(), 5);
                               });
    QTest::newRow("settings") << QStringList{"settings"} << tape << 0
                              << QStringList{"effect", "parameters", "leds", "mode", "bypass"}
                              << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
                                     QCOMPARE(json["parameters"].toArray().size(),
                                              pedal.state().active().numParameters);
                                     QCOMPARE(json["mode"].toString(), QString("preset"));
                                 });
    QTest::newRow("set a pot by its name")
        << QStringList{"set", "time", "700"} << tape << 0 << QStringList{"parameter", "value"}
        << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               // Asked for as "time", answered as "Time": the name is matched without regard to
               // case, and the answer carries the parameter's own spelling.
               QCOMPARE(json["parameter"].toString(), QString("Time"));
               QCOMPARE(word(pedal, 0), 700u << 13);
           });
    QTest::newRow("set an unknown parameter")
        << QStringList{"set", "Colour", "7"} << tape << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               QVERIFY(json["error"].toString().contains("no parameter \"Colour\""));
               QCOMPARE(word(pedal, 0), 0u);
           });
    // 1024 is the first value that needs an eleventh bit: 1023 << 13 is 0x7FE000, 1024 << 13 would
    // be 0x800000. The word staying 0 shows that the value was not clipped and sent.
    QTest::newRow("set a value off the scale")
        << QStringList{"set", "Time", "1024"} << tape << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QCOMPARE(word(pedal, 0), 0u);
           });
    QTest::newRow("save") << QStringList{"save", "saved.txt"} << tape << 0 << QStringList{"file"}
                          << Check([](VirtualPedal&, const QJsonObject& json, const QDir&) {
                                 QVERIFY(QFile(json["file"].toString()).size() > 100);
                             });
    QTest::newRow("save into a missing folder")
        << QStringList{"save", "/nonexistent/saved.txt"} << tape << 7 << QStringList{"error"}
        << nothing;
    QTest::newRow("load a missing file") << QStringList{"load", "/nonexistent.txt"} << tape << 7
                                         << QStringList{"error"} << nothing;
    QTest::newRow("load and store")
        << QStringList{"load", "@tape:300", "--store"} << tape << 0 << QStringList{"file", "stored"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QCOMPARE(word(pedal, 0), 300u << 13);
               // Erased memory is 0xFF throughout, as the "erase" row checks, so a single other
               // byte satisfies this. It shows that something is stored, not what.
               QVERIFY(pedal.state().eeprom50.count(char(0xFF)) < pedal.state().eeprom50.size());
           });
    QTest::newRow("load a file of another effect")
        << QStringList{"load", "@tape:300"} << Pedal{} << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               QCOMPARE(pedal.state().active().effectNumber, 1);
               QVERIFY(json["error"].toString().contains("--upload-first"));
           });
    QTest::newRow("load a file of another effect, uploading it first")
        << QStringList{"load", "@tape:300", "--upload-first"} << Pedal{} << 0
        << QStringList{"file", "uploaded"}
        << Check([tapeEcho](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QCOMPARE(pedal.state().active().effectNumber, tapeEcho);
               QCOMPARE(word(pedal, 0), 300u << 13);
           });
    QTest::newRow("backup") << QStringList{"backup", "kept"} << tape << 0 << QStringList{"file"}
                            << Check([](VirtualPedal&, const QJsonObject& json, const QDir& home) {
                                   const QString file = json["file"].toString();
                                   // commands() turns "kept" into a path but makes no such folder,
                                   // so the command has to create it. Only the start of the name
                                   // is compared, up to the space after the effect's name.
                                   QVERIFY(file.startsWith(home.filePath("kept/Tape Echo ")));
                                   QVERIFY(QFile::exists(file));
                               });
    QTest::newRow("upload") << QStringList{"upload", "Tape Echo"} << Pedal{} << 0
                            << QStringList{"effect", "status"}
                            << Check([tapeEcho](VirtualPedal& pedal, const QJsonObject& json,
                                                const QDir&) {
                                   QCOMPARE(json["status"].toString(), QString("Upload complete"));
                                   QCOMPARE(pedal.state().active().effectNumber, tapeEcho);
                               });
    const int xenonDrive = catalogueNumber(QStringLiteral("Xenon Drive"));
    QTest::newRow("upload into a bank")
        << QStringList{"upload", "Xenon Drive", "--bank", "3"} << Pedal{1, true, {}} << 0
        << QStringList{"bank"}
        << Check([xenonDrive](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               QCOMPARE(json["bank"].toInt(), 3);
               QCOMPARE(pedal.state().effects[3].effectNumber, xenonDrive);
           });
    QTest::newRow("upload too large for a bank")
        << QStringList{"upload", "Tape Echo", "--bank", "2"} << Pedal{1, true, {}} << 6
        << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               QCOMPARE(json["error"].toString(), QString("This effect is not available in Bank Mode"));
               QCOMPARE(pedal.state().effects[2].effectNumber, 0);
           });
    // The command gets as far as the pedal here, so the answer has a status besides the error and
    // the code is 1, not the 6 of a request turned down beforehand.
    QTest::newRow("upload refused by the pedal")
        << QStringList{"upload", "Tape Echo"}
        << Pedal{1, false, [](PedalFaults& f) { f.refuseUploads = true; }} << 1
        << QStringList{"status", "error"}
        << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
               QCOMPARE(json["status"].toString(), QString("Upload Failed"));
               QCOMPARE(pedal.state().active().effectNumber, 1);
           });
    QTest::newRow("upload of an effect the catalogue lacks")
        << QStringList{"upload", "Nothing Such"} << Pedal{} << 6 << QStringList{"error"} << nothing;
    QTest::newRow("upload to a silent pedal") << QStringList{"upload", "Tape Echo"}
                                              << Pedal{1, false, silent} << 5
                                              << QStringList{"error"} << nothing;
    // The word "unplugged" in this name is what commands() looks for to leave out the violation
    // check, so a new name must keep it.
    QTest::newRow("upload to a pedal unplugged at its image")
        << QStringList{"upload", "Tape Echo"}
        << Pedal{1, false, [](PedalFaults& f) { f.disconnectAfterWrites = 5; }} << 5
        << QStringList{"error"} << nothing;
    QTest::newRow("erase without --yes")
        << QStringList{"erase"} << tape << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QCOMPARE(pedal.state().active().effectNumber, catalogueNumber("Tape Echo"));
           });
    QTest::newRow("erase") << QStringList{"erase", "--yes"} << tape << 0 << QStringList{}
                           << Check([](VirtualPedal& pedal, const QJsonObject& json, const QDir&) {
                                  QCOMPARE(pedal.state().eeprom50.count(char(0xFF)),
                                           pedal.state().eeprom50.size());
                                  QVERIFY(json["messages"].toArray().contains("Memory Erased"));
                              });
    QTest::newRow("upgrade without --yes")
        << QStringList{"upgrade"} << tape << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               // Stricter than looking at the firmware version: not even a query may have been
               // written to the pedal before the refusal.
               QVERIFY(pedal.hostWrites().isEmpty());
           });
    // Version 4 because the pedal starts with 5, as the "effect" row shows; asking for 5 would
    // pass even if nothing were written.
    QTest::newRow("upgrade") << QStringList{"upgrade", "--firmware", "4", "--yes"} << tape << 0
                             << QStringList{"firmware"}
                             << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
                                    QCOMPARE(pedal.flash().firmwareVersion(), 4);
                                    QVERIFY(!pedal.inBootloader());
                                });
    QTest::newRow("upgrade of a pedal whose B2 is not held")
        << QStringList{"upgrade", "--yes"} << Pedal{1, false, [](PedalFaults& f) {
                                                   f.saveButtonReleased = true;
                                               }}
        << 5 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QVERIFY(!pedal.inBootloader());
           });
    const int irLoader = catalogueNumber(QStringLiteral("Basic IR Loader"));
    QTest::newRow("load-ir") << QStringList{"load-ir", "Basic IR Loader", "@wav"} << Pedal{} << 0
                             << QStringList{"effect", "file", "status"}
                             << Check([irLoader](VirtualPedal& pedal, const QJsonObject&,
                                                 const QDir&) {
                                    QCOMPARE(pedal.state().active().effectNumber, irLoader);
                                });
    QTest::newRow("load-ir into an effect without a slot")
        << QStringList{"load-ir", "Tape Echo", "@wav"} << Pedal{} << 6 << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QVERIFY(pedal.hostWrites().isEmpty());
           });
    // A file that exists and can be read but holds text, so the 7 comes from its content and not
    // from a missing path.
    QTest::newRow("load-ir of a file that is no WAV")
        << QStringList{"load-ir", "Basic IR Loader", "@tape:1"} << Pedal{} << 7
        << QStringList{"error"}
        << Check([](VirtualPedal& pedal, const QJsonObject&, const QDir&) {
               QVERIFY(pedal.hostWrites().isEmpty());
           });
    QTest::newRow("no command") << QStringList{} << Pedal{} << 2 << QStringList{"error"} << nothing;
    QTest::newRow("an option of another command")
        << QStringList{"effect", "--store"} << Pedal{} << 2 << QStringList{"error"} << nothing;
    QTest::newRow("a bank that is none") << QStringList{"upload", "Tape Echo", "--bank", "4"}
                                         << Pedal{} << 2 << QStringList{"error"} << nothing;
    QTest::newRow("no such pedal") << QStringList{"effect", "--serial", "NOPE"} << Pedal{} << 3
                                   << QStringList{"error"} << nothing;
    QTest::newRow("a silent pedal") << QStringList{"effect"} << Pedal{1, false, silent} << 5
                                    << QStringList{"error"} << nothing;
}

// Files are made first, then the pedal, then its faults, and the command runs last. A failing
// QVERIFY or QCOMPARE returns at once, so the later checks can rely on the earlier ones.
void TestCommandLine::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(Pedal, pedal);
    QFETCH(int, exitCode);
    QFETCH(QStringList, keys);
    QFETCH(Check, check);

    QTemporaryDir home;
    const QDir folder(home.path());
    // "@tape:N": a Tape Echo configuration whose first value is N.
    for (QString& argument : arguments) {
        if (argument.startsWith("@tape:"))
            argument = tapeEchoConfiguration(folder, argument.mid(6).toInt());
        else if (argument == "@wav")
            argument = impulseResponseFile(folder);
        else if (argument == "kept" || argument == "saved.txt")
            argument = folder.filePath(argument);
    }
    PedalOptions options;
    options.effectNumber = pedal.effectNumber;
    options.image = catalogueImage(pedal.effectNumber).value();
    options.bankMode = pedal.bankMode;
    VirtualPedalBackend bus(options);
    if (pedal.faults)
        pedal.faults(bus.pedal().faults);

    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    const int code =
        CommandLine(out, err).run(QStringList{"korvo", "--json"} + arguments, &bus, home.path());
    // Text that is not exactly one JSON document parses to an empty object, so a stray line on the
    // output fails the next check, which prints the text.
    const QJsonObject json = QJsonDocument::fromJson(outText.toUtf8()).object();
    QVERIFY2(!json.isEmpty(), qPrintable(outText));
    QCOMPARE(code, exitCode);
    QCOMPARE(json["exit"].toInt(), code);
    for (const QString& key : keys)
        QVERIFY2(json.contains(key), qPrintable(key + " missing from " + outText));
    // A failed comparison inside the Check returns from the lambda alone; Qt Test has recorded the
    // failure, and the code below still runs.
    check(bus.pedal(), json, folder);

    bus.pedal().letLineDrain();
    QStringList violations;
    for (const PedalViolation& violation : bus.pedal().violations())
        violations << violation.text;
    // currentDataTag() is null outside a data row, hence the test before it is used. A transfer
    // broken off by the unplugging is not held to the protocol.
    if (!QTest::currentDataTag() || !QByteArray(QTest::currentDataTag()).contains("unplugged"))
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join("\n")));
}

// One pedal serves the three commands, so the empty hostWrites() at the end speaks for them
// together. The erase carries --yes to get past its confirmation.
void TestCommandLine::dryRunSendsNothing()
{
    VirtualPedalBackend bus;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QTemporaryDir home;
    for (const QStringList& command :
         {QStringList{"set", "Fuzz", "700"}, {"upload", "Tape Echo"}, {"erase", "--yes"}}) {
        // The stream appends to outText; without this the second answer would follow the first and
        // the two would not parse as one document.
        outText.clear();
        const int code = CommandLine(out, err).run(
            QStringList{"korvo", "--json", "--dry-run"} + command, &bus, home.path());
        const QJsonObject json = QJsonDocument::fromJson(outText.toUtf8()).object();
        QCOMPARE(code, 0);
        QVERIFY(!json["wouldSend"].toArray().isEmpty());
    }
    QVERIFY(bus.pedal().hostWrites().isEmpty());
    QCOMPARE(bus.pedal().state().active().effectNumber, 1);
}

void TestCommandLine::anUpgradeCutShortIsFinishedByTheNextCommand()
{
    PedalOptions options;
    options.image = catalogueImage(1).value();
    VirtualPedalBackend bus(options);
    QTemporaryDir home;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // A new CommandLine for each run, so what carries over is the pedal and the home folder.
    // Clearing outText keeps the search for the hint to its own run.
    auto run = [&](const QStringList& arguments) {
        outText.clear();
        return CommandLine(out, err).run(QStringList{"korvo", "--json"} + arguments, &bus,
                                         home.path());
    };
    // Makes the bootloader refuse a WriteMemory command, which ends the upgrade with 8 partway,
    // the pedal still in its bootloader.
    bus.pedal().setNackFault(Bootloader::NackFault{Bootloader::WriteMemory, 2});
    QCOMPARE(run({"upgrade", "--yes"}), 8);
    QVERIFY(bus.pedal().inBootloader());
    QVERIFY(outText.contains("korvo upgrade --yes"));
    // Any other command leaves the bootloader alone: it asks, and is told No.
    QCOMPARE(run({"effect"}), 6);
    QVERIFY(bus.pedal().inBootloader());
    QCOMPARE(run({"upgrade", "--yes"}), 0);
    QCOMPARE(bus.pedal().flash().firmwareVersion(), 5);
    QCOMPARE(run({"effect"}), 0);
    bus.pedal().letLineDrain();
    QStringList violations;
    for (const PedalViolation& violation : bus.pedal().violations())
        violations << violation.text;
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join("\n")));
}

// Creates a QCoreApplication, so no Gui library is needed. The .moc include is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_cli.moc"
