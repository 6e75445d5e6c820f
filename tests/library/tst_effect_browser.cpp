#include "scripted_dialogs.h"

#include "library/effect_library.h"
#include "protocol/received_block.h"
#include "shell/editor_context.h"
#include "shell/switch_button.h"
#include "shell/tform_main.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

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
    std::unique_ptr<VirtualPedalBackend> pedal;
    std::unique_ptr<EditorContext> context;
    std::unique_ptr<TformMain> form;

    void start(bool link = true)
    {
        pedal = std::make_unique<VirtualPedalBackend>();
        context = std::make_unique<EditorContext>(*pedal, dialogs);
        form = std::make_unique<TformMain>(*context);
        if (link)
            form->menuScan->trigger();
    }
    QListWidget* effects() const { return form->lstEffects; }
    void clickCategory(int row) { form->browser->categoryClick(row); }
    void clickEffect(int row) { form->browser->effetto_cliccato(effects()->item(row)); }
    int imageSize(const QString& name)
    {
        return context->library.resources()
                   .readLines(EffectLibrary::format_resource_name(name))
                   ->first()
                   .size() /
               2;
    }
    // The category and row of the first effect whose image size satisfies `test`.
    QPair<int, int> findEffect(const std::function<bool(int)>& test)
    {
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row) {
                if (test(imageSize(effects()->item(row)->text())))
                    return {c, row};
            }
        }
        return {-1, -1};
    }
    void uploadConfirmed()
    {
        dialogs.answers.enqueue(true);
        form->upload.btnUploadClick();
    }
    // The pedal's status reaches the window through the receive timer.
    void awaitStatus() { QTRY_VERIFY(form->lblStatus->text() != "Uploading..."); }

private slots:
    void init() { dialogs = ScriptedDialogs(); }
    void cleanup()
    {
        form.reset();
        context.reset();
        pedal.reset();
    }

    void categoriesInTableOrder()
    {
        start(false);
        QStringList names;
        for (int row = 0; row < form->lstCategory->count(); ++row)
            names << form->lstCategory->item(row)->text();
        QCOMPARE(names, (QStringList{"Gain", "Modulation", "Synthesis", "Filter", "Dynamic",
                                     "Impulse Response", "Other"}));
    }

    void categoryClickFillsTheEffectList()
    {
        start(false);
        form->lstCategory->setCurrentRow(0);
        QTest::mouseClick(form->lstCategory->viewport(), Qt::LeftButton, {},
                          form->lstCategory->visualItemRect(form->lstCategory->item(0)).center());
        QCOMPARE(effects()->count(), 17);
        QCOMPARE(context->library.currentCategory, QString("Gain"));
        QVERIFY(form->btnOpenEffect->isEnabled());
    }

    void impulseResponseCategoryExplainsItself()
    {
        start(false);
        clickCategory(EffectLibrary::ImpulseResponseCategory);
        QCOMPARE(effects()->count(), 4);
        QCOMPARE(dialogs.shown, QStringList{EffectBrowser::HowToLoadImpulseResponse});
        QVERIFY(dialogs.shown.first().count("\r\n") == 4);
        QVERIFY(!form->btnOpenEffect->isEnabled()); // left as it was
    }

    void bankModeGreysWhatABankCannotHold()
    {
        start(false);
        context->state.bankMode = true;
        int greyed = 0, allowedAtLimit = 0;
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row) {
                QListWidgetItem* item = effects()->item(row);
                const int size = imageSize(item->text());
                const bool enabled = item->flags() & Qt::ItemIsEnabled;
                QCOMPARE(enabled, size <= 5440);
                greyed += !enabled;
                allowedAtLimit += size == 5440;
                if (!enabled)
                    QVERIFY(context->log.lines().contains(
                        QString("size of %1 exceeds 5440 bytes").arg(item->text())));
            }
        }
        QVERIFY(greyed > 0);
        QVERIFY(allowedAtLimit > 0);

        const auto [category, row] = findEffect([](int size) { return size > 5440; });
        clickCategory(category);
        clickEffect(row);
        QCOMPARE(dialogs.shown.last(), EffectBrowser::NotInBankMode);
        QVERIFY(!form->btnUpload->isEnabled());
        QVERIFY(!form->btnStoreSettingsOnPedal->isEnabled());
    }

    void presetModeNeverGreys()
    {
        start(false);
        for (int c = 0; c < 7; ++c) {
            clickCategory(c);
            for (int row = 0; row < effects()->count(); ++row)
                QVERIFY(effects()->item(row)->flags() & Qt::ItemIsEnabled);
        }
    }

    void effectClickFollowsThePedalsEffect()
    {
        start();
        clickCategory(0);
        context->library.pedalEffectName = effects()->item(2)->text();
        clickEffect(2);
        QVERIFY(context->state.effectMatchesPedal);
        QVERIFY(form->btnRequest->isEnabled());
        QVERIFY(form->btnGetFXInfo->isEnabled());
        QVERIFY(form->btnUpload->isEnabled());
        QVERIFY(!form->menuLoadIR->isEnabled());
        QVERIFY(context->log.lines().contains("efx index :2"));

        form->btnAssign->setEnabled(true);
        clickEffect(3);
        QVERIFY(!context->state.effectMatchesPedal);
        QVERIFY(!form->btnRequest->isEnabled());
        QVERIFY(!form->btnAssign->isEnabled());
        QVERIFY(!form->btnStoreSettingsOnPedal->isEnabled());

        clickCategory(EffectLibrary::ImpulseResponseCategory);
        clickEffect(0);
        QVERIFY(form->menuLoadIR->isEnabled());
    }

    void effectClickTurnsLiveOff()
    {
        start();
        form->lblLive->setEnabled(true);
        form->swLive->click();
        QVERIFY(pedal->pedal().state().live);
        clickCategory(0);
        clickEffect(0);
        QVERIFY(!pedal->pedal().state().live);
        QVERIFY(!form->swLive->isChecked());
        QVERIFY(!form->lblLive->isEnabled());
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
        QCOMPARE(context->log.lines().filter("arrow").size(), 3);
        QVERIFY(context->library.selectedEffectName.isEmpty()); // moving selects nothing
    }

    void locatesThePedalsEffect()
    {
        start(false);
        clickCategory(3);
        const QString name = effects()->item(1)->text();
        clickCategory(0);
        context->library.pedalEffectName = name;
        QVERIFY(form->browser->LocatePedalEffect());
        QCOMPARE(form->lstCategory->currentRow(), 3);
        QCOMPARE(effects()->currentItem()->text(), name);
        QCOMPARE(context->library.currentCategory, QString("Gain")); // unchanged

        context->library.pedalEffectName = "empty";
        QVERIFY(!form->browser->LocatePedalEffect());
        QCOMPARE(effects()->count(), 0);
    }

    void uploadInPresetModeSendsTheStoredImage()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        const QString name = effects()->item(0)->text();
        const QByteArray stored =
            QByteArray::fromHex(context->library.resources()
                                    .readLines(EffectLibrary::format_resource_name(name))
                                    ->first()
                                    .toLatin1());
        pedal->pedal().faults = {};
        const qsizetype before = pedal->pedal().hostWrites().size();
        uploadConfirmed();
        QCOMPARE(dialogs.shown.last(), EffectUpload::ConfirmText);
        const QList<QByteArray> writes = pedal->pedal().hostWrites().mid(before);
        QCOMPARE(writes, (QList<QByteArray>{QByteArray::fromHex("0D01"), stored}));
        QCOMPARE(form->lblStatus->text(), QString("Uploading..."));
        QVERIFY(!form->lstEffects->isEnabled());
        awaitStatus();
        QCOMPARE(form->lblStatus->text(), PedalReplies::UploadComplete);
        QVERIFY(form->lstEffects->isEnabled());
        QCOMPARE(pedal->pedal().state().active().image, stored);
    }

    void uploadIntoBankTwoChangesOnlyTheFirstByte()
    {
        start();
        context->state.bankMode = true;
        form->rdbtnBank2->setChecked(true);
        const auto [category, row] = findEffect([](int size) { return size <= 5440; });
        clickCategory(category);
        clickEffect(row);
        const QByteArray stored = QByteArray::fromHex(
            context->library.resources()
                .readLines(EffectLibrary::format_resource_name(effects()->item(row)->text()))
                ->first()
                .toLatin1());
        uploadConfirmed();
        const QByteArray sent = pedal->pedal().hostWrites().last();
        QCOMPARE(sent[0], char(0x0F));
        QCOMPARE(sent.mid(1), stored.mid(1));
        awaitStatus();
        QVERIFY(pedal->pedal().state().bankMode);
        QCOMPARE(pedal->pedal().state().bank, std::uint8_t(1));
    }

    void largestImageGoesInOneWrite()
    {
        start();
        const auto [category, row] = findEffect([](int size) { return size == 9472; });
        QVERIFY(category >= 0);
        clickCategory(category);
        clickEffect(row);
        uploadConfirmed();
        QCOMPARE(pedal->pedal().hostWrites().last().size(), 9472);
        const QStringList& lines = context->log.lines();
        QVERIFY(lines.contains("size: 9472"));
        QVERIFY(lines.contains("num of bytes: 9472"));
        QCOMPARE(lines.filter(QRegularExpression("^[0-9A-F]{257}$")).size(), 1);
        awaitStatus();
    }

    void answeringNoSendsNothing()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        const qsizetype before = pedal->pedal().hostWrites().size();
        dialogs.answers.enqueue(false);
        form->upload.btnUploadClick();
        QCOMPARE(pedal->pedal().hostWrites().size(), before);
        QVERIFY(form->Timer_USB_read.isActive());
    }

    void impulseResponseWithoutResponseIsRefused()
    {
        start();
        clickCategory(EffectLibrary::ImpulseResponseCategory);
        clickEffect(0);
        const qsizetype before = pedal->pedal().hostWrites().size();
        form->upload.btnUploadClick();
        QCOMPARE(dialogs.shown.last(), EffectUpload::NoImpulseResponseText);
        QCOMPARE(pedal->pedal().hostWrites().size(), before);
    }

    void silentPedalGivesTheControlsBack()
    {
        start();
        clickCategory(0);
        clickEffect(0);
        pedal->pedal().faults.silent = true;
        form->upload.confirmationTimeout = 200ms;
        uploadConfirmed();
        QVERIFY(!form->lstEffects->isEnabled());
        QTRY_COMPARE(dialogs.shown.last(), EffectUpload::NoConfirmationText);
        QVERIFY(form->lstEffects->isEnabled());
    }

    void uploadFileRefusesWhatTheBufferCannotHold()
    {
        start();
        QTemporaryDir dir;
        QFile big(dir.filePath("big.hex"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(EffectUpload::MaxFileHexCharacters + 2, 'A'));
        big.close();
        const qsizetype before = pedal->pedal().hostWrites().size();
        dialogs.files.enqueue(big.fileName());
        form->upload.btnUploadFileClick();
        QVERIFY(dialogs.shown.last().contains("Nothing was sent"));
        QCOMPARE(pedal->pedal().hostWrites().size(), before);

        QFile query(dir.filePath("query.hex"));
        QVERIFY(query.open(QIODevice::WriteOnly));
        query.write("0600");
        query.close();
        dialogs.files.enqueue(query.fileName());
        form->Timer_USB_read.stop();
        form->upload.btnUploadFileClick();
        QCOMPARE(pedal->pedal().hostWrites().last(), QByteArray::fromHex("0600"));
        QVERIFY(context->log.lines().filter("received: ").size() > 0);
    }
};

QTEST_MAIN(TestEffectBrowser)
#include "tst_effect_browser.moc"
