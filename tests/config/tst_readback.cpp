/*
 * Drives the whole editor against a pedal in memory and checks both ends: what the window shows,
 * and which bytes reached the pedal. A test first builds the rig with link() or make(), may then
 * change the pedal's state or give it faults, and calls scan(), which starts the conversation.
 * Dialogs are scripted: answers and file names are queued before the action that asks for them,
 * and the texts shown are compared afterwards. Each test gets a new rig, and the settings folder
 * is emptied before it.
 */
#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "hex_bytes.h"
#include "scripted_dialogs.h"

#include "params/ui/switch_button.h"
#include "protocol/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Reading the pedal back and the pedal settings commands, in the main window
// with its parameter panel, linked to the virtual pedal (or a scripted bus).
class TestReadback : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    // The rig is built on *bus and uses it by reference, so the bus must outlive it. Members are
    // destroyed in reverse order, so keep bus declared before rig.
    std::unique_ptr<UsbBackend> bus;
    std::unique_ptr<EditorRig> rig;
    // Not owned: it points into the current rig. make() sets it anew, and after cleanup() it must
    // not be used until the next make().
    TformFXParameters* panel = nullptr;

    // The cast is unchecked and holds only after link(). A test that hands make() another backend,
    // such as the FakeUsbBackend, must not call this, nor writesSince(), which goes through it.
    VirtualPedal& pedal() { return static_cast<VirtualPedalBackend&>(*bus).pedal(); }
    void make(std::unique_ptr<UsbBackend> backend)
    {
        // The old rig goes first, because the assignment to bus below destroys the backend that
        // rig still refers to.
        rig.reset();
        bus = std::move(backend);
        rig = std::make_unique<EditorRig>(*bus, dialogs);
        panel = &rig->panel();
    }
    // Builds the rig on a virtual pedal but sends nothing yet. That leaves room between link() and
    // scan() to set what the pedal holds, so that the scan finds it there.
    void link(PedalOptions options = {})
    {
        make(std::make_unique<VirtualPedalBackend>(EditorRig::withImage(std::move(options))));
    }
    // Items are found by position, and the position is the channel number as the pedal holds it,
    // counted from 0: item 10 sends channel byte 0A.
    QAction* midiChannelItem(int item) const
    {
        return rig->find<QMenu>("menuMIDIchannel")->actions().at(item);
    }
    void scan() { rig->trigger("menuScan"); }
    // The pedal keeps every message it was sent, in order. Take hostWrites().size() before an
    // action and pass it here to get only the messages that action caused.
    QList<QByteArray> writesSince(qsizetype before) { return pedal().hostWrites().mid(before); }
    QString statusBarText() const { return rig->find<QStatusBar>("statusBar")->currentMessage(); }
    QString modeFile() const
    {
        QFile file(rig->context.settingsFiles.productPath() + "/Mode.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    // Must run before the first init(), which deletes a settings folder: in test mode
    // QStandardPaths gives test locations instead of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Answers left in the queue and texts shown by the test before would otherwise count in
        // this one.
        dialogs = ScriptedDialogs();
        // Every test starts as on a first run: no settings files yet.
        QDir(SettingsFiles().makerPath()).removeRecursively();
    }
    void cleanup()
    {
        // Same order as in make(): the rig lets go of the bus before the bus is destroyed.
        rig.reset();
        bus.reset();
    }

    void linkReadsThePedalBack()
    {
        link();
        EffectSlot& running = pedal().state().active();
        // A parameter word is the slider value shifted left by 13 bits, so the slider must come
        // back to 512 from 512 << 13.
        running.parameterWords[0] = 512u << 13;
        running.assignments[0] = 8; // FS
        running.reverse[0] = 1;
        pedal().state().midiChannel = 5;
        scan();

        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->windowTitle(), QString("Brass Fuzz v1"));
        QCOMPARE(rig->windows.library.pedalEffectName, QString("Brass Fuzz"));
        QVERIFY(rig->context.state.effectMatchesPedal);
        QCOMPARE(rig->find<QListWidget>("lstCategory")->currentRow(), 0);
        QCOMPARE(rig->find<QListWidget>("lstEffects")->currentItem()->text(),
                 QString("Brass Fuzz"));
        QCOMPARE(panel->potBars[0]->value(), 512);
        QCOMPARE(panel->assignBoxes[0]->currentText(), QString("FS"));
        QVERIFY(panel->reverseCheckBoxes[0]->isChecked());
        QVERIFY(panel->reverseCheckBoxes[0]->isEnabled());
        QVERIFY(panel->potBars[0]->isEnabled());
        QVERIFY(midiChannelItem(5)->isChecked());
        QVERIFY(!midiChannelItem(0)->isChecked());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 rig->find<QPushButton>("btnAssign"),
                 rig->find<QPushButton>("btnStoreSettingsOnPedal"), rig->find<QLabel>("lblLive"),
                 rig->find<QPushButton>("btnRequest")})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(rig->find<QAction>("menuSaveConfiguration")->isEnabled());
        QCOMPARE(rig->find<QLabel>("lblFirmwareVersion")->text(), QString("Firmware Version: 5"));
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
        // Nothing the panel was given went back to the pedal.
        const int n = rig->windows.parameters.numParameters();
        // The settings request is two bytes, 2 and the number of parameters. The comparison below
        // takes the whole history of writes, so a single slider or box that sent its new value
        // while being filled in would add a message and fail the test.
        const QByteArray request = QByteArray(1, char(2)) + char(n);
        QCOMPARE(pedal().hostWrites(), (QList<QByteArray>{hex("0600"), request}));
    }

    // The upload, the new title and the settings read happen while the event loop runs, hence the
    // waiting checks. The settings read is recognised by its size in the log: four values for each
    // parameter and 41 more, so an effect with six parameters would give 65.
    void uploadIsFollowedByTheNoticeAndASettingsRead()
    {
        link();
        scan();
        rig->windows.browser.categoryClick(1);
        rig->windows.browser.effetto_cliccato(rig->find<QListWidget>("lstEffects")->item(3));
        const QString uploaded = rig->find<QListWidget>("lstEffects")->item(3)->text();
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QTRY_COMPARE(rig->find<QLabel>("lblStatus")->text(), QString("Upload complete"));
        QTRY_COMPARE(panel->windowTitle(), uploaded + " v1");
        // Two seconds after the notice the settings are read into the panel.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig->context.log.lines().contains(
                "receive array size: " +
                QString::number(4 * rig->windows.parameters.numParameters() + 41)),
            5000);
        // The freshly uploaded effect has no assignment yet, so the box shows the dashes and
        // nothing left over from the effect that ran before.
        QCOMPARE(panel->assignBoxes[0]->currentText(), QString("--"));
        QCOMPARE(rig->find<QListWidget>("lstEffects")->currentItem()->text(), uploaded);
    }

    // A pedal whose every settings reply is cut short: the refusal is said
    // once, and again when the pedal runs another effect or is linked anew.
    void aRefusalIsSaidAgainWhenSomethingChanged()
    {
        link({.effectNumber = 2});
        pedal().faults.cutSettingsReplies = 2;
        scan();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("incomplete or damaged"));
        // Counts the refusals shown so far, over the whole test. The expected course is 1 after
        // the scan, still 1 when effect 2 is announced again, 2 with effect 3, still 2 on a
        // repeated request, and 3 after linking anew.
        const auto refusals = [&] { return dialogs.shown.filter("incomplete or damaged").size(); };
        // The same effect announced again changes nothing.
        rig->windows.readback.receive_effect_number(2);
        // Calls the timer's handler directly, so the test need not wait for the delay between a
        // notice and its settings read.
        rig->windows.units.timers.doAutomaticRequest();
        QCOMPARE(refusals(), 1);

        // The pedal runs another effect.
        EffectSlot& slot = pedal().state().active();
        // Number, image and parameter count have to change together. The count is read from the
        // new image, and the editor must arrive at the same one, as the check on numParameters()
        // below shows.
        slot.effectNumber = 3;
        slot.image = *catalogueImage(3);
        slot.numParameters = std::uint8_t(slot.image[PedalProtocol::ImageParameterCountOffset]);
        rig->windows.readback.receive_effect_number(3);
        rig->windows.units.timers.doAutomaticRequest();
        QCOMPARE(rig->windows.parameters.numParameters(), int(slot.numParameters));
        QCOMPARE(refusals(), 2);
        rig->windows.units.timers.doAutomaticRequest();
        QCOMPARE(refusals(), 2);

        // Linked anew.
        rig->trigger("menuDisconnect");
        scan();
        QCOMPARE(refusals(), 3);
        // All the dialogs were refusals: disconnecting and linking again added no other text.
        QCOMPARE(dialogs.shown.size(), 3);
    }

    // Each row gives a pedal and the exact dialogs it must cause, in order. Firmware 4 and 255
    // stand on either side of the accepted 5, so a newer version is refused just as an older one
    // is. The unknown effect is set as 0x40 and named in the message as decimal 64.
    void refusedPedals_data()
    {
        QTest::addColumn<PedalOptions>("options");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty") << PedalOptions{.effectNumber = 0}
                               << QStringList{PedalReadback::NoEffectText};
        QTest::newRow("firmware 4") << PedalOptions{.firmwareVersion = 4}
                                    << QStringList{"A firmware upgrade is required. Upgrade to "
                                                   "Firmware 5",
                                                   PedalReadback::UpgradeHintText};
        QTest::newRow("firmware 255") << PedalOptions{.firmwareVersion = 255}
                                      << QStringList{"A firmware upgrade is required. Upgrade to "
                                                     "Firmware 5",
                                                     PedalReadback::UpgradeHintText};
        QTest::newRow("effect number unknown")
            << PedalOptions{.effectNumber = 0x40}
            << QStringList{"The pedal runs effect number 64, which this editor does not know. "
                           "Upload an effect, or update the editor."};
    }
    void refusedPedals()
    {
        QFETCH(PedalOptions, options);
        QFETCH(QStringList, messages);
        link(options);
        scan();
        // Compares the full list, so a dialog too many or in the wrong order fails as well as a
        // missing one.
        QCOMPARE(dialogs.shown, messages);
        QVERIFY(!panel->isVisible());
        QVERIFY(rig->windows.library.pedalEffectName.isEmpty());
        QCOMPARE(pedal().hostWrites(), QList<QByteArray>{hex("0600")}); // no settings asked
        if (options.firmwareVersion != 5)
            QVERIFY(!rig->find<QListWidget>("lstEffects")->isEnabled());
    }

    void noticeOfAnEmptyPedalOpensNoPanel()
    {
        link();
        scan();
        panel->close();
        const qsizetype before = pedal().hostWrites().size();
        pedal().sendUnasked("10"); // effect 0: the pedal holds none
        QTRY_COMPARE(dialogs.shown, QStringList{PedalReadback::NoEffectText});
        // The dialog's text is already recorded at this point. The short wait gives a panel or a
        // settings request that follows the notice time to appear, without which the checks below
        // could pass too early.
        QTest::qWait(100);
        QVERIFY(!panel->isVisible());
        QVERIFY(!rig->timer("TimerAutoRequest")->isActive()); // no settings to read
        QVERIFY(writesSince(before).isEmpty());
    }

    // A pedal that does not answer leaves the editor usable: the button to ask again is enabled,
    // and the read timer keeps running.
    void silentPedal()
    {
        link();
        pedal().faults.silent = true;
        scan();
        QCOMPARE(dialogs.shown, QStringList{ReceivePath::NoAnswerText});
        QVERIFY(!panel->isVisible());
        QVERIFY(rig->find<QPushButton>("btnOpenEffect")->isEnabled()); // ask again
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
    }

    void shortSettingsReplyIsRefused()
    {
        auto fake = std::make_unique<FakeUsbBackend>();
        fake->devices = {{"KV1", "FT230X Basic UART"}};
        fake->replies[hex("0600")] = "1\r\n1\r\n1\r\n5\r\n";
        // The fake bus finds its reply by the exact bytes written. The count therefore comes from
        // the same control descriptor resource as the effect's controls; a wrong one would leave
        // the settings request without its scripted reply.
        const int n = parseControlDescriptor(Resources().readLines("BRASS_FUZZ_CTRLS").value())
                          ->numParameters;
        // Three values are far fewer than a settings reply holds. The panel opens all the same,
        // since the effect is known, but its controls stay locked and no part of the reply is kept
        // in settingsBlock.
        fake->replies[QByteArray(1, char(2)) + char(n)] = "0\r\n0\r\n0\r\n";
        make(std::move(fake));
        scan();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("incomplete or damaged (3 of"));
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->potBars[0]->isEnabled()); // still waiting for good settings
        QVERIFY(rig->find<QPushButton>("btnRequest")->isEnabled());
        QVERIFY(rig->context.state.settingsBlock.isEmpty());
    }

    void settingsCommandsSendTheirBytes()
    {
        link();
        scan();
        const int n = rig->windows.parameters.numParameters();
        // Taken anew before each command below, so that each check sees only the messages of its
        // own command.
        qsizetype before = pedal().hostWrites().size();
        rig->find<QPushButton>("btnStoreSettingsOnPedal")->click();
        const QByteArray store = QByteArray(1, char(3)) + char(n);
        QCOMPARE(writesSince(before), QList<QByteArray>{store});
        QVERIFY(rig->context.log.lines().contains("Store settings message (HEX): " +
                                                  QString::fromLatin1(store.toHex().toUpper())));
        QCOMPARE(statusBarText(), SettingsCommands::StoredText);

        panel->assignBoxes[0]->setCurrentIndex(0); // KI
        // The same button is pressed twice, first answered No and then Yes. No sends nothing and
        // leaves the status text of the store before it; Yes sends one message of 23 bytes, and
        // the pedal then holds assignment 0, the index of KI.
        before = pedal().hostWrites().size();
        dialogs.answers.enqueue(false);
        rig->find<QPushButton>("btnAssign")->click();
        QCOMPARE(dialogs.shown.last(), SettingsCommands::AssignQuestion);
        QVERIFY(writesSince(before).isEmpty());
        QCOMPARE(statusBarText(), SettingsCommands::StoredText);       // nothing was assigned
        QCOMPARE(rig->windows.parameters.parameterAssignments[0], 0u); // taken all the same
        dialogs.answers.enqueue(true);
        rig->find<QPushButton>("btnAssign")->click();
        QCOMPARE(writesSince(before).size(), 1);
        QCOMPARE(writesSince(before).first().size(), 23);
        QCOMPARE(pedal().state().active().assignments[0], std::uint8_t(0));
        QCOMPARE(statusBarText(), SettingsCommands::AssignedText);

        before = pedal().hostWrites().size();
        QAction* channel10 = midiChannelItem(10);
        // The mark in the channel menu is set when the pedal's settings are read, so the state
        // before the click is kept here and compared after it. The message is 07 and the channel
        // in hex: channel 10 gives 070A.
        const bool checkedBefore = channel10->isChecked();
        channel10->trigger();
        QCOMPARE(writesSince(before), QList<QByteArray>{hex("070A")});
        QCOMPARE(channel10->isChecked(), checkedBefore); // a click moves no mark
        midiChannelItem(0)->trigger();
        QCOMPARE(pedal().hostWrites().last(), hex("0700"));
        QCOMPARE(pedal().state().midiChannel, std::uint8_t(0));
    }

    // A mode chosen in the menu starts afresh: the panel closes, the effect list empties and the
    // first bank is selected. The mode file is rewritten on each change, here first BANK and then
    // PRESET.
    void bankModeFromTheMenuResetsTheSelection()
    {
        link();
        scan();
        QVERIFY(panel->isVisible());
        rig->trigger("menuModeBank");
        QVERIFY(rig->context.state.bankMode);
        QVERIFY(!panel->isVisible());
        QCOMPARE(rig->find<QListWidget>("lstEffects")->count(), 0);
        QVERIFY(rig->windows.library.selectedEffectName.isEmpty());
        QVERIFY(rig->find<QRadioButton>("rdbtnBank1")->isChecked());
        QVERIFY(rig->find<QAction>("menuModeBank")->isChecked());
        QVERIFY(!rig->find<QAction>("menuModePreset")->isChecked());
        QCOMPARE(modeFile(), QString("BANK"));
        rig->trigger("menuModePreset");
        QCOMPARE(modeFile(), QString("PRESET"));
        QVERIFY(!rig->find<QLabel>("lblBankNum")->isEnabled());
    }

    // The counterpart of the menu test: when the pedal itself reports bank mode, the running
    // effect stays selected and its panel open, and only the mode follows. The pedal counts banks
    // from 0, so bank 2 is the third radio button.
    void bankModeFromThePedalKeepsTheSelection()
    {
        link({.bankMode = true, .bank = 2});
        scan();
        QVERIFY(rig->context.state.bankMode);
        QVERIFY(panel->isVisible());
        QCOMPARE(rig->find<QListWidget>("lstEffects")->currentItem()->text(),
                 QString("Brass Fuzz"));
        QVERIFY(rig->find<QRadioButton>("rdbtnBank3")->isChecked());
        QCOMPARE(modeFile(), QString("BANK"));
        // Built before the settings said so, the panel follows the pedal's mode.
        QCOMPARE(panel->presetAssignLabel->text(), QString("Bank Select"));
        QVERIFY(!panel->bypassAssignBox->isEnabled());
        QVERIFY(rig->context.log.lines().contains("Bank Num: 2"));
    }

    void configurationRoundTrip()
    {
        link();
        EffectSlot& running = pedal().state().active();
        running.parameterWords[0] = 300u << 13;
        running.assignments[1] = 2;
        running.reverse[1] = 1;
        scan();
        QTemporaryDir dir;
        // The name has no ending on purpose: Save adds .txt, as the path below expects.
        dialogs.files.enqueue(dir.filePath("mine"));
        rig->trigger("menuSaveConfiguration");
        const QString path = dir.filePath("mine.txt");
        QCOMPARE(dialogs.shown.last(), "File saved successfully: " + path);
        QVERIFY(!rig->find<QPushButton>("btnUpload")->isEnabled());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.startsWith(QByteArray("\xEF\xBB\xBF") + "0001\r01\r"));
        const int n = rig->windows.parameters.numParameters();
        const int r = rig->windows.parameters.numReadbacks();
        // Every line ends in a single CR: three header lines, a word, an assignment and a reverse
        // flag for each parameter, and one line for each readback.
        QCOMPARE(int(saved.count('\r')), 3 + 3 * n + r);
        QVERIFY(!saved.contains('\n'));

        // The user changes things, then loads the file: the pedal gets the saved values back.
        panel->potBars[0]->setValue(900);
        panel->assignBoxes[1]->setCurrentIndex(5);
        // Moving the slider is enough to send the value, with no button pressed. This proves that
        // the pedal really held 900 before the load, so the 300 found afterwards can only come
        // from the file.
        QCOMPARE(running.parameterWords[0], 900u << 13);
        dialogs.files.enqueue(path);
        rig->trigger("menuLoadConfiguration");
        QCOMPARE(dialogs.shown.last(), "File loaded successfully: " + path);
        QCOMPARE(running.parameterWords[0], 300u << 13);
        QCOMPARE(panel->assignBoxes[1]->currentText(), QString("KIII"));
        QVERIFY(panel->reverseCheckBoxes[1]->isChecked());
        QVERIFY(rig->context.log.lines().contains("FX number from file: 0001"));
    }

    // Each row replaces the first occurrence of one piece of a file that was just saved. The line
    // ends in the pattern pin it to its line: CR 01 CR is the version, and the same with a
    // following 0 reaches the first digit of the parameter count. The last two rows only use the
    // pattern as an anchor, and the test changes the text further by the row's name.
    void configurationsThatDoNotFitAreRefused_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("other effect") << QByteArray("0001\r") << QByteArray("0002\r")
                                      << ConfigurationCommands::WrongEffectText;
        QTest::newRow("other version") << QByteArray("\r01\r") << QByteArray("\r02\r")
                                       << ConfigurationCommands::WrongVersionText;
        QTest::newRow("parameter count") << QByteArray("\r01\r0") << QByteArray("\r01\r1")
                                         << ConfigurationCommands::WrongCountText;
        QTest::newRow("corrupt value") << QByteArray("\r00000000\r") << QByteArray("\r0000Z000\r")
                                       << "This configuration file cannot be loaded: line 4";
        QTest::newRow("truncated") << QByteArray("\rFF\r") << QByteArray("\r")
                                   << "This configuration file cannot be loaded: line";
        QTest::newRow("far too large") << QByteArray("\rFF\r") << QByteArray("\rFF\r")
                                       << "a configuration file has at most 1048576";
    }
    void configurationsThatDoNotFitAreRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        link();
        scan();
        QTemporaryDir dir;
        dialogs.files.enqueue(dir.filePath("base.txt"));
        rig->trigger("menuSaveConfiguration");
        QFile file(dir.filePath("base.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const qsizetype at = text.indexOf(from);
        // Guards the rows themselves: a pattern that is not in the saved file gives -1. Even the
        // first line is not at 0, because the byte-order mark comes before it.
        QVERIFY(at > 0);
        text.replace(at, from.size(), to);
        // Keeps the CR that ends the line before the first FF, so the file stops between two lines
        // and not in the middle of one.
        if (QTest::currentDataTag() == QByteArray("truncated"))
            text = text.left(at + 1);
        // Two MiB of spaces make the file larger than the limit of 1048576 bytes named in the
        // message, although its lines are otherwise unchanged.
        if (QTest::currentDataTag() == QByteArray("far too large"))
            text += QByteArray(2 * 1024 * 1024, ' ');
        QFile changed(dir.filePath("changed.txt"));
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write(text);
        changed.close();

        const qsizetype writes = pedal().hostWrites().size();
        dialogs.files.enqueue(changed.fileName());
        dialogs.answers.enqueue(false); // not the upload a file for another effect offers
        rig->trigger("menuLoadConfiguration");
        QVERIFY2(dialogs.shown.filter(message).size() == 1, qPrintable(dialogs.shown.join(" | ")));
        QCOMPARE(pedal().hostWrites().size(), writes); // nothing reached the pedal
    }

    void failedSaveKeepsTheOldFile()
    {
        link();
        scan();
        QTemporaryDir dir;
        QFile old(dir.filePath("old.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
        old.close();
        // The folder part of this path is the file old.txt, so nothing can be created below it.
        // The failed save must also leave that file's content alone.
        dialogs.files.enqueue(dir.filePath("old.txt/inside.txt")); // cannot be written
        rig->trigger("menuSaveConfiguration");
        QVERIFY(dialogs.shown.last().startsWith("Error saving file: "));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("keep me"));
        old.close();

        // Only a lower-case .txt counts as the ending, so this name gets a second one.
        dialogs.files.enqueue(dir.filePath("UPPER.TXT"));
        rig->trigger("menuSaveConfiguration");
        QVERIFY(QFile::exists(dir.filePath("UPPER.TXT.txt")));
    }

    // After the scan the panel still holds settings that could be saved, but Save asks the pedal
    // again first. With no answer it writes no file, where it could have stored values the pedal
    // may no longer have.
    void noConfigurationWithoutFreshSettings()
    {
        link();
        scan();
        pedal().faults.silent = true;
        QTemporaryDir dir;
        dialogs.files.enqueue(dir.filePath("stale.txt"));
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(dialogs.shown.last(), ConfigurationCommands::NoFreshSettingsText);
        QVERIFY(!QFile::exists(dir.filePath("stale.txt")));
    }

    void eraseSettings()
    {
        link();
        scan();
        const qsizetype before = pedal().hostWrites().size();
        // Answered No first: nothing may be sent, not even the settings read for the backup, and
        // the status bar stays empty.
        dialogs.answers.enqueue(false);
        rig->trigger("menuEraseSettings");
        QCOMPARE(dialogs.shown.last(), SettingsCommands::EraseQuestion);
        QCOMPARE(dialogs.risky.last(), SettingsCommands::EraseQuestion); // No by default
        QCOMPARE(SettingsCommands::EraseQuestion.count("\r\n"), 5);
        QVERIFY(writesSince(before).isEmpty());
        QCOMPARE(statusBarText(), QString());

        dialogs.answers.enqueue(true);
        rig->trigger("menuEraseSettings");
        // The settings are read (and backed up) first, then both memories erased.
        const QList<QByteArray> writes = writesSince(before);
        QCOMPARE(writes.value(0), QByteArray::fromHex(PedalMessages::settingsRequest(
                                                          rig->windows.parameters.numParameters())
                                                          .hex.toLatin1()));
        // Each of the two memories gets an erase message, 0B, and then a request for its dump, 0C;
        // the second memory comes after the first is done. Using value(0) and mid(1) lets a
        // missing message fail the comparison instead of reading past the end of the list.
        QCOMPARE(writes.mid(1), (QList<QByteArray>{hex("0B50000000"), hex("0C5000000000"),
                                                   hex("0B51000000"), hex("0C5100000000")}));
        QTRY_COMPARE(dialogs.shown.last(), QString("Memory Erased"));
        QCOMPARE(statusBarText(), SettingsCommands::ErasedText);
    }

    void pedalPulledDuringEraseEndsIt()
    {
        link();
        scan();
        // Unplugged right after the first erase message (the backup's settings read came first).
        pedal().faults.disconnectAfterWrites = 2;
        // Yes to the erase question. The pedal is still there for the backup, so no second
        // question about going on without one has to be answered.
        dialogs.answers.enqueue(true);
        rig->trigger("menuEraseSettings");
        QVERIFY(rig->windows.link.deviceLost());
        // The erase must end and release the guard when the link dies; a guard still busy would
        // mean the command never came to its end.
        QVERIFY(!rig->context.guard.busy());
        const QStringList& log = rig->context.log.lines();
        QVERIFY(log.contains("erase message: 0B50000000"));
        // Nothing more was tried against the dead link: not its dump, nor the second EEPROM.
        QVERIFY(!log.contains("0C5000000000"));
        QVERIFY(!log.contains("erase message: 0B51000000"));
        // The loss is already known above, but its dialog comes later, from the event loop, hence
        // the waiting check.
        QTRY_VERIFY(dialogs.shown.contains(PedalLinker::DisconnectedText));
        QVERIFY(!rig->linked());
    }
};

// These tests open real widgets, so they need the application object that QTEST_MAIN creates; the
// guiless variant would not do.
QTEST_MAIN(TestReadback)
#include "tst_readback.moc"
