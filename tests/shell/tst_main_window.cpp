/*
 * Drives the editor's main window through its menu actions and checks labels, enabled controls,
 * shown dialogs and the exact bytes written to the USB bus. Most cases call start() to build a
 * fresh rig on the shared backend and dialogs, script failures or silent devices on the backend,
 * trigger a scan, and then compare what the backend and dialogs recorded. Scripting has to come
 * before the action it should affect, and recorded writes are cleared between steps so that a
 * comparison sees one step's traffic. The cases with a virtual pedal build a local rig instead and
 * read the traffic from the pedal's side.
 */
#include "editor_rig.h"
#include "read_back_replies.h"
#include "scripted_dialogs.h"

#include "params/ui/switch_button.h"
#include "protocol/pedal_linker.h"
#include "units/receive_timers.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// What the editor sends to switch live off; it differs from the live-on message 0A0100 in the
// middle byte.
const QByteArray LiveOff = QByteArray::fromHex("0A0000");
// Serial number first, then description. The tests rely on both: the serial appears in the menu
// and the trace, the description in the label once the pedal is linked.
const UsbDeviceInfo Pedal{"KV000001", "FT230X Basic UART"};
} // namespace

// The main window, offscreen, on a scripted bus and scripted dialogs.
class TestMainWindow : public QObject
{
    Q_OBJECT

    FakeUsbBackend backend;
    // The tests read this object while a rig is using it, so replace its contents by assignment
    // and keep the object itself in place.
    ScriptedDialogs dialogs;
    // Declared last so that it is destroyed first: members go in reverse order, and the window
    // must not outlive the backend and dialogs it works on.
    std::unique_ptr<EditorRig> rig;

    // Builds a new window that lists the given devices at start-up. A case may call it again for a
    // second window, but it does not itself clear the writes or failures recorded in the backend,
    // so such a case clears what it compares.
    void start(QList<UsbDeviceInfo> devices)
    {
        // Ends the old window before its devices change. Without this, the assignment below would
        // construct the new rig while the old one still existed on the same backend.
        rig.reset();
        backend.devices = std::move(devices);
        // Linking reads the pedal's effect back: this pedal runs effect 1.
        answerTheReadBack(backend);
        // The devices and the replies have to be in place by now, because the window lists the bus
        // while it is being built.
        rig = std::make_unique<EditorRig>(backend, dialogs);
    }
    TformMain& form() { return rig->main(); }

    bool enabled(MainControl control) { return form().isControlEnabled(control); }

    // The state shared by a fresh window, a failed scan and an unlink. A failing check in here
    // returns from this helper only; the calling test is marked as failed but runs on.
    void verifyUnlinkedControls()
    {
        QVERIFY(enabled(MainControl::ScanAndLink));
        // The message carries the control's enum number, since the loop would otherwise not tell
        // which control failed.
        for (MainControl c :
             {MainControl::Unlink, MainControl::UploadSelectedEffect, MainControl::GetFxStored,
              MainControl::RequestSettings, MainControl::Assign, MainControl::Midi,
              MainControl::Mode, MainControl::StoreSettings, MainControl::LiveLabel})
            QVERIFY2(!enabled(c), qPrintable(QString::number(int(c))));
        // With no link there is nothing to receive, so the receive timer has to be stopped as
        // well.
        QVERIFY(!rig->timer("Timer_USB_read")->isActive());
    }

private slots:
    // Qt Test runs this before every test function and every data row, so scripted failures and
    // recorded writes do not leak from one into the next.
    void init()
    {
        // The window goes first, while the backend and dialogs it uses still hold the state of the
        // previous case.
        rig.reset();
        backend = FakeUsbBackend();
        dialogs = ScriptedDialogs();
    }
    // Runs after a failed case too, so its window does not stay alive into the next one.
    void cleanup() { rig.reset(); }

    void startUpState()
    {
        start({Pedal});
        QCOMPARE(form().windowTitle(), QString("Korvo Editor"));
        QCOMPARE(form().size(), QSize(400, 392 + 22)); // and the status bar below
        QVERIFY(!rig->context.state.showUsbErrors);
        QVERIFY(!rig->context.state.firmwareUpgradeMode);
        QVERIFY(!rig->context.state.effectMatchesPedal);
        QVERIFY(!rig->context.state.pedalLinked);
        QCOMPARE(rig->context.state.requiredFirmwareVersion, 5u);
        QCOMPARE(rig->windows.link.line().baudRate, 115200u);
        QCOMPARE(rig->windows.link.line().parity, std::uint8_t(0));

        verifyUnlinkedControls();
        // Checked here and not in verifyUnlinkedControls(), which therefore promises nothing about
        // these controls after an unlink.
        QVERIFY(!enabled(MainControl::LoadConfiguration));
        QVERIFY(!enabled(MainControl::SaveConfiguration));
        QVERIFY(!enabled(MainControl::LoadIR));
        QVERIFY(!enabled(MainControl::GetFxInfo));
        QVERIFY(rig->find<QPushButton>("btnUploadFile")->isHidden());
        QVERIFY(rig->find<QLabel>("lblFirmwareVersion")->isHidden());
        QVERIFY(!rig->find<QAction>("menuStartFirmwareUpgrade")->isVisible());
        QVERIFY(!rig->find<QAction>("menuAppVersion")->isEnabled());
        QCOMPARE(rig->find<QLabel>("lblLive")->text(), QString("Live OFF"));
        QVERIFY(!rig->find<SwitchButton>("swLive")->isChecked());

        // Listing opens nothing and sends nothing.
        QVERIFY(backend.openedSerials.isEmpty());
        QVERIFY(backend.writes.isEmpty());
    }

    // The name column is the whole text of the device label, and serialItem is the whole text of
    // the menu entry, prefix included.
    void startUpListing_data()
    {
        QTest::addColumn<QList<UsbDeviceInfo>>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("serialItem");
        QTest::newRow("no device") << QList<UsbDeviceInfo>{} << "Device Name: "
                                   << "Device Serial: ";
        // This bridge is listed by the product's name instead of its USB description; the next row
        // shows that other devices keep their description.
        QTest::newRow("the pedal's bridge") << QList<UsbDeviceInfo>{Pedal} << "Korvo"
                                            << "Device Serial: KV000001";
        QTest::newRow("another FTDI device")
            << QList<UsbDeviceInfo>{{"FT1", "USB Serial Converter"}} << "USB Serial Converter"
            << "Device Serial: FT1";
        // With several devices the label ends up with the last one's name, while the serials are
        // joined without a separator: KV000001 and FT2 become KV000001FT2.
        QTest::newRow("two devices") << QList<UsbDeviceInfo>{Pedal, {"FT2", "TTL232R"}} << "TTL232R"
                                     << "Device Serial: KV000001FT2";
    }
    void startUpListing()
    {
        QFETCH(QList<UsbDeviceInfo>, devices);
        QFETCH(QString, name);
        QFETCH(QString, serialItem);
        start(devices);
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), name);
        QCOMPARE(rig->find<QAction>("menuSerialNumber")->text(), serialItem);
    }

    // An empty bus is reported in three places: one dialog, the device label and the log. The
    // controls stay as they were before the scan.
    void scanWithNoDevice()
    {
        start({});
        rig->trigger("menuScan");
        QCOMPARE(dialogs.shown, QStringList{"No device found"});
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("No device found"));
        QVERIFY(rig->context.log.lines().contains("FT device count: 0"));
        verifyUnlinkedControls();
    }

    void scanLinksThePedal()
    {
        start({Pedal});
        rig->trigger("menuScan");

        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
        QVERIFY(rig->context.state.pedalLinked);
        QCOMPARE(backend.openHandles.size(), 1);
        QCOMPARE(backend.baudRate, 115200u);
        QCOMPARE(backend.wordLength, std::uint8_t(8));
        QCOMPARE(backend.stopBits, std::uint8_t(0));
        QCOMPARE(backend.parity, std::uint8_t(0));
        QVERIFY(rig->timer("Timer_USB_read")->isActive());

        QVERIFY(!enabled(MainControl::ScanAndLink));
        QVERIFY(!enabled(MainControl::UploadSelectedEffect)); // no effect selected to upload
        for (MainControl c : {MainControl::RequestSettings, MainControl::Unlink, MainControl::UpgradeMode,
                              MainControl::GetFxStored, MainControl::Midi, MainControl::Mode})
            QVERIFY2(enabled(c), qPrintable(QString::number(int(c))));

        // The link's own trace, in order, around the read-back of the pedal's effect.
        const QStringList expected{"FT device count: 1",          "FT_Device_String: KV000001",
                                   "serial number: KV000001",     "FT_HANDLE: 0x00001234",
                                   "baud rate = 115200",          "firmware version: 5",
                                   "firmware upgrade mode: False"};
        // Each search starts where the previous line was found, so the expected lines must appear
        // in this order, with other lines allowed in between. Starting at the same index and not
        // one further is enough because the expected lines all differ. A missing line gives -1 and
        // ends the test before that value is used as a start.
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = rig->context.log.lines().indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        // Only the first request is pinned; the rest of the read-back may change without breaking
        // this test.
        QCOMPARE(backend.writes.first(), QByteArray::fromHex("0600"));
    }

    // Of several devices, each is tried quietly until a pedal answers; the
    // others are closed again and the user hears once which one was linked.
    void scanKeepsTheDeviceWhosePedalAnswers()
    {
        // The pedal sits in the middle on purpose: the scan has to get past a silent device and
        // then stop before the third.
        start({{"FT2", "TTL232R"}, Pedal, {"FT3", "USB Serial Converter"}});
        backend.silentSerials = {"FT2", "FT3"};
        rig->trigger("menuScan");
        // FT3 is missing because the scan ends at the first device whose pedal answers.
        QCOMPARE(backend.openedSerials, (QList<QByteArray>{"FT2", "KV000001"}));
        // The fake hands out 0x1234 for the first open, as the trace in scanLinksThePedal() shows,
        // and 0x1235 for the second. Finding just the second here proves that FT2 was closed
        // again.
        QCOMPARE(backend.openHandles, QSet<FakeUsbBackend::Handle>{0x1235});
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
        QCOMPARE(dialogs.shown,
                 QStringList{PedalLinker::LinkedDeviceText.arg("FT230X Basic UART", "KV000001")});
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
    }

    void scanOfDevicesWithoutAPedalSaysSoOnce()
    {
        start({{"FT2", "TTL232R"}, {"FT3", "USB Serial Converter"}});
        backend.silentSerials = {"FT2", "FT3"};
        rig->trigger("menuScan");
        QCOMPARE(backend.openedSerials, (QList<QByteArray>{"FT2", "FT3"}));
        QVERIFY(backend.openHandles.isEmpty());
        // One message for the whole scan, filled in with the number of devices tried, and not one
        // for each device.
        QCOMPARE(dialogs.shown, QStringList{PedalLinker::NoPedalAnsweredText.arg(2)});
        verifyUnlinkedControls();
    }

    void pedalPluggedInAfterStartUpStillLinks()
    {
        start({});
        // Changes the bus behind the running window, which is why this does not go through
        // start().
        backend.devices = {Pedal};
        rig->trigger("menuScan");
        // The menu entry still shows the empty list from start-up; a scan links the new device
        // without rewriting this text.
        QCOMPARE(rig->find<QAction>("menuSerialNumber")->text(), QString("Device Serial: "));
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
    }

    void deviceThatVanishesBeforeTheOpenStaysUnlinked()
    {
        start({Pedal});
        backend.failures[FakeUsbBackend::Op::Open] = Ft::DeviceNotFound;
        rig->trigger("menuScan");
        // Link errors stay quiet until the link has run once: nothing shown.
        QVERIFY(dialogs.shown.isEmpty());
        // The scan has replaced the start-up name, Korvo, with the device's description, but
        // without the word linked.
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART"));
        QVERIFY(!rig->context.state.pedalLinked);
        verifyUnlinkedControls();
    }

    void portWithoutRightsSaysHowToFixIt()
    {
        start({Pedal});
        backend.failures[FakeUsbBackend::Op::Open] = Ft::DeviceNotOpened;
        // The dialog is searched for a word from this text, which shows that the backend's own
        // advice reaches the user. The open failure in the previous case, in contrast, stays
        // silent.
        backend.openProblem = "add your user to the dialout group";
        rig->trigger("menuScan");
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("dialout"));
        verifyUnlinkedControls();
    }

    void unlink()
    {
        start({Pedal});
        rig->trigger("menuScan");
        // Drops the traffic of linking, so the comparison below covers the unlink alone.
        backend.writes.clear();
        rig->trigger("menuDisconnect");

        QCOMPARE(backend.writes, QList<QByteArray>{LiveOff});
        QVERIFY(backend.openHandles.isEmpty());
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART"));
        verifyUnlinkedControls();
        QVERIFY(!rig->find<SwitchButton>("swLive")->isChecked());
        // The flag stays set after an unlink, so it does not tell whether a link is open now; the
        // open handles and the receive timer do.
        QVERIFY(rig->context.state.pedalLinked);

        // And it links again without a restart.
        rig->trigger("menuScan");
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
    }

    void unlinkWithLiveOnSendsLiveOffTwice()
    {
        start({Pedal});
        rig->trigger("menuScan");
        rig->find<QLabel>("lblLive")->setEnabled(true);
        rig->find<SwitchButton>("swLive")->click();
        QCOMPARE(rig->find<QLabel>("lblLive")->text(), QString("Live ON"));
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("0A0100"));
        backend.writes.clear();

        rig->trigger("menuDisconnect");
        // One message more than in unlink(), where live was already off. Both are identical, so
        // the test fixes their number and not which step sends which.
        QCOMPARE(backend.writes, (QList<QByteArray>{LiveOff, LiveOff}));
        QCOMPARE(rig->find<QLabel>("lblLive")->text(), QString("Live OFF"));
    }

    void failedCloseKeepsTheLinkedState()
    {
        start({Pedal});
        rig->trigger("menuScan");
        // When the close fails the device still counts as linked: Unlink stays available for
        // another try, Scan stays blocked and receiving goes on.
        backend.failures[FakeUsbBackend::Op::Close] = Ft::IoError;
        rig->trigger("menuDisconnect");
        QCOMPARE(rig->find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
        QVERIFY(enabled(MainControl::Unlink));
        QVERIFY(!enabled(MainControl::ScanAndLink));
        QVERIFY(rig->timer("Timer_USB_read")->isActive());
    }

    // Live off goes to a linked pedal on close; after Unlink nothing is sent.
    void closingSendsLiveOffOnlyWhileLinked()
    {
        start({});
        // The spy belongs to this first window, which the next start() destroys, so its count is
        // checked before that.
        QSignalSpy closed(&form(), &TformMain::closed);
        form().show();
        form().close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(dialogs.shown.isEmpty()); // the write fails quietly
        QVERIFY(backend.writes.isEmpty());

        start({Pedal});
        rig->trigger("menuScan");
        backend.writes.clear();
        // This window was not shown. Qt delivers the close event to a hidden widget as well, so
        // the handler still runs.
        form().close();
        QCOMPARE(backend.writes, QList<QByteArray>{LiveOff});

        start({Pedal});
        rig->trigger("menuScan");
        rig->trigger("menuDisconnect");
        backend.writes.clear();
        // Assigned in place, so the running window keeps reporting to the same object while the
        // messages shown so far are forgotten.
        dialogs = ScriptedDialogs();
        form().close();
        QVERIFY(backend.writes.isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
    }

    void ctrlShiftPShowsTheConsole_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shows");
        QTest::newRow("Ctrl+Shift+P") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        // An additional Alt does not prevent the shortcut, whereas leaving out Ctrl or Shift does,
        // as the next rows show.
        QTest::newRow("Ctrl+Alt+Shift+P")
            << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+P") << int(Qt::ControlModifier) << false;
        QTest::newRow("Shift+P") << int(Qt::ShiftModifier) << false;
    }
    void ctrlShiftPShowsTheConsole()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, shows);
        start({});
        TformPrint& console = rig->windows.formPrint;
        form().show();
        // The key goes to a child list and not to the window, so the shortcut has to work wherever
        // the focus is.
        QTest::keyClick(rig->find<QListWidget>("lstEffects"), Qt::Key_P,
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(console.isVisible(), shows);
        if (shows) // beside the main window (too tall to fit below it), not over its menu
            QVERIFY(!console.frameGeometry().intersects(form().frameGeometry()));
        // Pressing it again never hides the console.
        QTest::keyClick(rig->find<QListWidget>("lstCategory"), Qt::Key_P,
                        Qt::KeyboardModifiers(modifiers));
        // For the rows that do not match, this also checks that a second press leaves the console
        // hidden.
        QCOMPARE(console.isVisible(), shows);
    }

    // FormKeyDown() takes the key by reference. A key it handles returns true and is set to 0, so
    // it is used up; any other returns false and keeps its value for the focused control.
    void otherKeysPassOn()
    {
        start({});
        int key = Qt::Key_Q;
        QVERIFY(!form().FormKeyDown(key, Qt::ControlModifier | Qt::ShiftModifier));
        QCOMPARE(key, int(Qt::Key_Q));
        key = Qt::Key_P;
        QVERIFY(form().FormKeyDown(key, Qt::ControlModifier | Qt::ShiftModifier));
        QCOMPARE(key, 0);
    }

    void linksTheVirtualPedalInProcess()
    {
        // Hides the member of the same name, which init() left empty. This rig brings its own
        // virtual pedal, so the fake backend plays no part here.
        EditorRig rig(dialogs);
        VirtualPedal& virtualPedal = rig.pedal();
        QCOMPARE(rig.find<QLabel>("lblDeviceName")->text(), QString("Korvo"));
        rig.trigger("menuScan");
        QCOMPARE(rig.find<QLabel>("lblDeviceName")->text(), QString("FT230X Basic UART linked"));
        // Remembers how many writes linking took, so the last check can skip them without knowing
        // their content.
        const qsizetype readBack = virtualPedal.hostWrites().size(); // the effect and its settings

        rig.find<QLabel>("lblLive")->setEnabled(true);
        rig.find<SwitchButton>("swLive")->click();
        QVERIFY(virtualPedal.state().live);
        rig.trigger("menuDisconnect");
        QVERIFY(!virtualPedal.state().live);
        QCOMPARE(virtualPedal.hostWrites().first(), QByteArray::fromHex("0600"));
        // After the read-back come live on from the click and the two live-off messages from
        // unlinking while live was on.
        QCOMPARE(virtualPedal.hostWrites().mid(readBack),
                 (QList<QByteArray>{QByteArray::fromHex("0A0100"), LiveOff, LiveOff}));
    }

    // A linked editor left alone does not poll: it sleeps until the pedal's
    // bytes wake it, long before its safety tick would have looked.
    void bytesWakeTheDispatcher()
    {
        EditorRig rig(dialogs);
        VirtualPedal& virtualPedal = rig.pedal();
        rig.link();
        QTimer* receive = rig.timer("Timer_USB_read");
        // Waits until the timer has slowed to its safety tick; with a shorter interval the timer
        // could pick up the bytes and hide a missing wake-up.
        QTRY_COMPARE(receive->intervalAsDuration(), ReceiveTimers::ReceiveSafetyTick);
        // A baseline, because linking may already have logged such lines.
        const qsizetype handled = rig.context.log.lines().filter("Data(ASCII)").size();
        QVERIFY(virtualPedal.moveControl(0, 0, 9));
        // The limit is half the safety tick, so waiting a full interval for the timer would be too
        // late. The count must rise by exactly one for one moved control.
        QTRY_VERIFY_WITH_TIMEOUT(rig.context.log.lines().filter("Data(ASCII)").size() ==
                                     handled + 1,
                                 int(ReceiveTimers::ReceiveSafetyTick.count() / 2));
        rig.trigger("menuDisconnect");
        QVERIFY(!receive->isActive());
    }

    void enableEditorObjectsSwitchesTheGroup()
    {
        start({Pedal});
        form().show();
        form().EnableEditorObjects(false);
        for (QWidget* w : {rig->find<QWidget>("lstCategory"), rig->find<QWidget>("lstEffects"),
                           rig->find<QWidget>("btnUpload"), rig->find<QWidget>("btnAssign"),
                           rig->find<QWidget>("swLive"), rig->find<QWidget>("rdbtnBank2")})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!rig->find<QLabel>("lblStatus")->isEnabled());
        // A menu's place in the menu bar is switched through its action, so that is what has to be
        // checked.
        QVERIFY(!rig->find<QMenu>("menuMIDI")->menuAction()->isEnabled());

        // Menus outside the group stay as they were.
        QVERIFY(rig->find<QAction>("menuScan")->isEnabled());
        QVERIFY(rig->find<QAction>("menuFirmwareUpgradeMode")->isEnabled());

        // The upload button follows the category list, the status label the button.
        rig->windows.library.selectedEffectName = "Tape Echo"; // something to upload
        form().EnableEditorObjects(true);
        QVERIFY(rig->find<QPushButton>("btnUpload")->isEnabled());
        QVERIFY(rig->find<QLabel>("lblStatus")->isEnabled());
        // Nobody calls EnableEditorObjects() here: changing the list alone has to carry over to
        // the button and from there to the label, in both directions.
        rig->find<QListWidget>("lstCategory")->setEnabled(false);
        QVERIFY(!rig->find<QPushButton>("btnUpload")->isEnabled());
        QVERIFY(!rig->find<QLabel>("lblStatus")->isEnabled());
        rig->find<QListWidget>("lstCategory")->setEnabled(true);
        QVERIFY(rig->find<QPushButton>("btnUpload")->isEnabled());
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file; without it the class would not link.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
