#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"

#include "core/settings_files.h"
#include "protocol/device_follower.h"
#include "protocol/pedal_linker.h"
#include "fake_usb_backend.h"
#include "usb/combined_backend.h"
#include "usb/serial_port_backend.h"
#include "usb/virtual_pedal_backend.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// A pedal plugged in after the editor started: korvo-pedal-sim started on a
// pseudo-terminal, its link appearing in the folder the editor watches, as a
// USB serial port appears to udev. Unplugged and plugged in again by its
// own commands.
class TestPlugAndPlay : public QObject
{
    Q_OBJECT

    static constexpr const char* SerialNumber = "KVPNP001";

    QTemporaryDir dir;
    QString linkPath = dir.filePath("pedal");
    ScriptedDialogs dialogs;

    // The editor first, on a bus that lists the link once it is there.
    struct Editor
    {
        explicit Editor(const QString& linkPath, Dialogs& dialogs)
            : serial({{linkPath, PedalLinker::PedalBridgeDescription, SerialNumber}}),
              rig(serial, dialogs)
        {
        }
        QString deviceName() const { return rig.find<QLabel>("lblDeviceName")->text(); }
        QString serials() const { return rig.find<QAction>("menuSerialNumber")->text(); }
        QString status() const { return rig.find<QLabel>("lblStatus")->text(); }
        QAction* linkAutomatically() const { return rig.find<QAction>("menuLinkAutomatically"); }

        SerialPortBackend serial;
        EditorRig rig;
    };

    QStringList plugIn() { return {"--link", linkPath}; }

    // In process: an adapter with no pedal behind it, there from the start,
    // and the virtual pedal, which the test plugs in and pulls out; the test
    // tells the editor each time, as udev's monitor does.
    struct Bus : CombinedBackend
    {
        static constexpr const char* AdapterSerial = "AD000001";
        Bus()
        {
            adapter.devices = {{AdapterSerial, "FT232R USB UART"}};
            adapter.silentSerials.insert(AdapterSerial);
            add(adapter);
            add(pedal);
        }
        void watchDevices(std::function<void()> changed,
                          const std::function<void(const QString&)>&) override
        {
            this->changed = std::move(changed);
        }
        void plug(bool in)
        {
            in ? pedal.pedal().plugIn() : pedal.pedal().unplug();
            changed();
        }
        FakeUsbBackend adapter;
        VirtualPedalBackend pedal{EditorRig::withImage({.effectNumber = 2})};
        std::function<void()> changed;
    };

private slots:
    void init()
    {
        QFile::remove(SettingsFiles().linkAutomaticallyFile());
        dialogs = ScriptedDialogs();
    }

    void theDeviceListFollowsAPedalPluggedInAndOut()
    {
        Editor editor(linkPath, dialogs);
        const QString emptyName = editor.deviceName();
        QCOMPARE(editor.serials(), QString("Device Serial: "));
        QVERIFY(!editor.linkAutomatically()->isChecked());
        {
            Simulator pedal(plugIn());
            QTRY_COMPARE(editor.serials(), QString("Device Serial: ") + SerialNumber);
            QCOMPARE(editor.deviceName(), QString("Korvo"));
            QCOMPARE(editor.status(), DeviceFollower::PluggedInText);
            // Nothing reaches a pedal before the user links it.
            QCOMPARE(pedal.state()["messagesReceived"].toInt(), 0);
            QVERIFY(!editor.rig.linked());

            pedal.command("unplug");
            QTRY_COMPARE(editor.serials(), QString("Device Serial: "));
            QCOMPARE(editor.deviceName(), emptyName);
            pedal.command("plug");
            QTRY_COMPARE(editor.deviceName(), QString("Korvo"));
            QCOMPARE(pedal.state()["messagesReceived"].toInt(), 0);

            // Scan and Link works as before on the pedal that came.
            editor.rig.link();
            QVERIFY(editor.rig.linked());
        }
    }

    void linkAutomaticallyLinksAPedalPluggedInAndAgainAfterAReplug()
    {
        {
            Editor editor(linkPath, dialogs);
            editor.linkAutomatically()->trigger();
            QVERIFY(editor.linkAutomatically()->isChecked());
        }
        // Remembered for the next start.
        Editor editor(linkPath, dialogs);
        QVERIFY(editor.linkAutomatically()->isChecked());

        Simulator pedal(plugIn());
        QTRY_VERIFY_WITH_TIMEOUT(editor.rig.linked(), 10000);
        QTRY_VERIFY(!editor.rig.context.guard.busy());
        // Linked as Scan and Link links: the pedal's effect was read back.
        QVERIFY(pedal.state()["messagesReceived"].toInt() > 0);

        pedal.command("unplug");
        QTRY_VERIFY(!editor.rig.linked());
        QTRY_COMPARE(dialogs.shown.last(), QString::fromLatin1(PedalLinker::DisconnectedText));
        pedal.command("plug");
        QTRY_VERIFY_WITH_TIMEOUT(editor.rig.linked(), 10000);
        // A pedal plugged in starts anew: what it received is the new link's.
        QTRY_VERIFY(pedal.state()["messagesReceived"].toInt() > 0);
        QTRY_VERIFY(!editor.rig.context.guard.busy());
    }

    // Link Automatically probes the pedal that appeared, never a device that
    // was there before it.
    void linkAutomaticallyProbesOnlyThePedalThatAppeared()
    {
        Bus bus;
        bus.pedal.pedal().unplug();
        EditorRig rig(bus, dialogs);
        rig.find<QAction>("menuLinkAutomatically")->trigger();
        bus.plug(true);
        QTRY_VERIFY(rig.linked());
        QTRY_VERIFY(!rig.context.guard.busy());
        QVERIFY(bus.adapter.openedSerials.isEmpty());
        QVERIFY(bus.adapter.writes.isEmpty());
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(bus.pedal.pedal().violations().isEmpty());
    }

    // A pedal that appears while Scan and Link's message is open waits for it:
    // scans never nest, and it is linked once the message is closed.
    void aPedalThatAppearsDuringAScanWaitsForIt()
    {
        Bus bus;
        bus.adapter.devices.clear();
        bus.pedal.pedal().unplug();
        EditorRig rig(bus, dialogs);
        rig.find<QAction>("menuLinkAutomatically")->trigger();
        bool linkedMeanwhile = false;
        dialogs.whileShowing = [&](const QString&) {
            bus.plug(true);
            QTest::qWait(500);
            linkedMeanwhile = rig.linked();
        };
        rig.trigger("menuScan");
        QCOMPARE(dialogs.shown, QStringList{"No device found"});
        QVERIFY(!linkedMeanwhile);
        QTRY_VERIFY(rig.linked());
        QCOMPARE(dialogs.mostMessagesOpen, 1);
    }

    // A pedal that comes and goes: each time it is back, Link Automatically
    // links it and closes the message that said the link was lost. One
    // message at a time, never one inside another.
    void aFlappingPedalGivesOneMessageAtATime()
    {
        Bus bus;
        EditorRig rig(bus, dialogs);
        rig.find<QAction>("menuLinkAutomatically")->trigger();
        rig.link(); // the pedal was there at start: linked by hand, every device tried
        bus.adapter.openedSerials.clear();
        const QString lost = QString::fromLatin1(PedalLinker::DisconnectedText);
        dialogs.whileShowing = [&](const QString& text) {
            if (text != lost)
                return;
            const qsizetype withdrawn = dialogs.withdrawn.size();
            bus.plug(true);
            // Open until the editor closes it (or the user would, after a while).
            QTest::qWaitFor([&] { return dialogs.withdrawn.size() > withdrawn; }, 5000);
        };
        constexpr int Flaps = 8;
        for (int flap = 1; flap <= Flaps; ++flap) {
            QTRY_VERIFY(rig.linked());
            QTRY_VERIFY(!rig.context.guard.busy());
            bus.plug(false);
            QTRY_COMPARE(dialogs.shown.count(lost), flap);
        }
        QTRY_VERIFY(rig.linked());
        QCOMPARE(dialogs.withdrawn.count(lost), Flaps);
        QCOMPARE(dialogs.mostMessagesOpen, 1);
        QVERIFY(bus.adapter.openedSerials.isEmpty());
        QVERIFY(bus.pedal.pedal().violations().isEmpty());
    }
};

QTEST_MAIN(TestPlugAndPlay)
#include "tst_plug_and_play.moc"
