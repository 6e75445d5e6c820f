#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "wav_file.h"

#include "config/configuration_commands.h"
#include "config/settings_commands.h"
#include "firmware/ui/tform_firmware_upgrade.h"
#include "library/ui/effect_browser.h"
#include "library/effect_upload.h"
#include "params/parameter_tables.h"
#include "params/ui/switch_button.h"
#include "params/ui/tform_fx_parameters.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "protocol/received_block.h"
#include "usb/usb_link.h"
#include "usb/virtual_pedal_backend.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Dialogs that can pull the cable while a question is open.
class DialogsWithAHand : public ScriptedDialogs
{
public:
    bool confirm(const QString& text) override
    {
        if (duringQuestion)
            std::exchange(duringQuestion, {})();
        return ScriptedDialogs::confirm(text);
    }
    std::function<void()> duringQuestion;
};

} // namespace

// Paths a user takes through the windows with the virtual pedal, each of
// which once ended in a wrong result or a stuck window.
class TestUserPaths : public QObject
{
    Q_OBJECT

    DialogsWithAHand dialogs;
    std::unique_ptr<EditorRig> rig;

    // Linked to a pedal running Tape Echo (effect 2).
    void start(PedalOptions options = {.effectNumber = 2})
    {
        rig = std::make_unique<EditorRig>(dialogs, options);
        rig->link();
        QVERIFY(rig->panel().potBars[0] && rig->panel().potBars[0]->isEnabled());
    }
    QListWidget* effects() const { return rig->find<QListWidget>("lstEffects"); }
    void select(int category, const QString& name)
    {
        rig->windows.browser.categoryClick(category);
        const auto items = effects()->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        effects()->setCurrentItem(items.first());
        rig->windows.browser.effetto_cliccato(items.first());
    }
    // The effect in `row` of a category's list.
    void selectRow(int category, int row)
    {
        rig->windows.browser.categoryClick(category);
        QVERIFY(effects()->count() > row);
        select(category, effects()->item(row)->text());
    }
    QString status() const { return rig->find<QLabel>("lblStatus")->text(); }
    // Uploads the selected effect and lets the notice and the read-back follow.
    void upload()
    {
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QTRY_COMPARE(status(), QString("Upload complete"));
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());
    }
    QString lastShown() const { return dialogs.shown.value(dialogs.shown.size() - 1); }
    bool enabled(const char* button) const { return rig->find<QPushButton>(button)->isEnabled(); }

private slots:
    void init() { dialogs = DialogsWithAHand(); }
    void cleanup() { rig.reset(); }

    // After uploading another effect, the editor knows the pedal's new effect
    // and its version: a configuration saved now names it and loads back.
    void aConfigurationSavedAfterAnUploadNamesTheNewEffect()
    {
        start();
        rig->pedal().state().active().effectVersion = 7; // Tape Echo as the pedal had it
        rig->windows.readback.getEffectFromPedal();
        QCOMPARE(rig->panel().windowTitle(), QString("Tape Echo v7"));

        selectRow(0, 0);
        const QString other = rig->windows.library.selectedEffectName;
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QTRY_COMPARE(status(), QString("Upload complete"));
        // The notice opens the new effect's panel, ready to be read back.
        QTRY_COMPARE(rig->windows.library.pedalEffectName, other);
        QVERIFY(enabled("btnRequest"));
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());
        const int number = rig->pedal().state().active().effectNumber;
        QCOMPARE(rig->windows.readback.pedalEffectNumber, number);
        QCOMPARE(rig->windows.readback.pedalEffectVersion, 1);
        QCOMPARE(rig->panel().windowTitle(), other + " v1");

        QTemporaryDir dir;
        const QString path = dir.filePath("after-upload.txt");
        dialogs.files.enqueue(path);
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(lastShown(), "File saved successfully: " + path);
        dialogs.files.enqueue(path);
        rig->trigger("menuLoadConfiguration");
        QCOMPARE(lastShown(), "File loaded successfully: " + path);
    }

    // Save and Load refuse a preview, which holds another effect's addresses.
    void saveAndLoadRefuseAPreview()
    {
        start();
        selectRow(0, 0);
        QVERIFY(!rig->context.state.effectMatchesPedal);
        const qsizetype writes = rig->pedal().hostWrites().size();
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(lastShown(), ConfigurationCommands::PreviewText);
        dialogs.files.enqueue("/nonexistent/any.txt");
        rig->trigger("menuLoadConfiguration");
        QCOMPARE(lastShown(), ConfigurationCommands::PreviewText);
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
        QVERIFY(!rig->panel().potBars[0] || !rig->panel().potBars[0]->isEnabled());
    }

    // A choice made in a selector but not sent with Assign would fall back
    // when Save reads the pedal: Save asks first.
    void saveOffersToSendUnsentAssignments()
    {
        start();
        QComboBox* box = rig->panel().assignBoxes[0];
        box->setCurrentIndex(box->findText("KIII"));
        QTemporaryDir dir;
        dialogs.answers.enqueue(true);
        dialogs.files.enqueue(dir.filePath("assigned.txt"));
        rig->trigger("menuSaveConfiguration");
        QVERIFY(dialogs.shown.contains(ConfigurationCommands::UnsentAssignmentsQuestion));
        QCOMPARE(rig->pedal().state().active().assignments[0], std::uint8_t(2)); // KIII
        QCOMPARE(box->currentText(), QString("KIII"));
        QCOMPARE(lastShown(), "File saved successfully: " + dir.filePath("assigned.txt"));

        dialogs.shown.clear();
        dialogs.files.enqueue(dir.filePath("again.txt"));
        rig->trigger("menuSaveConfiguration"); // nothing unsent now
        QVERIFY(!dialogs.shown.contains(ConfigurationCommands::UnsentAssignmentsQuestion));
    }

    // Clicked again, the running effect keeps its panel and the pedal's values.
    void reclickingTheRunningEffectKeepsItsPanel()
    {
        start();
        rig->panel().potBars[0]->setValue(321);
        QSlider* pot = rig->panel().potBars[0];
        const auto items = effects()->findItems("Tape Echo", Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        rig->windows.browser.effetto_cliccato(items.first());
        QVERIFY(rig->panel().potBars[0] == pot); // not rebuilt
        QCOMPARE(pot->value(), 321);
        QVERIFY(pot->isEnabled());
        QVERIFY(enabled("btnRequest"));
    }

    // The pedal reports bank mode at the link: effects too large for a bank are greyed.
    void bankModeFromThePedalGreysTheLargeEffects()
    {
        start({.effectNumber = 2, .bankMode = true});
        QVERIFY(rig->context.state.bankMode);
        int greyed = 0;
        for (int row = 0; row < effects()->count(); ++row) {
            QListWidgetItem* item = effects()->item(row);
            const bool tooLarge =
                rig->windows.library.get_effect_size(item->text()) > EffectLibrary::BankImageLimit;
            QCOMPARE(bool(item->flags() & Qt::ItemIsEnabled), !tooLarge);
            greyed += tooLarge;
        }
        QVERIFY2(greyed > 0, "the test wants a list with an effect too large for a bank");
    }

    // An image that cannot be read leaves the pedal playing, not in bypass.
    void aFailedImageReadTurnsBypassOffAgain()
    {
        start();
        rig->windows.library.selectedEffectName = "No Such Effect";
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QVERIFY(lastShown().startsWith("Error loading resource"));
        QVERIFY(!rig->pedal().state().bypass);
        QVERIFY(rig->pedal().hostWrites().size() >= 2);
    }

    // The pedal's settings are kept whether a panel shows them or not: a knob
    // moved on the pedal with the panel closed is read back two seconds later,
    // and the panel shows it when it opens again.
    void aKnobMovedWithThePanelClosedIsReadBack()
    {
        start();
        rig->panel().close();
        rig->pedal().state().active().parameterWords[2] = 300u << 13; // changed unseen
        QVERIFY(rig->pedal().moveControl(0, 1, 500));
        QTRY_COMPARE_WITH_TIMEOUT(rig->windows.parameters.parameterValues.value(2), 300, 6000);
        select(1, "Tape Echo");
        QCOMPARE(rig->panel().potBars[1]->value(), 500);
        QCOMPARE(rig->panel().potBars[2]->value(), 300);
        QVERIFY(rig->panel().potBars[1]->isEnabled());
    }

    // Save and Load work on the pedal's effect, not on the panel's controls.
    void saveAndLoadWorkWithThePanelClosed()
    {
        start();
        rig->panel().potBars[0]->setValue(400);
        rig->panel().close();
        QTemporaryDir dir;
        const QString path = dir.filePath("closed.txt");
        dialogs.files.enqueue(path);
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(lastShown(), "File saved successfully: " + path);
        QVERIFY(rig->pedal().moveControl(0, 0, 10)); // the pedal's sound moves on
        QTRY_COMPARE(rig->windows.parameters.parameterValues.value(0), 10);
        dialogs.files.enqueue(path);
        rig->trigger("menuLoadConfiguration");
        QCOMPARE(lastShown(), "File loaded successfully: " + path);
        QCOMPARE(rig->pedal().state().active().parameterWords[0], 400u << 13);
    }

    // FX Bank Mode closes the panel; a knob on the pedal then is read back
    // into the tables, not into controls that are gone.
    void aKnobAfterBankModeClosedThePanel()
    {
        start();
        rig->trigger("menuModeBank");
        QVERIFY(!rig->panel().isVisible());
        auto requests = [&] {
            return rig->pedal().application().receivedMessages().count(QByteArray::fromHex("0208"));
        };
        const qsizetype before = requests();
        rig->pedal().state().active().parameterWords[1] = 300u << 13; // changed unseen
        QVERIFY(rig->pedal().moveControl(0, 0, 700));
        QTRY_VERIFY_WITH_TIMEOUT(requests() > before, 6000);
        QTRY_VERIFY(!rig->context.guard.busy());
        QCOMPARE(rig->windows.parameters.parameterValues.value(1), 300);
        QCOMPARE(rig->windows.parameters.parameterValues.value(0), 700);
    }

    // What the pedal says of its running effect never fills, moves or
    // enables the preview of another, whose addresses the pedal does not have.
    void aPreviewNeverTakesThePedalsSettings()
    {
        start(); // Tape Echo, eight parameters
        select(1, "Lagoon Chorus");
        TformFXParameters& panel = rig->panel();
        QVERIFY(!panel.potBars[1]->isEnabled());
        const qsizetype writes = rig->pedal().hostWrites().size();
        QVERIFY(rig->pedal().moveControl(0, 4, 700)); // lands on the preview's selector
        QVERIFY(rig->pedal().moveControl(8, 1, 1023));
        QTRY_VERIFY_WITH_TIMEOUT(rig->pedal().hostWrites().size() > writes, 6000);
        QTRY_VERIFY(!rig->context.guard.busy() && !rig->timer("TimerAutoRequest")->isActive());
        // Only the settings request went out, for the running effect's eight parameters.
        QCOMPARE(rig->pedal().hostWrites().mid(writes),
                 QList<QByteArray>{QByteArray::fromHex("0208")});
        QVERIFY(!panel.potBars[1]->isEnabled());
        QCOMPARE(panel.potBars[1]->value(), 0);
        QCOMPARE(panel.multiSwitchBoxes[4]->currentIndex(), -1);
        QVERIFY(!enabled("btnAssign"));
        QVERIFY(!enabled("btnStoreSettingsOnPedal"));
        // Store keeps the running effect's settings, by its own count.
        rig->windows.settings.btnStoreSettingsOnPedalClick();
        QCOMPARE(rig->pedal().hostWrites().last(), QByteArray::fromHex("0308"));
        QCOMPARE(rig->windows.parameters.parameterValues.value(4), 700);
    }

    // A preset made for another effect names both and offers to upload its
    // effect first: one Yes uploads it (after the backup) and loads the file
    // once the pedal runs it; No changes nothing.
    void aPresetForAnotherEffectOffersItsUpload_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void aPresetForAnotherEffectOffersItsUpload()
    {
        QFETCH(bool, upload);
        QTemporaryDir dir;
        const QString path = dir.filePath("chorus.txt");
        start({.effectNumber = 6}); // Lagoon Chorus
        QVERIFY(rig->panel().potBars[0]);
        rig->panel().potBars[0]->setValue(321);
        dialogs.files.enqueue(path);
        rig->trigger("menuSaveConfiguration");
        QCOMPARE(lastShown(), "File saved successfully: " + path);

        start(); // Tape Echo
        const qsizetype shownBefore = dialogs.shown.size();
        dialogs.answers.enqueue(upload);
        dialogs.files.enqueue(path);
        rig->trigger("menuLoadConfiguration");
        QCOMPARE(dialogs.shown.value(shownBefore),
                 ConfigurationCommands::UploadFirstQuestion.arg(
                     ConfigurationCommands::WrongEffectText, "Lagoon Chorus", "Tape Echo"));
        if (!upload) {
            QCOMPARE(dialogs.shown.size(), shownBefore + 1);
            QCOMPARE(rig->pedal().state().active().effectNumber, 2);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(lastShown(), "File loaded successfully: " + path, 20000);
        QCOMPARE(rig->pedal().state().active().effectNumber, 6);
        QCOMPARE(rig->pedal().state().active().parameterWords[0], 321u << 13);
        QVERIFY(!dialogs.shown.contains(EffectUpload::ConfirmText)); // one question
        // The upload's backup kept what the pedal ran before.
        QVERIFY(!QDir(rig->windows.backups.folder()).entryList({"Tape Echo *.txt"}).isEmpty());
    }

    // A backup before the pedal's upload notice has come asks the pedal which
    // effect runs, and reads it by that effect's own count.
    void aBackupBeforeTheUploadNoticeReadsTheNewEffect()
    {
        start(); // Tape Echo
        select(1, "Lagoon Chorus");
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick(); // again, before the notice is handled
        QVERIFY(QFileInfo(rig->windows.backups.lastBackup).fileName().startsWith("Lagoon Chorus "));
    }

    // Back from a preview, the running effect's panel shows what the pedal
    // holds, live, with its buttons.
    void backFromAPreviewTheRunningEffectShowsThePedal()
    {
        start({.effectNumber = 1}); // Brass Fuzz: Fuzz, Tone, Level, Clipping
        rig->panel().potBars[0]->setValue(950);
        rig->panel().switchControls[3]->click();
        select(1, "Tape Echo");
        select(0, "Brass Fuzz");
        TformFXParameters& panel = rig->panel();
        QCOMPARE(panel.potBars[0]->value(), 950);
        QVERIFY(panel.switchControls[3]->isChecked());
        QCOMPARE(panel.stateLabels[3]->text(), QString("SOFT"));
        QCOMPARE(panel.assignBoxes[0]->currentText(), QString("--"));
        QVERIFY(panel.potBars[0]->isEnabled());
        for (const char* button : {"btnRequest", "btnAssign", "btnStoreSettingsOnPedal"})
            QVERIFY2(enabled(button), button);
    }

    // A bootloader that does not answer leaves the line as the application
    // listens: 8N1 and its latency, however the probe began.
    void aFailedBootloaderProbeLeavesTheApplicationsLine_data()
    {
        QTest::addColumn<bool>("armedUnlinked");
        QTest::newRow("armed, then Scan and Link") << true;
        QTest::newRow("from a linked pedal") << false;
    }
    void aFailedBootloaderProbeLeavesTheApplicationsLine()
    {
        QFETCH(bool, armedUnlinked);
        if (armedUnlinked) {
            rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2});
            rig->trigger("menuFirmwareUpgradeMode");
            rig->trigger("menuScan");
        } else {
            start();
            rig->pedal().faults.silent = true;
            rig->trigger("menuFirmwareUpgradeMode");
        }
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        QCOMPARE(rig->windows.link.line().parity, Ft::ParityNone);
        QCOMPARE(rig->pedal().latencyTimer(), std::chrono::milliseconds(16));
    }

    // In bank mode the footswitch's functions are fixed: Save has no
    // unsent assignments to ask about.
    void bankModeLeavesNoUnsentAssignments()
    {
        start({.effectNumber = 2, .bankMode = true});
        QTemporaryDir dir;
        dialogs.files.enqueue(dir.filePath("bank.txt"));
        rig->trigger("menuSaveConfiguration");
        QVERIFY(!dialogs.shown.contains(ConfigurationCommands::UnsentAssignmentsQuestion));
        QCOMPARE(lastShown(), "File saved successfully: " + dir.filePath("bank.txt"));
    }

    // With nothing selected (Settings > Mode cleared the lists) there is
    // nothing to upload.
    void uploadWantsASelection()
    {
        start();
        rig->trigger("menuModeBank");
        QCOMPARE(effects()->count(), 0);
        QVERIFY(!enabled("btnUpload"));
        const qsizetype writes = rig->pedal().hostWrites().size();
        rig->windows.upload.btnUploadClick();
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
        QVERIFY(!rig->pedal().state().bypass);
        // Upgrade Mode and its window closed again enable what it disabled, not Upload.
        dialogs.answers.enqueue(true);
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(rig->windows.formFirmwareUpgrade.isVisible());
        rig->windows.formFirmwareUpgrade.close();
        QVERIFY(!enabled("btnUpload"));
    }

    // The IR image belongs to the effect it was built for.
    void theIrImageIsUploadedOnlyForItsEffect()
    {
        start();
        selectRow(EffectLibrary::ImpulseResponseCategory, 0);
        QTemporaryDir dir;
        QFile wav(dir.filePath("room.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(wavFile(1, 1, 48000, 24, QByteArray(3 * 1000, 1)));
        wav.close();
        dialogs.files.enqueue(wav.fileName());
        QVERIFY(rig->windows.formImpulseResponse.LoadImpulseResponse());

        selectRow(EffectLibrary::ImpulseResponseCategory, 1);
        const qsizetype writes = rig->pedal().hostWrites().size();
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QCOMPARE(lastShown(), EffectUpload::NoImpulseResponseText);
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
    }

    // Unlink stops what would still talk to the pedal, and closing the window
    // afterwards sends nothing. An upload the pedal did not confirm has
    // ended by then: it waits for the answer in place.
    void unlinkStopsEverythingThatWouldTalkToThePedal()
    {
        start();
        rig->pedal().faults.silent = true;
        select(1, "Tape Echo");
        rig->windows.upload.confirmationTimeout = std::chrono::milliseconds(300);
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QCOMPARE(lastShown(), EffectUpload::NoConfirmationText);
        QVERIFY(status().isEmpty()); // no upload is under way any more
        rig->windows.units.timers.startAutoRequest();
        rig->trigger("menuDisconnect");
        QVERIFY(!rig->timer("TimerAutoRequest")->isActive());
        QVERIFY(!rig->timer("Timer_USB_read")->isActive());
        const qsizetype writes = rig->pedal().hostWrites().size();
        const QStringList shown = dialogs.shown;
        QTest::qWait(2500); // the read-back's delay, and the upload's wait
        rig->main().close();
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
        QCOMPARE(dialogs.shown, shown);
        QVERIFY(!enabled("btnRequest"));
    }

    // A knob turned on the pedal has its settings read two seconds later.
    // The upload confirmed just before that read comes due reaches the pedal
    // whole, though its 6672 bytes take 0.58 s to cross the line behind a
    // real USB bridge: nothing else is written, and nothing purged, until
    // the pedal has confirmed it; then the read follows.
    void aReadDueDuringAnUploadWaitsForThePedalsAnswer()
    {
        start({.effectNumber = 2, .realisticTiming = true});
        VirtualPedal& pedal = rig->pedal();
        const QByteArray image = pedal.state().active().image;
        QCOMPARE(image.size(), 6672); // Tape Echo, selected as the pedal's effect
        QVERIFY(pedal.moveControl(0, 0, 700));
        QTRY_VERIFY(rig->timer("TimerAutoRequest")->isActive());
        QTest::qWait(300);
        // Enter on the question 0.4 s before the read is due: the backup's
        // read and the bypass take less, the image more.
        dialogs.duringQuestion = [&] {
            QTest::qWait(std::max(0, rig->timer("TimerAutoRequest")->remainingTime() - 400));
        };
        int dueAtTheWrite = 0; // -1: due already, and held back
        rig->windows.upload.imageSent = [&, sent = rig->windows.upload.imageSent] {
            dueAtTheWrite = rig->timer("TimerAutoRequest")->remainingTime();
            sent();
        };
        const qsizetype received = pedal.application().receivedMessages().size();
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QVERIFY2(dueAtTheWrite < 500, qPrintable(QString::number(dueAtTheWrite)));
        // The read held back gave way to the one the answer asks for.
        QCOMPARE(status(), QString("Upload complete"));
        QVERIFY(rig->timer("TimerAutoRequest")->isActive());
        QTRY_COMPARE(status(), QString("Upload complete"));
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());

        for (const PedalViolation& violation : pedal.violations())
            QFAIL(qPrintable(violationKindName(violation.kind) + ": " + violation.text));
        QVERIFY(!dialogs.shown.contains(EffectUpload::NoConfirmationText));
        // The backup's read, the bypass, the whole image; then the read that
        // came due, asking which effect runs first.
        const QList<QByteArray> messages = pedal.application().receivedMessages().mid(received);
        QCOMPARE(messages.value(0), QByteArray::fromHex("0208"));
        QCOMPARE(messages.value(1), QByteArray::fromHex("0D01"));
        QCOMPARE(messages.value(2), image);
        QCOMPARE(messages.value(3), QByteArray::fromHex("0600"));
        QCOMPARE(messages.value(4), QByteArray::fromHex("0208"));
        QCOMPARE(rig->panel().potBars[0]->value(),
                 int(pedal.state().active().parameterWords[0] >> 13));
    }

    // Whatever the pedal sends while its image is still coming in, the
    // upload ends only once the image has left and the pedal has answered;
    // until then nothing else is written to the pedal (not even the echo
    // with which the panel gives a selector moved on the pedal its
    // position's own value), and the settings read that the pedal's
    // messages ask for follows two seconds after the answer.
    void theUploadEndsWithTheImageGoneAndTheAnswerIn_data()
    {
        QTest::addColumn<QByteArray>("pedalSends"); // as the image is written
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("a selector moved on the pedal") << QByteArray("selector");
        QTest::newRow("a knob turned on the pedal") << QByteArray("turn");
        QTest::newRow("a status text before the image has left")
            << QByteArray(PedalReplies::UploadComplete.toLatin1());
    }
    void theUploadEndsWithTheImageGoneAndTheAnswerIn()
    {
        QFETCH(QByteArray, pedalSends);
        start({.effectNumber = 2, .realisticTiming = true});
        VirtualPedal& pedal = rig->pedal();
        QVERIFY(rig->panel().multiSwitchBoxes[7]); // Tape Echo's "Heads"
        qsizetype writesAtTheImage = -1;
        rig->windows.upload.imageSent = [&, sent = rig->windows.upload.imageSent] {
            writesAtTheImage = pedal.hostWrites().size();
            if (pedalSends == "selector")
                QVERIFY(pedal.moveControl(0, 7, 1000));
            else if (pedalSends == "turn")
                QVERIFY(pedal.turnControl(0, 1, 0, 1000, 10, std::chrono::milliseconds(40)));
            else if (!pedalSends.isEmpty())
                pedal.sendUnasked(pedalSends);
            sent();
        };
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QVERIFY(std::chrono::steady_clock::now() >= rig->windows.link.transmitEnds());
        QCOMPARE(status(), QString("Upload complete")); // a knob's message is no answer
        QCOMPARE(pedal.hostWrites().size(), writesAtTheImage);
        QVERIFY(rig->timer("TimerAutoRequest")->isActive());
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());
        QCOMPARE(pedal.state().active().image.size(), 6672);
    }

    // A cable pulled while the upload question is open is reported once.
    void aCablePulledAtTheUploadQuestionIsReportedOnce()
    {
        start();
        dialogs.duringQuestion = [&] { rig->pedal().unplug(); };
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
        QTRY_VERIFY(!rig->linked());
        QCOMPARE(dialogs.shown.filter("FT_").size(), 0);
        QCOMPARE(dialogs.shown.filter("disconnected").size(), 1);

        // A lost link is not a link: Upgrade Mode arms for the next one.
        dialogs.shown.clear();
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(!dialogs.shown.contains(TformFirmwareUpgrade::EnterQuestion));
        QVERIFY(rig->context.state.firmwareUpgradeMode);
    }

    // Upgrade Mode armed, but the pedal runs its application: the probe at
    // the bootloader's even parity fails. The user gives the upgrade up and
    // links again: the pedal's application must hear its own line.
    void aFailedProbeLeavesNoEvenParity()
    {
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2});
        rig->trigger("menuFirmwareUpgradeMode"); // not linked: arms
        rig->trigger("menuScan");
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        rig->trigger("menuDisconnect");
        rig->link(); // the rig fails the test for any message the pedal could not hear
        QVERIFY(rig->linked());
    }

    // In its bootloader, unlinked and linked again while it was silent: no
    // bootloader answered the probe, and nothing is written to it at the
    // application's line. Answering again, the bootloader synchronised before
    // is found (the probe's complement completes its command) and upgraded.
    void aBootloaderThatDidNotAnswerTheLinkIsNotWritten()
    {
        start();
        rig->trigger("menuFirmwareUpgradeMode"); // Yes: into the bootloader
        QVERIFY(rig->pedal().inBootloader());
        rig->trigger("menuDisconnect");
        rig->pedal().faults.silent = true;
        rig->trigger("menuScan");
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        const qsizetype writes = rig->pedal().hostWrites().size();
        TformFirmwareUpgrade& window = rig->windows.formFirmwareUpgrade;
        QVERIFY(!window.btnUpgradeFirmwareClick());
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        QCOMPARE(rig->pedal().hostWrites().size(), writes);

        rig->pedal().faults.silent = false;
        rig->trigger("menuDisconnect");
        rig->trigger("menuScan");
        QCOMPARE(lastShown(),
                 QString("Connection to bootloader succeeded, ready for firmware upgrade"));
        QVERIFY(window.btnUpgradeFirmwareClick());
        QVERIFY(!rig->pedal().inBootloader());
    }

    // A knob moved on the pedal asks for a settings read two seconds later.
    // Upgrade Mode entered meanwhile, with a probe that heard nothing: the
    // pedal may be in its bootloader, and the read must not reach it.
    void noSettingsReadAfterTheBootloaderWasAskedFor()
    {
        start();
        QVERIFY(rig->pedal().moveControl(0, 0, 700));
        QTRY_VERIFY(rig->timer("TimerAutoRequest")->isActive());
        rig->pedal().faults.silent = true;
        rig->trigger("menuFirmwareUpgradeMode"); // Yes to all: on without a backup
        QVERIFY(rig->pedal().inBootloader());
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        const qsizetype writes = rig->pedal().hostWrites().size();
        QTest::qWait(2500);
        QVERIFY(!rig->context.guard.busy());
        QCOMPARE(rig->pedal().hostWrites().size(), writes);
        QVERIFY(rig->pedal().violations().isEmpty());
    }

    // A settings read that comes due while the user thinks over entering the
    // bootloader and answers No follows then: the panel shows what the pedal holds.
    void aSettingsReadHeldInUpgradeModeFollowsWhenItIsGivenUp()
    {
        start();
        // A change the editor did not hear; a notice asked for a settings read.
        rig->pedal().state().active().parameterWords[0] = 700u << 13;
        rig->windows.units.timers.startAutoRequest();
        dialogs.whileAsking = [](const QString& question) {
            if (question == TformFirmwareUpgrade::EnterQuestion)
                QTest::qWait(2500);
        };
        dialogs.answers.enqueue(false);
        rig->trigger("menuFirmwareUpgradeMode");
        dialogs.whileAsking = {};
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        QVERIFY(!rig->pedal().inBootloader());
        QVERIFY(rig->timer("TimerAutoRequest")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(
            !rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy(), 5000);
        QCOMPARE(rig->panel().potBars[0]->value(), 700);
    }

    // Upgrade Mode armed, a link whose probe found no bootloader, then the mode
    // unticked: the device stays open for the application, which is linked
    // then and heard (a knob on the pedal reaches the editor).
    void leavingUpgradeModeAfterAFailedProbeLinksTheApplication()
    {
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2});
        rig->trigger("menuFirmwareUpgradeMode");
        rig->trigger("menuScan");
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        rig->trigger("menuFirmwareUpgradeMode");
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());
        QVERIFY(rig->context.state.pedalLinked);
        QCOMPARE(rig->windows.parameters.effect, QStringLiteral("Tape Echo"));
        QVERIFY(rig->pedal().moveControl(0, 0, 700));
        QTRY_COMPARE_WITH_TIMEOUT(rig->windows.parameters.parameterValues.value(0), 700, 6000);
    }
    // A pedal that stays silent when it is linked again: what it runs is not
    // known, so its panel is a preview that sends nothing, and Get FX Stored
    // on Pedal asks again. Once it answers, its controls come back.
    void aLinkThePedalDidNotAnswerLeavesAPreviewUntilItIsAskedAgain()
    {
        start();
        rig->pedal().unplug();
        QTRY_VERIFY(!rig->linked());
        rig->pedal().faults.silent = true;
        rig->pedal().plugIn();
        rig->link();
        QVERIFY(rig->linked());
        QCOMPARE(lastShown(), ReceivePath::NoAnswerText);
        QVERIFY(!rig->context.state.effectMatchesPedal);
        QVERIFY(!rig->panel().showsPedalEffect());
        QVERIFY(!rig->panel().potBars[0]->isEnabled());
        QVERIFY(!enabled("btnRequest"));
        QVERIFY(enabled("btnOpenEffect"));

        rig->pedal().faults.silent = false;
        QTest::mouseClick(rig->find<QPushButton>("btnOpenEffect"), Qt::LeftButton);
        QTRY_VERIFY(!rig->timer("TimerAutoRequest")->isActive() && !rig->context.guard.busy());
        QVERIFY(rig->panel().showsPedalEffect());
        QTRY_VERIFY(rig->panel().potBars[0]->isEnabled());
        QVERIFY(enabled("btnRequest"));
    }

    // Upgrade Mode answered Yes while B2 was not held: the pedal plays on in
    // its application and no bootloader answers. Unticking Upgrade Mode gives
    // every control back, without waiting for the pedal to send something.
    void givingUpgradeModeUpAfterAFailedProbeGivesTheControlsBack()
    {
        start();
        rig->pedal().faults.saveButtonReleased = true;
        rig->trigger("menuFirmwareUpgradeMode");
        QCOMPARE(lastShown(), TformFirmwareUpgrade::ProbeFailedText);
        QVERIFY(!rig->pedal().inBootloader());
        QVERIFY(!enabled("btnUpload"));
        rig->trigger("menuFirmwareUpgradeMode");
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        for (const char* control : {"btnUpload", "btnOpenEffect", "btnRequest", "btnAssign"})
            QVERIFY2(enabled(control), control);
        QVERIFY(rig->find<QListWidget>("lstEffects")->isEnabled());
        QVERIFY(rig->panel().potBars[0]->isEnabled());
        QVERIFY(rig->pedal().moveControl(0, 0, 700));
        QTRY_COMPARE(rig->panel().potBars[0]->value(), 700);
    }
    // Into the bootloader, unlinked, the upgrade window closed: the firmware
    // cannot be started over a closed link, and the user is told so. Scan and
    // Link then meets the bootloader: it asks, sends the application nothing,
    // and Yes links it for the upgrade; closing the window starts the firmware.
    void aPedalLeftInItsBootloaderIsOfferedItsUpgrade_data()
    {
        QTest::addColumn<bool>("finish");
        QTest::newRow("finish the upgrade") << true;
        QTest::newRow("leave it unlinked") << false;
    }
    void aPedalLeftInItsBootloaderIsOfferedItsUpgrade()
    {
        QFETCH(bool, finish);
        start();
        rig->trigger("menuFirmwareUpgradeMode"); // Yes: into the bootloader
        TformFirmwareUpgrade& window = rig->windows.formFirmwareUpgrade;
        QVERIFY(rig->pedal().inBootloader());
        QVERIFY(window.isVisible());
        rig->trigger("menuDisconnect");
        window.close();
        QCOMPARE(lastShown(), TformFirmwareUpgrade::StaysInBootloaderUnlinkedText);
        QVERIFY(rig->context.state.pedalInBootloader);
        QVERIFY(!rig->context.state.firmwareUpgradeMode);

        const qsizetype writes = rig->pedal().hostWrites().size();
        dialogs.answers.enqueue(finish);
        rig->trigger("menuScan");
        QVERIFY(dialogs.shown.contains(TformFirmwareUpgrade::InBootloaderQuestion.arg(
            VirtualPedalBackend::SerialNumber)));
        QVERIFY(rig->pedal().inBootloader());
        if (!finish) {
            QVERIFY(!rig->linked());
            QCOMPARE(rig->pedal().hostWrites().size(), writes);
            return;
        }
        QVERIFY(rig->linked());
        QVERIFY(window.isVisible());
        window.close(); // the firmware is whole: Go starts it
        QVERIFY(!rig->pedal().inBootloader());
        QVERIFY(!rig->context.state.pedalInBootloader);
    }
};

QTEST_MAIN(TestUserPaths)
#include "tst_user_paths.moc"
