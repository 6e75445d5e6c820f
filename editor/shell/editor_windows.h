#pragma once

#include "tform_main.h"

#include "console/ui/tform_print.h"
#include "firmware/ui/tform_firmware_upgrade.h"
#include "ir/ui/tform_impulse_response.h"
#include "library/ui/effect_browser.h"
#include "looks/ui/look_settings.h"
#include "looks/ui/tform_fx_info.h"
#include "params/ui/tform_fx_parameters.h"
#include "presets/ui/tform_preset_library.h"
#include "units/editor_units.h"
#include "updates/ui/tform_new_version_msg.h"
#include "updates/version_check.h"

class UsbBackend;

// The editor on a bus: the main window, the editor's units below it, and
// every other window, made in the order they depend on each other and wired
// together. This is the one place that knows them all. The windows live as
// long as this object; only the main window is shown at first. The program
// makes one, and so do the tests.
class EditorWindows
{
public:
    EditorWindows(EditorContext& context, UsbBackend& bus, Resources resources = Resources());
    ~EditorWindows();
    EditorWindows(const EditorWindows&) = delete;
    EditorWindows& operator=(const EditorWindows&) = delete;

    // Made first: the units show their state in it, and it finds them only
    // once FormCreate runs.
    TformMain formMain;
    EditorUnits units;

    // The units, by the names the windows know them by.
    UsbLink& link = units.link;
    EffectLibrary& library = units.library;
    ParameterTables& parameters = units.parameters;
    ReceivePath& receive = units.receive;
    BootloaderClient& bootloader = units.bootloader;
    FirmwareUpgrade& firmwareUpgrade = units.firmwareUpgrade;
    UpgradeMode& upgradeMode = units.upgradeMode;
    ImpulseResponseLoad& impulseResponseLoad = units.impulseResponseLoad;
    SettingsCommands& settings = units.settings;
    PedalLinker& linker = units.linker;
    DeviceFollower& devices = units.devices;
    EffectUpload& upload = units.upload;
    PedalReadback& readback = units.readback;
    ConfigurationCommands& configurations = units.configurations;
    PedalBackups& backups = units.backups;

    TformFirmwareUpgrade formFirmwareUpgrade;
    TformPrint formPrint;
    TformFXParameters formFXParameters;
    TformFXInfo formFXInfo;
    TformImpulseResponse formImpulseResponse;
    TformNewVersionMsg formNewVersionMsg;
    EffectBrowser browser;
    TformPresetLibrary formPresetLibrary;
    LookSettings looks;
    VersionCheck versionCheck;

private:
    void connectWindows(EditorContext& context);
};
