#pragma once

#include "debug_log.h"
#include "editor_state.h"
#include "exchange_guard.h"
#include "settings_files.h"

#include <QUrl>

class Dialogs;

// The maker's web addresses; empty in tests, where nothing is fetched.
struct WebAddresses
{
    QUrl versionFile;
    QUrl releaseNotes;
    QUrl contactPage;
    QUrl infoFolder;      // effect description pages
    QUrl releaseManifest; // the signed manifest beside the update download

    static WebAddresses forHost(const QString& host)
    {
        const QString base = QStringLiteral("https://") + host;
        return {
            QUrl(base + QStringLiteral("/download/korvo/korvo-version.php")),
            QUrl(base + QStringLiteral("/download/korvo/update/whatsnew.html")),
            QUrl(base + QStringLiteral("/contact-us/")),
            QUrl(base + QStringLiteral("/download/korvo/fxinfo/")),
            QUrl(base + QStringLiteral("/download/korvo/update/KORVO_Editor_Update.exe.manifest"))};
    }
};

// What every unit of the editor shares for the whole run: the state flags, the
// debug log, the dialogs, the guard of the waits, the settings files and the
// maker's addresses. The link to the pedal, the effect library and the
// parameter tables belong to the layers above and are handed to the units
// that use them. The application makes one; each test makes its own.
struct EditorContext
{
    explicit EditorContext(Dialogs& dialogs, SettingsFiles settingsFiles = SettingsFiles())
        : dialogs(dialogs), settingsFiles(std::move(settingsFiles))
    {
    }

    EditorState state;
    DebugLog log;
    Dialogs& dialogs;
    ExchangeGuard guard;
    SettingsFiles settingsFiles;
    WebAddresses web;
};
