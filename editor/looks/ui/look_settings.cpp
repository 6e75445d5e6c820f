/*
 * Stores the editor's look, update notice and preset or bank mode as words in settings files, and
 * applies them to the running program. Startup values flow from the files into the shared state,
 * the main window's controls and SettingsCommands. Writes go through remember, so a failure there
 * reaches the log and not the user, while a folder that cannot be made is shown in a dialog. Menu
 * clicks and the saved look both pass through applyLook.
 */
#include "look_settings.h"

#include "config/settings_commands.h"
#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "library/resources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>

LookSettings::LookSettings(EditorContext& context, const Resources& resources,
                           MainWindowView& mainWindow, SettingsCommands& settings)
    : m_context(context), m_resources(resources), m_mainWindow(mainWindow), m_settings(settings)
{
}

namespace {
// The reason a folder cannot be made, or nothing when it exists now.
std::optional<QString> makeFolder(const QString& folder)
{
    std::error_code error;
    // The error_code overload reports a failure in `error` instead of throwing. A folder that
    // already exists is no error.
    std::filesystem::create_directories(folder.toStdU16String(), error);
    // The folder's presence is what counts: if it is there in spite of a reported error, the
    // caller gets no message.
    if (!error || QFileInfo(folder).isDir())
        return std::nullopt;
    // One arg call fills both places, so a folder name holding "%2" is not itself filled in.
    return QStringLiteral("%1: %2").arg(folder, QString::fromStdString(error.message()));
}
} // namespace

void LookSettings::CreateSettingsFolder()
{
    if (const auto error = makeFolder(m_context.settingsFiles.makerPath()))
        m_context.dialogs.showMessage(QStringLiteral("Error creating folder: ") + *error);
}

void LookSettings::CreateProductFolder()
{
    if (const auto error = makeFolder(m_context.settingsFiles.productPath()))
        m_context.dialogs.showMessage(QStringLiteral("Error creating subfolder: ") + *error);
}

void LookSettings::remember(const QString& file, const QString& word)
{
    QString error;
    if (!m_context.settingsFiles.write(file, word, &error))
        m_context.log.write(error);
}

void LookSettings::ReadStartupSettings()
{
    SettingsFiles& files = m_context.settingsFiles;
    EditorState& state = m_context.state;
    const QString notice = files.noticeFile();
    // A missing notice file is created with YES for later starts; showUpdateMessage keeps its
    // present value in this run.
    if (!QFile::exists(notice)) {
        remember(notice, QStringLiteral("YES"));
    } else {
        const QString word = files.read(notice).value_or(QString());
        if (word == QLatin1String("YES"))
            state.showUpdateMessage = true;
        else if (word == QLatin1String("NO"))
            state.showUpdateMessage = false;
    }
    // Set after the branches, so the control shows the state whichever way it was reached, also
    // when the file held some other word.
    m_mainWindow.setControlChecked(MainControl::ShowUpdateMessage, state.showUpdateMessage);

    const QString mode = files.modeFile();
    // The default is written before the read below, so a first start takes the PRESET path. If the
    // write fails, the read gives an empty word and showMode is not called.
    if (!QFile::exists(mode))
        remember(files.modeFile(), QStringLiteral("PRESET"));
    const QString word = files.read(mode).value_or(QString());
    // Words are compared exactly: "bank" or "BANK" with a line end change nothing.
    if (word == QLatin1String("PRESET") || word == QLatin1String("BANK"))
        m_settings.showMode(word == QLatin1String("BANK"));
}

void LookSettings::CreateLookMenu()
{
    for (int i = 0; i < MenuLooks; ++i)
        m_mainWindow.addMenuItem(MainMenu::Look, QString::number(i), false,
                                 [this, i] { menuLookClickItem(i); });
}

bool LookSettings::applyLook(int n)
{
    const auto sheet = m_resources.read(QStringLiteral("style_%1").arg(n));
    if (!sheet)
        return false;
    // Replaces the sheet of the whole application; a look that cannot be read has returned above
    // and leaves the present one standing.
    qApp->setStyleSheet(QString::fromUtf8(*sheet));
    return true;
}

void LookSettings::ApplySavedLook()
{
    bool whole = false;
    // `whole` tells a stored "0" from text that is no number, since toInt returns 0 for both. "7"
    // gives look 7, which the menu does not offer.
    const int n = m_context.settingsFiles.read(m_context.settingsFiles.styleFile())
                      .value_or(QString())
                      .toInt(&whole);
    // A style.txt that holds no whole number counts as missing.
    applyLook(whole ? n : 0);
}

void LookSettings::menuLookClickItem(int position)
{
    applyLook(position);
    // The number is stored whether or not the look could be applied.
    remember(m_context.settingsFiles.styleFile(), QString::number(position));
}
