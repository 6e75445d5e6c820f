/*
 * Tests the USB link with a fake backend, whose device list and failures each test sets, and with
 * dialogs that record what would have been shown. The link works on the fixture's own backend,
 * state and dialogs, so a test can change them between calls and see the effect. Checks cover the
 * returned status, what reached the backend and which messages appeared. init() resets all of it
 * before each test, and tests that need an open device call openDevice() first.
 */
#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "core/editor_state.h"
#include "usb/combined_backend.h"
#include "usb/usb_link.h"

#include <QTest>

class TestUsbLink : public QObject
{
    Q_OBJECT

    FakeUsbBackend backend;
    EditorState state;
    ScriptedDialogs dialogs;
    // Declared last so that it is destroyed first, while the objects it was given still exist.
    std::unique_ptr<UsbLink> link;

    // Lists one device and opens it. A failed comparison here returns only from this helper: the
    // test is marked as failed, but its remaining steps still run.
    void openDevice()
    {
        backend.devices = {{"KV000001", "FT230X Basic UART"}};
        QCOMPARE(link->Open_USB_Device_By_Serial_Number("KV000001"), Ft::Ok);
    }

private slots:
    void init()
    {
        // The three objects are assigned new values in place, so their addresses stay the same.
        // The previous test's link lives until the last line here replaces it.
        backend = FakeUsbBackend();
        state = EditorState();
        dialogs = ScriptedDialogs();
        link = std::make_unique<UsbLink>(backend, state, dialogs);
    }

    void statusTexts_data()
    {
        QTest::addColumn<FtStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << FtStatus(1) << " - Invalid handle...";
        QTest::newRow("2") << FtStatus(2) << " - Device not found...";
        QTest::newRow("7") << FtStatus(7) << " - Invalid baud rate...";
        QTest::newRow("8 has no dash") << FtStatus(8) << " Device not opened for erase...";
        QTest::newRow("9 has no dash") << FtStatus(9) << " Device not opened for write...";
        QTest::newRow("16") << FtStatus(16) << " - Invalid arguments...";
        QTest::newRow("17 blank before dots") << FtStatus(17) << " - Other error ...";
        QTest::newRow("18 beyond table") << FtStatus(18) << " - Unknown error (status 18)...";
        // The status is printed as an unsigned number, so 0xFFFFFFFF gives 4294967295 and not -1.
        QTest::newRow("huge") << FtStatus(0xFFFFFFFF) << " - Unknown error (status 4294967295)...";
    }
    void statusTexts()
    {
        QFETCH(FtStatus, status);
        QFETCH(QString, text);
        QCOMPARE(UsbLink::statusText(status), text);
    }

    // A message needs both the setting and a nonzero status. Its text is the call's name followed
    // directly by statusText(), so "FT_Write" and 4 give "FT_Write - General IO error...".
    void reportOnlyWhileShowUsbErrorsIsSet()
    {
        state.showUsbErrors = false;
        link->ReportUsbError("FT_Write", 4);
        QVERIFY(dialogs.shown.isEmpty());
        state.showUsbErrors = true;
        link->ReportUsbError("FT_Write", 0);
        QVERIFY(dialogs.shown.isEmpty());
        link->ReportUsbError("FT_Write", 4);
        QCOMPARE(dialogs.shown, QStringList{"FT_Write - General IO error..."});
    }

    void noDeviceCountsZero()
    {
        // Seven devices are counted first, so the zero below must come from the second count and
        // not from a starting value. Finding no device is a success, not an error.
        backend.devices = QList<UsbDeviceInfo>(7, {"S", "D"});
        link->GetFTDeviceCount();
        backend.devices.clear();
        QCOMPARE(link->GetFTDeviceCount(), Ft::Ok);
        QCOMPARE(link->deviceCount(), 0u);
    }

    void listedTextIsTheFieldUpToItsFirstZero_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << QByteArray("KV000001") << "KV000001";
        // A text that fills all 64 bytes has no closing zero, so the reader has to stop at the
        // field's end.
        QTest::newRow("64 bytes, no zero") << QByteArray(64, 'S') << QString(64, 'S');
        QTest::newRow("longer than the field") << QByteArray(70, 'L') << QString(64, 'L');
        // The length 5 is needed because the array would otherwise end at the zero inside the
        // literal.
        QTest::newRow("embedded zero") << QByteArray("AB\0CD", 5) << "AB";
    }
    void listedTextIsTheFieldUpToItsFirstZero()
    {
        QFETCH(QByteArray, listed);
        QFETCH(QString, expected);
        // The same bytes are tried as serial number and then as description; "other" in the
        // opposite field would reveal a mix-up.
        backend.devices = {{listed, "other"}};
        QCOMPARE(link->GetFTDeviceSerialNo(0), Ft::Ok);
        QCOMPARE(link->listedText(), expected);
        backend.devices = {{"other", listed}};
        QCOMPARE(link->GetFTDeviceDescription(0), Ft::Ok);
        QCOMPARE(link->listedText(), expected);
    }

    void serialAndDescriptionFillTheirHalvesOfTheListBuffer()
    {
        backend.devices = {{"SERIAL", "DESCR"}};
        link->GetFTDeviceSerialNo(0);
        link->GetFTDeviceDescription(0);
        QCOMPARE(QByteArray(link->listBuffer().data()), QByteArray("DESCR"));
        // The serial number sits 64 bytes in, and listing the description afterwards must leave it
        // intact.
        QCOMPARE(QByteArray(link->listBuffer().data() + 64), QByteArray("SERIAL"));
    }

    void listingAVanishedIndexFailsAndKeepsListedText()
    {
        state.showUsbErrors = true;
        backend.devices = {{"KV000001", "FT230X Basic UART"}};
        link->GetFTDeviceSerialNo(0);
        // The device disappears between two calls for index 0. The second fails, yet the text from
        // the first stays.
        backend.devices.clear();
        QCOMPARE(link->GetFTDeviceDescription(0), Ft::DeviceNotFound);
        QCOMPARE(link->listedText(), QString("KV000001"));
        QCOMPARE(dialogs.shown, QStringList{"GetFTDeviceDescription - Device not found..."});
    }

    void openCutsTheSerialNumberTo49Characters()
    {
        const QByteArray serial(60, 'X');
        // The device's serial number has 49 characters and the request 60, so the open succeeds
        // only if the link shortens it before asking the backend.
        backend.devices = {{serial.left(49), "FT230X Basic UART"}};
        QCOMPARE(link->Open_USB_Device_By_Serial_Number(QString(serial)), Ft::Ok);
        QCOMPARE(backend.openedSerials.last(), serial.left(49));
        QCOMPARE(QByteArray(link->openSerialNumber().data()), serial.left(49));
        QCOMPARE(link->deviceHandle(), 0x1234u);
    }

    void openProblemTheUserCanFixIsAlwaysExplained()
    {
        state.showUsbErrors = false;
        backend.devices = {{"KV000001", "FT230X Basic UART"}};
        backend.failures[FakeUsbBackend::Op::Open] = Ft::DeviceNotOpened;
        QCOMPARE(link->Open_USB_Device_By_Serial_Number("KV000001"), Ft::DeviceNotOpened);
        QVERIFY(dialogs.shown.isEmpty());

        // Error boxes are still switched off. The first open stayed silent because the backend had
        // no advice to give; with a problem text the box appears anyway, with the text after a
        // blank line.
        backend.openProblem = "Add your user to the dialout group.";
        link->Open_USB_Device_By_Serial_Number("KV000001");
        QCOMPARE(dialogs.shown, QStringList{"Open_USB_Device_By_Serial_Number - Device not "
                                            "opened...\n\nAdd your user to the dialout group."});
    }

    void lineSettingsReachTheDeviceOnlyWhenSet()
    {
        openDevice();
        link->setLine({.parity = Ft::ParityEven});
        // setLine() only stores the settings: the fake's parity is unchanged until the two calls
        // below send them. Baud rate, word length and stop bits were not named, so the values
        // checked are the defaults.
        QCOMPARE(backend.parity, std::uint8_t(0xFF));
        QCOMPARE(link->UsbSetBaudRate(), Ft::Ok);
        QCOMPARE(link->UsbSetDataCharacteristics(), Ft::Ok);
        QCOMPARE(backend.baudRate, 115200u);
        QCOMPARE(backend.wordLength, std::uint8_t(8));
        QCOMPARE(backend.stopBits, std::uint8_t(0));
        QCOMPARE(backend.parity, std::uint8_t(2));
    }

    void purgesUseTheirMasks()
    {
        openDevice();
        link->UsbPurgeReceive();
        link->UsbPurgeTransmit();
        QCOMPARE(backend.purges, (QList<std::uint32_t>{Ft::PurgeRx, Ft::PurgeTx}));
    }

    void readTakesEverythingQueued()
    {
        openDevice();
        backend.incoming = QByteArray(70000, 'a');
        QCOMPARE(link->UsbQueueStatus(), Ft::Ok);
        QCOMPARE(link->rxQueueCount(), 70000u);
        // One read takes at most BufferSize bytes, the next takes the rest, and an empty queue
        // gives 0. The numbers work only while BufferSize is between 35000 and 70000, so that two
        // reads are enough.
        QCOMPARE(link->UsbRead(), UsbLink::BufferSize);
        QCOMPARE(link->UsbRead(), 70000u - UsbLink::BufferSize);
        QCOMPARE(link->UsbRead(), 0u);
    }

    void failingReadReturnsZero()
    {
        openDevice();
        state.showUsbErrors = true;
        // Data is waiting, so the zero below comes from the failure and not from an empty queue.
        backend.incoming = "data";
        backend.failures[FakeUsbBackend::Op::Read] = Ft::InsufficientResources;
        QCOMPARE(link->UsbRead(), 0u);
        QCOMPARE(dialogs.shown, QStringList{"FT_Read - Insufficient resources..."});
        // This status is an ordinary error: it is shown and the device stays usable, whereas
        // IoError counts as a loss.
        QVERIFY(!link->deviceLost());
    }

    // A write or read that finds the device gone marks it lost at once: the
    // loss is reported once, by its handler, not as an FT_Write box per call.
    void aFailedWriteToAGoneDeviceIsTheLoss()
    {
        openDevice();
        // Error boxes are on, so an empty list shows that the loss itself suppressed them.
        state.showUsbErrors = true;
        int lost = 0;
        link->onDeviceLost = [&] { ++lost; };
        backend.failures[FakeUsbBackend::Op::Write] = Ft::IoError;
        link->UsbWrite(2);
        link->UsbWrite(2);
        QCOMPARE(lost, 1);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A device gone under the link is noticed once, by the queue query, and
    // reported once by whoever handles it, not call by call.
    void lostDeviceIsNoticedOnce()
    {
        int noticed = 0;
        link->onDeviceLost = [&] { ++noticed; };
        QCOMPARE(link->UsbQueueStatus(), Ft::InvalidHandle); // nothing open: no loss
        openDevice();
        dialogs.shown.clear();
        state.showUsbErrors = true;
        // The failure stays set for the rest of the test, including after the device is reopened.
        backend.failures[FakeUsbBackend::Op::Queue] = Ft::IoError;
        link->UsbQueueStatus();
        link->UsbQueueStatus();
        QCOMPARE(link->UsbRead(), 0u);
        QCOMPARE(noticed, 1);
        QVERIFY(link->deviceLost());
        QCOMPARE(dialogs.shown, QStringList());

        // Closing a lost device succeeds and clears the mark, so the next loss can be noticed
        // again and the count reaches 2.
        QCOMPARE(link->UsbClose(), Ft::Ok);
        QVERIFY(!link->deviceLost());
        openDevice();
        link->UsbQueueStatus();
        QCOMPARE(noticed, 2);
    }

    void writeSendsTheFirstBytesOfTheTransmitBuffer()
    {
        openDevice();
        QCOMPARE(link->writeBytes(QByteArray::fromHex("0A0100")), 3u);
        QCOMPARE(backend.writes, QList<QByteArray>{QByteArray::fromHex("0A0100")});
    }

    void staleHandleAfterClose()
    {
        openDevice();
        QCOMPARE(link->UsbClose(), Ft::Ok);
        // The link keeps the old handle value after closing. Later calls pass it on and get
        // InvalidHandle, which is shown as a normal error and not taken for a lost device.
        QCOMPARE(link->deviceHandle(), 0x1234u);
        state.showUsbErrors = true;
        QCOMPARE(link->UsbWrite(3), 0u);
        QCOMPARE(dialogs.shown, QStringList{"FT_Write - Invalid handle..."});
        QCOMPARE(link->UsbQueueStatus(), Ft::InvalidHandle);
        QCOMPARE(link->UsbClose(), Ft::InvalidHandle);
    }

    void combinedBusRoutesHandlesToTheirBackend()
    {
        // Declared before the bus and the link that use it, so it outlives both.
        FakeUsbBackend second;
        backend.devices = {{"A1", "first"}};
        second.devices = {{"B2", "second"}};
        CombinedBackend bus;
        bus.add(backend);
        bus.add(second);
        UsbLink combined(bus, state, dialogs);

        QCOMPARE(combined.GetFTDeviceCount(), Ft::Ok);
        QCOMPARE(combined.deviceCount(), 2u);
        // Indexes run on across backends in the order they were added: the first holds only index
        // 0, so 1 is the second's first device.
        combined.GetFTDeviceDescription(1);
        QCOMPARE(combined.listedText(), QString("second"));

        QCOMPARE(combined.Open_USB_Device_By_Serial_Number("B2"), Ft::Ok);
        combined.writeBytes("x");
        QCOMPARE(second.writes.size(), 1);
        QVERIFY(backend.writes.isEmpty());
        QCOMPARE(combined.Open_USB_Device_By_Serial_Number("C3"), Ft::DeviceNotFound);

        // The failed open of C3 did not replace the handle for B2, so this close still reaches the
        // second backend.
        combined.UsbClose();
        QCOMPARE(combined.UsbQueueStatus(), Ft::InvalidHandle);
        QVERIFY(second.openHandles.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUsbLink)
#include "tst_usb_link.moc"
