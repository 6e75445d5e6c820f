#pragma once

#include "debug_log.h"
#include "editor_state.h"
#include "exchange_guard.h"
#include "library/effect_library.h"
#include "looks/settings_files.h"
#include "params/parameter_tables.h"
#include "usb/usb_link.h"

#include <QUrl>

class Dialogs;
class UsbBackend;

// What every unit of the editor shares for the whole run: the state flags, the
// debug log, the dialogs, the link to the pedal and the guard of its waits.
// The application makes one; each test makes its own.
// The maker's web addresses; empty in tests, where nothing is fetched.
struct WebAddresses
{
    QUrl versionFile;
    QUrl releaseNotes;
    QUrl contactPage;
    QUrl infoFolder; // effect description pages

    static WebAddresses forHost(const QString& host)
    {
        const QString base = QStringLiteral("https://") + host;
        return {QUrl(base + QStringLiteral("/download/korvo/korvo-version.php")),
                QUrl(base + QStringLiteral("/download/korvo/update/whatsnew.html")),
                QUrl(base + QStringLiteral("/contact-us/")),
                QUrl(base + QStringLiteral("/download/korvo/fxinfo/"))};
    }
};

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
    WebAddresses web;
};
