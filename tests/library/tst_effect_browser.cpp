/*
 * Drives the editor's main window against a virtual pedal and checks what the user sees, what the
 * library remembers and which bytes reach the pedal. Each test builds its own rig with start(),
 * linked by a scan or not, then calls the click handlers or sends key presses to the lists.
 * Dialogs are scripted: answers and file names are queued before the action that asks for them,
 * and the texts shown are collected. Upload tests compare the pedal's record of host writes with
 * the stored image, and wait on the event loop for the status that follows.
 */
#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "watched_pipe.h"

#include "library/effect_library.h"
#include "params/ui/switch_button.h"
#include "protocol/messages.h"
#include "protocol/received_block.h"
#include "shell/tform_main.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The effect browser and the upload in the main window, linked to the
// virtual pedal, on the data built into the editor.
class TestEffectBrowser : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    // With link set, a scan connects the rig to the virtual pedal; the link then reads the pedal's
    // effect back, which selects it and opens its panel. Tests that need no pedal pass false and
    // start with no effect selected.
    void start(bool link = true)
    {
        rig = std::make_unique<EditorRig>(dialogs);
        if (link)
            rig->trigger("menuScan");
    }
    VirtualPedal& pedal() { return rig->pedal(); }
    EffectLibrary& library() { return rig->windows.library; }
    QListWidget* effects() const { return rig->find<QListWidget>("lstEffects"); }
    // This and clickEffect call the handlers directly instead of sending mouse events, so they
    // test what a click does, not how it gets there. clickEffect can therefore also be used on a
    // greyed row.
    void clickCategory(int row) { rig->windows.browser.categoryClick(row); }
    void clickEffect(int row) { rig->windows.browser.effetto_cliccato(effects()->item(row)); }
    // The first line of an effect's resource is its image in hex, two characters a byte: 10880
    // characters make 5440 bytes.
    int imageSize(const QString& name)
    {
        return library()
                   .resources()
                   .readLines(EffectLibrary::format_resource_name(name))
                   ->first()
                   .size() /
               2;
    }
    // The category and row of the first effect whose image size satisfies `test`.
    QPair<int, int> findEffect(const std::function<bool(int)>& test)
    {
        // The search itself clicks through the categories, so it leaves the list on the category
        // where it stopped and may add the impulse response text to the dialogs shown.
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row) {
                if (test(imageSize(effects()->item(row)->text())))
                    return {c, row};
            }
        }
        // No image fits; a negative category lets the caller fail before it clicks anything.
        return {-1, -1};
    }
    void uploadConfirmed()
    {
        // The answer has to be queued first, because the click asks for confirmation before it
        // returns.
        dialogs.answers.enqueue(true);
        rig->windows.upload.btnUploadClick();
    }
    // What the window showed once the image had gone, while the upload
    // waited for the pedal's answer.
    struct WhileWaiting
    {
        // Both fields start at the values the tests reject, so an upload that never announced its
        // wait cannot pass.
        bool uploadingShown = false;
        bool effectListEnabled = true;
    };
    WhileWaiting uploadConfirmedWatchingTheWait()
    {
        WhileWaiting seen;
        // The list is looked at inside the signal, while the upload waits; once the wait is over
        // the list is enabled again and the difference would be lost.
        const auto watch =
            connect(&rig->main(), &TformMain::announced, this, [&](const QString& text) {
                if (text != "Uploading...")
                    return;
                seen.uploadingShown = true;
                seen.effectListEnabled = effects()->isEnabled();
            });
        uploadConfirmed();
        // The handler refers to the local seen, so it must be disconnected before seen goes out of
        // scope.
        disconnect(watch);
        return seen;
    }
    // The pedal's status reaches the window through the receive timer.
    void awaitStatus() { QTRY_VERIFY(rig->find<QLabel>("lblStatus")->text() != "Uploading..."); }

private slots:
    // Fresh dialogs drop the answers, file names and shown texts left over from the test before.
    void init() { dialogs = ScriptedDialogs(); }
    // The rig works on the dialogs object, so it is destroyed before the next init replaces the
    // contents of that object.
    void cleanup() { rig.reset(); }

    void categoriesInTableOrder()
    {
        start(false);
        QStringList names;
        for (int row = 0; row < rig->find<QListWidget>("lstCategory")->count(); ++row)
            names << rig->find<QListWidget>("lstCategory")->item(row)->text();
        // Other tests use these positions as row numbers, such as 3 for Filter and 4 for Dynamic.
        QCOMPARE(names, (QStringList{"Gain", "Modulation", "Synthesis", "Filter", "Dynamic",
                                     "Impulse Response", "Other"}));
    }

    void categoryClickFillsTheEffectList()
    {
        start(false);
        rig->find<QListWidget>("lstCategory")->setCurrentRow(0);
        QListWidget* categories = rig->find<QListWidget>("lstCategory");
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list widget.
        QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                          categories->visualItemRect(categories->item(0)).center());
        QCOMPARE(effects()->count(), 17);
        QCOMPARE(library().currentCategory, QString("Gain"));
        QVERIFY(rig->find<QPushButton>("btnOpenEffect")->isEnabled());
    }

    void impulseResponseCategoryExplainsItself()
    {
        start(false);
        clickCategory(EffectLibrary::ImpulseResponseCategory);
        QCOMPARE(effects()->count(), 4);
        // The whole list of texts is compared, so the explanation must appear exactly once.
        QCOMPARE(dialogs.shown, QStringList{EffectBrowser::HowToLoadImpulseResponse});
        QVERIFY(dialogs.shown.first().count("\r\n") == 4);
        QVERIFY(!rig->find<QPushButton>("btnOpenEffect")->isEnabled()); // left as it was
    }

    void bankModeGreysWhatABankCannotHold()
    {
        start(false);
        // Set before any category is clicked, so that each list below is filled in bank mode.
        rig->context.state.bankMode = true;
        int greyed = 0, allowedAtLimit = 0;
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row) {
                QListWidgetItem* item = effects()->item(row);
                const int size = imageSize(item->text());
                const bool enabled = item->flags() & Qt::ItemIsEnabled;
                // The limit is inclusive: an image of 5440 bytes stays enabled, one of 5441 would
                // be greyed.
                QCOMPARE(enabled, size <= 5440);
                greyed += !enabled;
                allowedAtLimit += size == 5440;
                if (!enabled)
                    QVERIFY(rig->context.log.lines().contains(
                        QString("size of %1 exceeds 5440 bytes").arg(item->text())));
            }
        }
        // These two counts guard the loop: without a greyed effect and one of exactly 5440 bytes
        // in the data, the limit would not be tested from both sides.
        QVERIFY(greyed > 0);
        QVERIFY(allowedAtLimit > 0);

        const auto [category, row] = findEffect([](int size) { return size > 5440; });
        clickCategory(category);
        // The handler is called for a greyed row, so it has to turn the effect down itself and
        // leave the upload and store buttons off.
        clickEffect(row);
        QCOMPARE(dialogs.shown.last(), EffectBrowser::NotInBankMode);
        QVERIFY(!rig->find<QPushButton>("btnUpload")->isEnabled());
        QVERIFY(!rig->find<QPushButton>("btnStoreSettingsOnPedal")->isEnabled());
    }

    void presetModeNeverGreys()
    {
        start(false);
        // The same seven categories are walked with bank mode left off, so images over 5440 bytes
        // must stay enabled too.
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row)
                QVERIFY(effects()->item(row)->flags() & Qt::ItemIsEnabled);
        }
    }

    void effectClickFollowsThePedalsEffect()
    {
        start();
        rig->panel().close(); // the panel of the link's read-back: the click opens one anew
        clickCategory(0);
        // Giving the pedal the name in row 2 makes the next click a match; the click on row 3
        // further down is the mismatch.
        library().pedalEffectName = effects()->item(2)->text();
        clickEffect(2);
        QVERIFY(rig->context.state.effectMatchesPedal);
        QVERIFY(rig->find<QPushButton>("btnRequest")->isEnabled());
        QVERIFY(rig->find<QPushButton>("btnGetFXInfo")->isEnabled());
        QVERIFY(rig->find<QPushButton>("btnUpload")->isEnabled());
        QVERIFY(!rig->find<QAction>("menuLoadIR")->isEnabled());
        QVERIFY(rig->context.log.lines().contains("efx index :2"));

        // Enabled by hand, so that the mismatching click has something to turn off.
        rig->find<QPushButton>("btnAssign")->setEnabled(true);
        clickEffect(3);
        QVERIFY(!rig->context.state.effectMatchesPedal);
        QVERIFY(!rig->find<QPushButton>("btnRequest")->isEnabled());
        QVERIFY(!rig->find<QPushButton>("btnAssign")->isEnabled());
        QVERIFY(!rig->find<QPushButton>("btnStoreSettingsOnPedal")->isEnabled());

        clickCategory(EffectLibrary::ImpulseResponseCategory);
        clickEffect(0);
        QVERIFY(rig->find<QAction>("menuLoadIR")->isEnabled());
    }

    void effectClickTurnsLiveOff()
    {
        start();
        // Enabled by hand, so that the last check shows the effect click disabling it.
        rig->find<QLabel>("lblLive")->setEnabled(true);
        rig->find<SwitchButton>("swLive")->click();
        // Live must really be on at the pedal, or the check after the effect click would prove
        // nothing.
        QVERIFY(pedal().state().live);
        clickCategory(0);
        clickEffect(0);
        QVERIFY(!pedal().state().live);
        QVERIFY(!rig->find<SwitchButton>("swLive")->isChecked());
        QVERIFY(!rig->find<QLabel>("lblLive")->isEnabled());
    }

    void arrowKeysMoveWithinTheList()
    {
        start(false);
        clickCategory(4); // two effects
        effects()->setCurrentRow(0);
        QTest::keyClick(effects(), Qt::Key_Up);
        QCOMPARE(effects()->currentRow(), 0);
        QTest::keyClick(effects(), Qt::Key_Down);
        QCOMPARE(effects()->currentRow(), 1);
        QTest::keyClick(effects(), Qt::Key_Down);
        QCOMPARE(effects()->currentRow(), 1);
        // Each of the three presses is logged, including the two at the ends of the list that move
        // nothing.
        QCOMPARE(rig->context.log.lines().filter("arrow").size(), 3);
        QVERIFY(library().selectedEffectName.isEmpty()); // moving selects nothing
    }

    void locatesThePedalsEffect()
    {
        start(false);
        clickCategory(3);
        const QString name = effects()->item(1)->text();
        // Leaves Gain as the chosen category, so that finding the effect has to switch the lists
        // to another one.
        clickCategory(0);
        library().pedalEffectName = name;
        QVERIFY(rig->windows.browser.LocatePedalEffect());
        QCOMPARE(rig->find<QListWidget>("lstCategory")->currentRow(), 3);
        QCOMPARE(effects()->currentItem()->text(), name);
        QCOMPARE(library().currentCategory, QString("Gain")); // unchanged

        // No category holds an effect of this name, so the search fails and empties the effect
        // list.
        library().pedalEffectName = "empty";
        QVERIFY(!rig->windows.browser.LocatePedalEffect());
        QCOMPARE(effects()->count(), 0);
        // No category stays highlighted over the empty list.
        QVERIFY(rig->find<QListWidget>("lstCategory")->selectedItems().isEmpty());
    }

    // In the category list every key that moves the highlight chooses the
    // category it lands on, as a click does: the effects listed are always
    // the highlighted category's.
    void keysInTheCategoryListChoose_data()
    {
        QTest::addColumn<QList<int>>("keys"); // Qt::Key values; a letter types it
        QTest::addColumn<QString>("category");
        QTest::newRow("down") << QList<int>{Qt::Key_Down} << "Modulation";
        // From Gain in row 0 the keys go to row 1, row 2 and back to row 1, Modulation.
        QTest::newRow("down down up")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "Modulation";
        QTest::newRow("end") << QList<int>{Qt::Key_End} << "Other";
        QTest::newRow("end home") << QList<int>{Qt::Key_End, Qt::Key_Home} << "Gain";
        QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << "Other";
        // Letters typed in quick succession are searched as one prefix, here Dy.
        QTest::newRow("first letters") << QList<int>{Qt::Key_D, Qt::Key_Y} << "Dynamic";
        QTest::newRow("a letter") << QList<int>{Qt::Key_F} << "Filter";
    }

    void keysInTheCategoryListChoose()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, category);
        start(false);
        QListWidget* categories = rig->find<QListWidget>("lstCategory");
        // The handler fills the list for Gain and the next line puts the current row there too, so
        // both agree before the first key.
        clickCategory(0);
        categories->setCurrentRow(0);
        for (int key : keys)
            QTest::keyClick(categories, Qt::Key(key));

        QCOMPARE(categories->currentItem()->text(), category);
        // The selection must follow the current row and hold that one row only.
        QCOMPARE(categories->selectedItems(), QList<QListWidgetItem*>{categories->currentItem()});
        QCOMPARE(library().currentCategory, category);
        // The category's own resource names its effects, one a line, in the order the list must
        // show them.
        const QStringList listed =
            library().resources().readLines(EffectLibrary::format_resource_name(category)).value();
        QStringList shown;
        for (int row = 0; row < effects()->count(); ++row)
            shown << effects()->item(row)->text();
        QCOMPARE(shown, listed);
    }

    void enterOrSpaceChoosesTheHighlightedCategory_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void enterOrSpaceChoosesTheHighlightedCategory()
    {
        QFETCH(int, key);
        start(false);
        QListWidget* categories = rig->find<QListWidget>("lstCategory");
        categories->setFocus();
        categories->setCurrentRow(EffectLibrary::ImpulseResponseCategory,
                                  QItemSelectionModel::NoUpdate); // focused, not highlighted
        QTest::keyClick(categories, Qt::Key(key));
        QCOMPARE(library().currentCategory, QString("Impulse Response"));
        QCOMPARE(effects()->count(), 4);
        // One text in all: making the row current did not choose the category, only the key did.
        QCOMPARE(dialogs.shown, QStringList{EffectBrowser::HowToLoadImpulseResponse});
        QVERIFY(categories->currentItem()->isSelected());
    }

    // The arrows only move the highlight in the effect list (choosing opens the
    // panel and turns Live off); Enter or Space chooses, as a click does.
    void enterOrSpaceChoosesTheHighlightedEffect_data()
    {
        enterOrSpaceChoosesTheHighlightedCategory_data();
    }

    void enterOrSpaceChoosesTheHighlightedEffect()
    {
        QFETCH(int, key);
        start();
        // The link has opened a panel; with it closed, the checks below can tell that moving opens
        // none and that the key does.
        rig->panel().close();
        clickCategory(0);
        const QString chosen = library().selectedEffectName; // the pedal's, after the link
        effects()->setCurrentRow(0);
        QTest::keyClick(effects(), Qt::Key_Down);
        QTest::keyClick(effects(), Qt::Key_Down);
        // Guards the next check: if the pedal's effect stood in row 2, a selection made by the
        // arrows would go unnoticed.
        QVERIFY(effects()->item(2)->text() != chosen);
        QCOMPARE(library().selectedEffectName, chosen);
        QVERIFY(!rig->panel().isVisible());

        QTest::keyClick(effects(), Qt::Key(key));
        QCOMPARE(library().selectedEffectName, effects()->item(2)->text());
        QVERIFY(rig->context.log.lines().contains("efx index :2"));
        QVERIFY(rig->panel().isVisible());
        QCOMPARE(rig->panel().windowTitle(), effects()->item(2)->text());
        QVERIFY(rig->find<QPushButton>("btnUpload")->isEnabled());
    }

    void typingFirstLettersMovesToTheEffect()
    {
        start(false);
        clickCategory(0);
        // The last effect's letter is used so that the search has to leave row 0. It may stop at
        // an earlier effect with the same letter, so the letter is checked and not the exact row.
        const QChar letter = effects()->item(effects()->count() - 1)->text().front();
        effects()->setCurrentRow(0);
        QTest::keyClicks(effects(), QString(letter));
        QVERIFY(effects()->currentRow() > 0);
        QVERIFY(effects()->currentItem()->text().startsWith(letter));
        QVERIFY(library().selectedEffectName.isEmpty()); // moved, not chosen
        QTest::keyClick(effects(), Qt::Key_Return);
        QCOMPARE(library().selectedEffectName, effects()->currentItem()->text());
    }

    void uploadInPresetModeSendsTheStoredImage()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        const QString name = effects()->item(0)->text();
        const QByteArray stored =
            QByteArray::fromHex(library()
                                    .resources()
                                    .readLines(EffectLibrary::format_resource_name(name))
                                    ->first()
                                    .toLatin1());
        pedal().faults = {};
        // Counted after the link's own traffic, so that mid(before) holds the upload's writes
        // alone.
        const qsizetype before = pedal().hostWrites().size();
        const WhileWaiting seen = uploadConfirmedWatchingTheWait();
        QCOMPARE(dialogs.shown.last(), EffectUpload::ConfirmText);
        // After the backup's settings read: bypass, then the image.
        const QList<QByteArray> writes = pedal().hostWrites().mid(before);
        const QByteArray settingsRequest =
            QByteArray::fromHex(PedalMessages::settingsRequest(0).hex.toLatin1()).left(1);
        QVERIFY(writes.value(0).startsWith(settingsRequest));
        // Comparing the rest as one list also rules out further writes between or after these two.
        QCOMPARE(writes.mid(1), (QList<QByteArray>{QByteArray::fromHex("0D01"), stored}));
        QVERIFY(seen.uploadingShown);
        QVERIFY(!seen.effectListEnabled);
        awaitStatus();
        QCOMPARE(rig->find<QLabel>("lblStatus")->text(), PedalReplies::UploadComplete);
        QVERIFY(rig->find<QListWidget>("lstEffects")->isEnabled());
        // The image must also have arrived in the pedal's active effect, byte for byte.
        QCOMPARE(pedal().state().active().image, stored);
    }

    void uploadIntoBankTwoChangesOnlyTheFirstByte()
    {
        start();
        rig->context.state.bankMode = true;
        rig->find<QRadioButton>("rdbtnBank2")->setChecked(true);
        // In bank mode a larger image would be refused, so the effect has to be one within the
        // limit.
        const auto [category, row] = findEffect([](int size) { return size <= 5440; });
        clickCategory(category);
        clickEffect(row);
        const QByteArray stored = QByteArray::fromHex(
            library()
                .resources()
                .readLines(EffectLibrary::format_resource_name(effects()->item(row)->text()))
                ->first()
                .toLatin1());
        uploadConfirmed();
        const QByteArray sent = pedal().hostWrites().last();
        // The first byte sent is 0F for this bank; everything after it goes out as stored.
        QCOMPARE(sent[0], char(0x0F));
        QCOMPARE(sent.mid(1), stored.mid(1));
        awaitStatus();
        QVERIFY(pedal().state().bankMode);
        // The pedal counts banks from zero, so Bank 2 is 1.
        QCOMPARE(pedal().state().bank, std::uint8_t(1));
    }

    void largestImageGoesInOneWrite()
    {
        start();
        const auto [category, row] = findEffect([](int size) { return size == 9472; });
        // Without this check, data that lacks such an effect would lead to a click on row -1.
        QVERIFY(category >= 0);
        clickCategory(category);
        clickEffect(row);
        uploadConfirmed();
        QCOMPARE(pedal().hostWrites().last().size(), 9472);
        const QStringList& lines = rig->context.log.lines();
        QVERIFY(lines.contains("size: 9472"));
        QVERIFY(lines.contains("num of bytes: 9472"));
        // Exactly one traced line consists of 257 hex digits, where the whole image would take
        // 9472 * 2 = 18944.
        QCOMPARE(lines.filter(QRegularExpression("^[0-9A-F]{257}$")).size(), 1);
        awaitStatus();
    }

    void answeringNoSendsNothing()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        const qsizetype before = pedal().hostWrites().size();
        dialogs.answers.enqueue(false);
        rig->windows.upload.btnUploadClick();
        QCOMPARE(pedal().hostWrites().size(), before);
        // Answering no must leave reception running, or later messages from the pedal would not be
        // read.
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
    }

    void impulseResponseWithoutResponseIsRefused()
    {
        start();
        clickCategory(EffectLibrary::ImpulseResponseCategory);
        clickEffect(0);
        const qsizetype before = pedal().hostWrites().size();
        // Choosing the effect is not enough: with no response loaded, the upload ends in a message
        // and writes nothing.
        rig->windows.upload.btnUploadClick();
        QCOMPARE(dialogs.shown.last(), EffectUpload::NoImpulseResponseText);
        QCOMPARE(pedal().hostWrites().size(), before);
    }

    void silentPedalGivesTheControlsBack()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        // Silenced only after start(), because the link needs the pedal's answers.
        pedal().faults.silent = true;
        // Shortened to keep the test quick; the polling check for the message below waits longer
        // than this.
        rig->windows.upload.confirmationTimeout = 200ms;
        const WhileWaiting seen = uploadConfirmedWatchingTheWait();
        QVERIFY(seen.uploadingShown && !seen.effectListEnabled);
        QTRY_COMPARE(dialogs.shown.last(), EffectUpload::NoConfirmationText);
        QVERIFY(rig->find<QListWidget>("lstEffects")->isEnabled());
        // The waiting text must be cleared as well, or the window would still claim to be
        // uploading.
        QCOMPARE(rig->find<QLabel>("lblStatus")->text(), QString());
    }

    void uploadFileRefusesWhatTheBufferCannotHold()
    {
        start();
        QTemporaryDir dir;
        // Upload File with a file holding `content`, picked in the chooser.
        auto uploadFileHolding = [&](const QString& name, const QByteArray& content) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // The scripted chooser hands out this name when the click asks for a file.
            dialogs.files.enqueue(file.fileName());
            rig->windows.upload.btnUploadFileClick();
        };
        const qsizetype before = pedal().hostWrites().size();
        // Two characters over the limit make one whole byte more, and A is a hex digit, so the
        // length is the only reason to refuse this text.
        uploadFileHolding("big.hex", QByteArray(EffectUpload::MaxFileHexCharacters + 2, 'A'));
        QVERIFY(dialogs.shown.last().contains("Nothing was sent"));
        QCOMPARE(pedal().hostWrites().size(), before);

        // Stopped so that the receive timer cannot take the pedal's answer before the file upload
        // does.
        rig->timer("Timer_USB_read")->stop();
        uploadFileHolding("query.hex", "0600");
        QCOMPARE(pedal().hostWrites().last(), QByteArray::fromHex("0600"));
        QVERIFY(rig->context.log.lines().filter("received: ").size() > 0);

        // A line break after the text is no part of it; a text that is not
        // hex throughout is refused, not sent with the buffer's stale bytes.
        const qsizetype beforeEnded = pedal().hostWrites().size();
        uploadFileHolding("ended.hex", "0600\r\n");
        // The bytes equal those of the upload before, so only the count shows that this file was
        // sent, and sent once.
        QCOMPARE(pedal().hostWrites().size(), beforeEnded + 1);
        QCOMPARE(pedal().hostWrites().last(), QByteArray::fromHex("0600"));
        const qsizetype writes = pedal().hostWrites().size();
        uploadFileHolding("not.hex", "06 2");
        QCOMPARE(dialogs.shown.last(), EffectUpload::NotHexFileText);
        QCOMPARE(pedal().hostWrites().size(), writes);
    }

    // The size comes before the content: a file far larger than the pedal
    // takes, or one that says it is empty and holds more (the kernel's files),
    // is refused without being read in, traced or sent.
    void uploadFileChecksTheSizeBeforeReading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown"); // how the message starts
        // An empty name stands for a file the test makes itself: 64 * 1024 * 1024 = 67108864
        // characters.
        QTest::newRow("64 MiB") << ""
                                << "The file holds 67108864 characters";
        QTest::newRow("empty by its size, megabytes long")
            << "/proc/kallsyms"
            << "The file holds more than 131072 characters";
        // Linux serves this file in whole eight-byte entries only, so the expected message is a
        // read error and not a size.
        QTest::newRow("empty by its size, read in pieces only") << "/proc/self/pagemap"
                                                                << "Error loading file: ";
    }
    void uploadFileChecksTheSizeBeforeReading()
    {
        QFETCH(QString, file);
        QFETCH(QString, shown);
        start();
        QTemporaryDir dir;
        if (file.isEmpty()) {
            file = dir.filePath("large.hex");
            QFile large(file);
            QVERIFY(large.open(QIODevice::WriteOnly) && large.write("0600") == 4);
            QVERIFY(large.resize(64 * 1024 * 1024)); // sparse: nothing on disk
        } else if (!QFileInfo(file).isReadable()) {
            QSKIP("the kernel offers no such file here");
        }
        const qsizetype writes = pedal().hostWrites().size();
        // Only lines traced from here on are checked. None may reach 1000 characters, which would
        // catch the file's content being written to the log.
        const qsizetype traced = rig->context.log.lines().size();
        dialogs.files.enqueue(file);
        rig->windows.upload.btnUploadFileClick();
        QVERIFY2(dialogs.shown.size() == 1 && dialogs.shown.last().startsWith(shown),
                 qPrintable(dialogs.shown.join(" | ")));
        QCOMPARE(pedal().hostWrites().size(), writes);
        for (const QString& line : rig->context.log.lines().mid(traced))
            QVERIFY2(line.size() < 1000, qPrintable(line.left(100) + "... was traced"));
    }

    // A named pipe is refused at once, never opened.
    void uploadFileRefusesANamedPipe()
    {
        start();
        QTemporaryDir dir;
        // Opening a named pipe for reading normally blocks until a writer appears, which would
        // freeze the window; the watch on the pipe shows whether that was tried.
        WatchedPipe pipe(dir.filePath("pipe.hex"));
        QVERIFY(pipe.made);
        const qsizetype writes = pedal().hostWrites().size();
        dialogs.files.enqueue(dir.filePath("pipe.hex"));
        rig->windows.upload.btnUploadFileClick();
        // value() gives an empty text if nothing was shown, so the comparison fails cleanly where
        // last() would need a non-empty list.
        QCOMPARE(dialogs.shown.value(dialogs.shown.size() - 1),
                 "Error loading file: " + QDir::toNativeSeparators(dir.filePath("pipe.hex")) +
                     " is a named pipe, not a regular file");
        QCOMPARE(pedal().hostWrites().size(), writes);
        QVERIFY(!pipe.openedToRead());
    }
};

QTEST_MAIN(TestEffectBrowser)
#include "tst_effect_browser.moc"
