#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "console/tform_print.h"
#include "shell/editor_context.h"
#include "shell/switch_button.h"
#include "shell/tform_main.h"
#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
const QByteArray LiveOff = QByteArray::fromHex("0A0000");
const UsbDeviceInfo Pedal{"KV000001", "FT230X Basic UART"};
} // namespace

// The main window, offscreen, on a scripted bus and scripted dialogs.
class TestMainWindow : public QObject
{
    Q_OBJECT

    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorContext> context;
    std::unique_ptr<TformMain> form;

    void start(QList<UsbDeviceInfo> devices)
    {
        backend.devices = std::move(devices);
        // Linking reads the pedal's effect back: this pedal runs effect 1.
        backend.replies[QByteArray::fromHex("0600")] = "1\r\n1\r\n1\r\n5\r\n";
        context = std::make_unique<EditorContext>(backend, dialogs);
        form = std::make_unique<TformMain>(*context);
    }

    bool enabled(MainControl control) const { return form->isControlEnabled(control); }

    void verifyUnlinkedControls()
    {
        QVERIFY(enabled(MainControl::ScanAndLink));
        for (MainControl c :
             {MainControl::Unlink, MainControl::UploadSelectedEffect, MainControl::GetFxStored,
              MainControl::RequestSettings, MainControl::Assign, MainControl::Midi,
              MainControl::Mode, MainControl::StoreSettings, MainControl::LiveLabel})
            QVERIFY2(!enabled(c), qPrintable(QString::number(int(c))));
        QVERIFY(!form->Timer_USB_read.isActive());
    }

private slots:
    void init()
    {
        form.reset();
        context.reset();
        backend = FakeUsbBackend();
        dialogs = ScriptedDialogs();
    }
    void cleanup()
    {
        form.reset();
        context.reset();
    }

    void startUpState()
    {
        start({Pedal});
        QCOMPARE(form->windowTitle(), QString("Korvo Editor"));
        QCOMPARE(form->size(), QSize(400, 392));
        QVERIFY(!context->state.showUsbErrors);
        QVERIFY(!context->state.firmwareUpgradeMode);
        QVERIFY(!context->state.effectMatchesPedal);
        QVERIFY(!context->state.pedalLinked);
        QCOMPARE(context->state.requiredFirmwareVersion, 5u);
        QCOMPARE(context->link.lineBaudRate, 115200u);
        QCOMPARE(context->link.lineParity, std::uint8_t(0));

        verifyUnlinkedControls();
        QVERIFY(!enabled(MainControl::LoadConfiguration));
        QVERIFY(!enabled(MainControl::SaveConfiguration));
        QVERIFY(!enabled(MainControl::LoadIR));
        QVERIFY(!enabled(MainControl::GetFxInfo));
        QVERIFY(form->btnUploadFile->isHidden());
        QVERIFY(form->lblFirmwareVersion->isHidden());
        QVERIFY(!form->menuStartFirmwareUpgrade->isVisible());
        QVERIFY(!form->menuAppVersion->isEnabled());
        QCOMPARE(form->lblLive->text(), QString("Live OFF"));
        QVERIFY(!form->swLive->isChecked());

        // Listing opens nothing and sends nothing.
        QVERIFY(backend.openedSerials.isEmpty());
        QVERIFY(backend.writes.isEmpty());
    }

    void startUpListing_data()
    {
        QTest::addColumn<QList<UsbDeviceInfo>>("devices");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("serialItem");
        QTest::newRow("no device") << QList<UsbDeviceInfo>{} << "Device Name: "
                                   << "Device Serial: ";
        QTest::newRow("the pedal's bridge") << QList<UsbDeviceInfo>{Pedal} << "Korvo"
                                            << "Device Serial: KV000001";
        QTest::newRow("another FTDI device")
            << QList<UsbDeviceInfo>{{"FT1", "USB Serial Converter"}} << "USB Serial Converter"
            << "Device Serial: FT1";
        QTest::newRow("two devices") << QList<UsbDeviceInfo>{Pedal, {"FT2", "TTL232R"}} << "TTL232R"
                                     << "Device Serial: KV000001FT2";
    }
    void startUpListing()
    {
        QFETCH(QList<UsbDeviceInfo>, devices);
        QFETCH(QString, name);
        QFETCH(QString, serialItem);
        start(devices);
        QCOMPARE(form->lblDeviceName->text(), name);
        QCOMPARE(form->menuSerialNumber->text(), serialItem);
    }

    void scanWithNoDevice()
    {
        start({});
        form->menuScan->trigger();
        QCOMPARE(dialogs.shown, QStringList{"No device found"});
        QCOMPARE(form->lblDeviceName->text(), QString("No device found"));
        QVERIFY(context->log.lines().contains("FT device count: 0"));
        verifyUnlinkedControls();
    }

    void scanLinksThePedal()
    {
        start({Pedal});
        form->menuScan->trigger();

        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QVERIFY(context->state.pedalLinked);
        QCOMPARE(backend.openHandles.size(), 1);
        QCOMPARE(backend.baudRate, 115200u);
        QCOMPARE(backend.wordLength, std::uint8_t(8));
        QCOMPARE(backend.stopBits, std::uint8_t(0));
        QCOMPARE(backend.parity, std::uint8_t(0));
        QVERIFY(form->Timer_USB_read.isActive());

        QVERIFY(!enabled(MainControl::ScanAndLink));
        for (MainControl c : {MainControl::UploadSelectedEffect, MainControl::RequestSettings,
                              MainControl::Unlink, MainControl::UpgradeMode,
                              MainControl::GetFxStored, MainControl::Midi, MainControl::Mode})
            QVERIFY2(enabled(c), qPrintable(QString::number(int(c))));

        // The link's own trace, in order, around the read-back of the pedal's effect.
        const QStringList expected{"FT device count: 1",          "FT_Device_String: KV000001",
                                   "serial number: KV000001",     "FT_HANDLE: 0x00001234",
                                   "baud rate = 115200",          "firmware version: 5",
                                   "firmware upgrade mode: False"};
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = context->log.lines().indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        QCOMPARE(backend.writes.first(), QByteArray::fromHex("0600"));
    }

    void scanLinksEveryDeviceAndKeepsTheLast()
    {
        start({Pedal, {"FT2", "TTL232R"}});
        form->menuScan->trigger();
        QCOMPARE(backend.openedSerials, (QList<QByteArray>{"KV000001", "FT2"}));
        QCOMPARE(context->link.deviceHandle, 0x1235u);
        QCOMPARE(form->lblDeviceName->text(), QString("TTL232R linked"));
    }

    void pedalPluggedInAfterStartUpStillLinks()
    {
        start({});
        backend.devices = {Pedal};
        form->menuScan->trigger();
        QCOMPARE(form->menuSerialNumber->text(), QString("Device Serial: "));
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART linked"));
    }

    void deviceThatVanishesBeforeTheOpenStaysUnlinked()
    {
        start({Pedal});
        backend.failures[FakeUsbBackend::Op::Open] = Ft::DeviceNotFound;
        form->menuScan->trigger();
        // Link errors stay quiet until the link has run once: nothing shown.
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART"));
        QVERIFY(!context->state.pedalLinked);
        verifyUnlinkedControls();
    }

    void portWithoutRightsSaysHowToFixIt()
    {
        start({Pedal});
        backend.failures[FakeUsbBackend::Op::Open] = Ft::DeviceNotOpened;
        backend.openProblem = "add your user to the dialout group";
        form->menuScan->trigger();
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown.first().contains("dialout"));
        verifyUnlinkedControls();
    }

    void unlink()
    {
        start({Pedal});
        form->menuScan->trigger();
        backend.writes.clear();
        form->menuDisconnect->trigger();

        QCOMPARE(backend.writes, QList<QByteArray>{LiveOff});
        QVERIFY(backend.openHandles.isEmpty());
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART"));
        verifyUnlinkedControls();
        QVERIFY(!form->swLive->isChecked());
        QVERIFY(context->state.pedalLinked);

        // And it links again without a restart.
        form->menuScan->trigger();
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART linked"));
    }

    void unlinkWithLiveOnSendsLiveOffTwice()
    {
        start({Pedal});
        form->menuScan->trigger();
        form->lblLive->setEnabled(true);
        form->swLive->click();
        QCOMPARE(form->lblLive->text(), QString("Live ON"));
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("0A0100"));
        backend.writes.clear();

        form->menuDisconnect->trigger();
        QCOMPARE(backend.writes, (QList<QByteArray>{LiveOff, LiveOff}));
        QCOMPARE(form->lblLive->text(), QString("Live OFF"));
    }

    void failedCloseKeepsTheLinkedState()
    {
        start({Pedal});
        form->menuScan->trigger();
        backend.failures[FakeUsbBackend::Op::Close] = Ft::IoError;
        form->menuDisconnect->trigger();
        QCOMPARE(form->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QVERIFY(enabled(MainControl::Unlink));
        QVERIFY(!enabled(MainControl::ScanAndLink));
        QVERIFY(form->Timer_USB_read.isActive());
    }

    void closingSendsLiveOffEvenWhenUnlinked()
    {
        start({});
        QSignalSpy closed(form.get(), &TformMain::closed);
        form->show();
        form->close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(dialogs.shown.isEmpty()); // the write fails quietly
        QVERIFY(backend.writes.isEmpty());

        start({Pedal});
        form->menuScan->trigger();
        backend.writes.clear();
        form->close();
        QCOMPARE(backend.writes, QList<QByteArray>{LiveOff});
    }

    void ctrlShiftPShowsTheConsole_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shows");
        QTest::newRow("Ctrl+Shift+P") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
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
        TformPrint console(*context);
        form->setDebugConsole(&console);
        form->show();
        QTest::keyClick(form->lstEffects, Qt::Key_P, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(console.isVisible(), shows);
        // Pressing it again never hides the console.
        QTest::keyClick(form->lstCategory, Qt::Key_P, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(console.isVisible(), shows);
    }

    void otherKeysPassOn()
    {
        start({});
        int key = Qt::Key_Q;
        QVERIFY(!form->FormKeyDown(key, Qt::ControlModifier | Qt::ShiftModifier));
        QCOMPARE(key, int(Qt::Key_Q));
        key = Qt::Key_P;
        QVERIFY(form->FormKeyDown(key, Qt::ControlModifier | Qt::ShiftModifier));
        QCOMPARE(key, 0);
    }

    void linksTheVirtualPedalInProcess()
    {
        VirtualPedalBackend virtualPedal;
        EditorContext editor(virtualPedal, dialogs);
        TformMain window(editor);
        QCOMPARE(window.lblDeviceName->text(), QString("Korvo"));
        window.menuScan->trigger();
        QCOMPARE(window.lblDeviceName->text(), QString("FT230X Basic UART linked"));

        window.lblLive->setEnabled(true);
        window.swLive->click();
        QVERIFY(virtualPedal.pedal().state().live);
        window.menuDisconnect->trigger();
        QVERIFY(!virtualPedal.pedal().state().live);
        QCOMPARE(virtualPedal.pedal().hostWrites().first(), QByteArray::fromHex("0600"));
        QCOMPARE(virtualPedal.pedal().hostWrites().mid(1),
                 (QList<QByteArray>{QByteArray::fromHex("0A0100"), LiveOff, LiveOff}));
    }

    // A quiet link is looked at less often; the pedal's next message brings
    // the millisecond tick back at once.
    void quietLinkTicksSlower()
    {
        VirtualPedalBackend virtualPedal;
        EditorContext editor(virtualPedal, dialogs);
        TformMain window(editor);
        window.menuScan->trigger();
        QCOMPARE(window.Timer_USB_read.intervalAsDuration(), TformMain::ReceiveTickActive);
        QTRY_COMPARE(window.Timer_USB_read.intervalAsDuration(), TformMain::ReceiveTickQuiet);
        QVERIFY(virtualPedal.pedal().selectBank(1) || virtualPedal.pedal().moveControl(0, 0, 9));
        QTRY_COMPARE(window.Timer_USB_read.intervalAsDuration(), TformMain::ReceiveTickActive);
        QVERIFY(editor.log.lines().filter("Data(ASCII)").size() > 0);
        window.menuDisconnect->trigger();
        QVERIFY(!window.Timer_USB_read.isActive());
    }

    void enableEditorObjectsSwitchesTheGroup()
    {
        start({Pedal});
        form->show();
        form->EnableEditorObjects(false);
        for (QWidget* w :
             {static_cast<QWidget*>(form->lstCategory), static_cast<QWidget*>(form->lstEffects),
              static_cast<QWidget*>(form->btnUpload), static_cast<QWidget*>(form->btnAssign),
              static_cast<QWidget*>(form->swLive), static_cast<QWidget*>(form->rdbtnBank2)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!form->lblStatus->isEnabled());
        QVERIFY(!form->menuMIDI->menuAction()->isEnabled());

        // Menus outside the group stay as they were.
        QVERIFY(form->menuScan->isEnabled());
        QVERIFY(form->menuFirmwareUpgradeMode->isEnabled());

        // The upload button follows the category list, the status label the button.
        form->EnableEditorObjects(true);
        QVERIFY(form->btnUpload->isEnabled());
        QVERIFY(form->lblStatus->isEnabled());
        form->lstCategory->setEnabled(false);
        QVERIFY(!form->btnUpload->isEnabled());
        QVERIFY(!form->lblStatus->isEnabled());
        form->lstCategory->setEnabled(true);
        QVERIFY(form->btnUpload->isEnabled());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
