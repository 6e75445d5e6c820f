#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "simulator_process.h"

#include "core/settings_files.h"
#include "protocol/device_follower.h"
#include "protocol/pedal_linker.h"
#include "usb/serial_port_backend.h"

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
};

QTEST_MAIN(TestPlugAndPlay)
#include "tst_plug_and_play.moc"
