#pragma once

#include "debug_log.h"
#include "editor_state.h"
#include "exchange_guard.h"
#include "library/effect_library.h"
#include "looks/settings_files.h"
#include "params/parameter_tables.h"
#include "usb/usb_link.h"

class Dialogs;
class UsbBackend;

// What every unit of the editor shares for the whole run: the state flags, the
// debug log, the dialogs, the link to the pedal and the guard of its waits.
// The application makes one; each test makes its own.
struct EditorContext
{
    EditorContext(UsbBackend& backend, Dialogs& dialogs, Resources resources = Resources())
        : dialogs(dialogs), link(backend, state, dialogs),
          library(std::move(resources), log, dialogs)
    {
    }

    EditorState state;
    DebugLog log;
    Dialogs& dialogs;
    UsbLink link;
    ExchangeGuard guard;
    EffectLibrary library;
    ParameterTables parameters;
    SettingsFiles settingsFiles;
};
