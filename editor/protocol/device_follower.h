#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct EditorContext;
class MainWindowView;
class PedalLinker;
class UsbLink;

// Follows the devices as they come and go (the bus's watch calls
// devicesChanged): the device label and Info > Device Serial show what is
// listed now, as the start-up listing does, and nothing is opened or sent.
// A Korvo pedal that appears while nothing is linked is linked as Scan and
// Link would when Connection > Link Automatically is on (one pulled and
// plugged in again as well); otherwise the status says how to link it.
class DeviceFollower
{
public:
    static inline const QString PluggedInText =
        QStringLiteral("Pedal plugged in: choose Connection > Scan and Link.");

    DeviceFollower(EditorContext& context, UsbLink& link, MainWindowView& view,
                   PedalLinker& linker);

    // Reads the remembered Link Automatically (off when none), shows it in
    // the menu, and takes the pedals listed now as known: only those that
    // come later are linked.
    void start();
    // Devices came or went; looked at once no exchange runs.
    void devicesChanged();
    // The linked pedal went away under the link: plugged in again, it is new.
    void linkLost();

    bool linkAutomatically() const { return m_linkAutomatically; }
    // Connection > Link Automatically; remembered in the settings.
    void setLinkAutomatically(bool on);

private:
    // Looks once no exchange and no scan runs.
    void lookWhenFree();
    void follow();
    struct Listing
    {
        QStringList pedals;  // the Korvo pedals' serial numbers
        QStringList devices; // every device's
    };
    // The devices listed now; the label and the menu show them unless a
    // device is linked.
    Listing listAndShow();

    EditorContext& m_context;
    UsbLink& m_link;
    MainWindowView& m_view;
    PedalLinker& m_linker;
    // The texts the label and the menu item start with, before any listing.
    const QString m_emptyDeviceName;
    const QString m_emptySerialMenu;
    QStringList m_knownPedals;
    bool m_lookPending = false;
    bool m_linkAutomatically = false;
    // Held for the follower's life: a look queued behind an exchange checks it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
