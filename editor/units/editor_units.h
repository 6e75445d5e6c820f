#pragma once

#include "lists_slot.h"
#include "panel_slot.h"
#include "receive_timers.h"

#include "config/configuration_commands.h"
#include "config/pedal_backups.h"
#include "config/pedal_readback.h"
#include "config/settings_commands.h"
#include "firmware/bootloader.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_mode.h"
#include "ir/impulse_response_load.h"
#include "library/effect_library.h"
#include "library/effect_upload.h"
#include "params/parameter_tables.h"
#include "protocol/device_follower.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "usb/usb_link.h"

#include <functional>

struct EditorContext;
class MainWindowView;
class UsbBackend;

// The editor's logic on a bus: the link to the pedal, the effect library, the
// parameter tables and every unit that speaks to the pedal, made in the order
// they depend on each other and wired together, with the timers that drive
// them. The windows run on it, and so does the command line: `view` is the
// main window or the command line's stand-in, and the parameter panel and
// the effect lists are attached by the windows when there are any.
class EditorUnits
{
public:
    EditorUnits(EditorContext& context, UsbBackend& bus, MainWindowView& view,
                Resources resources = Resources());
    ~EditorUnits();
    EditorUnits(const EditorUnits&) = delete;
    EditorUnits& operator=(const EditorUnits&) = delete;

    UsbLink link;
    EffectLibrary library;
    ParameterTables parameters;
    PanelSlot panel;
    ListsSlot lists;

    ReceiveTimers timers;
    ReceivePath receive;
    BootloaderClient bootloader;
    FirmwareUpgrade firmwareUpgrade;
    UpgradeMode upgradeMode;
    ImpulseResponseLoad impulseResponseLoad;
    SettingsCommands settings;
    PedalLinker linker;
    DeviceFollower devices;
    EffectUpload upload;
    PedalReadback readback;
    ConfigurationCommands configurations;
    PedalBackups backups;

    // The device went away under the link, and no exchange runs any more.
    // By default the link ends as Unlink would, with its message; the main
    // window puts its own handling here.
    std::function<void()> pedalDisconnected;

    // Devices coming and going move the device list and may link a pedal.
    void followDevices(UsbBackend& bus);

private:
    void connectUnits(MainWindowView& view);

    EditorContext& m_context;
};
