#pragma once

#include "console/tform_print.h"
#include "firmware/tform_firmware_upgrade.h"
#include "ir/tform_impulse_response.h"
#include "looks/tform_fx_info.h"
#include "params/tform_fx_parameters.h"
#include "tform_main.h"
#include "updates/tform_new_version_msg.h"

// Every window of the editor, made in the order they depend on each other and
// wired to the main window. They live as long as this object; only the main
// window is shown at first. The program makes one, and so do whole-flow tests.
struct EditorWindows
{
    explicit EditorWindows(EditorContext& context)
        : formMain(context), formFirmwareUpgrade(context, formMain, formMain.bootloader),
          formPrint(context), formFXParameters(context, formMain),
          formFXInfo(context, &formFXParameters), formImpulseResponse(context),
          formNewVersionMsg(context)
    {
        formMain.setFirmwareUpgradeWindow(&formFirmwareUpgrade);
        formMain.setDebugConsole(&formPrint);
        formMain.setParameterPanel(&formFXParameters);
        formMain.setEffectInformation(&formFXInfo);
        formMain.setImpulseResponseWindow(&formImpulseResponse);
        formMain.setNewVersionNotice(&formNewVersionMsg);
    }

    TformMain formMain;
    TformFirmwareUpgrade formFirmwareUpgrade;
    TformPrint formPrint;
    TformFXParameters formFXParameters;
    TformFXInfo formFXInfo;
    TformImpulseResponse formImpulseResponse;
    TformNewVersionMsg formNewVersionMsg;
};
