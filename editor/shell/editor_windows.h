#pragma once

#include "tform_main.h"

#include "config/configuration_commands.h"
#include "config/pedal_backups.h"
#include "config/pedal_readback.h"
#include "config/settings_commands.h"
#include "console/tform_print.h"
#include "firmware/bootloader.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/ui/tform_firmware_upgrade.h"
#include "firmware/upgrade_mode.h"
#include "ir/impulse_response_load.h"
#include "ir/ui/tform_impulse_response.h"
#include "library/effect_browser.h"
#include "library/effect_library.h"
#include "library/effect_upload.h"
#include "looks/look_settings.h"
#include "looks/tform_fx_info.h"
#include "params/parameter_tables.h"
#include "params/tform_fx_parameters.h"
#include "presets/tform_preset_library.h"
#include "protocol/device_follower.h"
#include "protocol/pedal_linker.h"
#include "protocol/receive_path.h"
#include "updates/tform_new_version_msg.h"
#include "updates/version_check.h"
#include "usb/usb_link.h"

class UsbBackend;

// The editor on a bus: every window and unit, and what they share beyond the
// context (the link to the pedal, the effect library, the parameter tables),
// made in the order they depend on each other and wired together. This is
// the one place that knows them all. The windows live as long as this
// object; only the main window is shown at first. The program makes one, and
// so do the tests.
class EditorWindows
{
public:
    EditorWindows(EditorContext& context, UsbBackend& bus, Resources resources = Resources());
    ~EditorWindows();
    EditorWindows(const EditorWindows&) = delete;
    EditorWindows& operator=(const EditorWindows&) = delete;

    UsbLink link;
    EffectLibrary library;
    ParameterTables parameters;

    // The windows in the order the editor makes them, each with the units it needs first.
    TformMain formMain;
    ReceivePath receive;
    BootloaderClient bootloader;
    FirmwareUpgrade firmwareUpgrade;
    UpgradeMode upgradeMode;
    TformFirmwareUpgrade formFirmwareUpgrade;
    TformPrint formPrint;
    TformFXParameters formFXParameters;
    TformFXInfo formFXInfo;
    ImpulseResponseLoad impulseResponseLoad;
    TformImpulseResponse formImpulseResponse;
    TformNewVersionMsg formNewVersionMsg;

    // The units behind the main window's commands.
    EffectBrowser browser;
    SettingsCommands settings;
    PedalLinker linker;
    DeviceFollower devices;
    EffectUpload upload;
    PedalReadback readback;
    ConfigurationCommands configurations;
    PedalBackups backups;
    // After the configuration commands it loads through.
    TformPresetLibrary formPresetLibrary;
    LookSettings looks;
    VersionCheck versionCheck;

private:
    void connectUnits(EditorContext& context);
    // Devices coming and going move the device list and may link a pedal.
    void followDevices(EditorContext& context, UsbBackend& bus);

    EditorContext& m_context;
};
