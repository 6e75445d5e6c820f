/*
 * Keeps the editor's look and startup choices in small text files and puts them into effect. The
 * style number lives in the maker folder, the notice and mode words in the product folder, so both
 * folders need to exist before these files are written. A menu click and the saved look both end
 * in applyLook; the click also stores its number, which ApplySavedLook reads back at a later
 * start.
 */
#include "look_settings.h"

#include "shell/dialogs.h"
#include "shell/editor_context.h"
#include "shell/tform_main.h"
#include "updates/tform_new_version_msg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace {
const QString StyleFile = QStringLiteral("style.txt");
} // namespace

LookSettings::LookSettings(EditorContext& context, TformMain& window)
    : m_context(context), m_window(window)
{
}

void LookSettings::CreateSettingsFolder()
{
    const QString folder = m_context.settingsFiles.makerPath();
    // mkpath also makes missing parent folders and returns true for a folder that is already
    // there, so the message appears only on a real failure. The editor carries on after it.
    if (!QDir().mkpath(folder))
        m_context.dialogs.showMessage(
            QStringLiteral("Error: the folder %1 could not be created").arg(folder));
}

void LookSettings::CreateProductFolder()
{
    const QString folder = m_context.settingsFiles.productPath();
    if (!QDir().mkpath(folder))
        m_context.dialogs.showMessage(
            QStringLiteral("Error: the folder %1 could not be created").arg(folder));
}

void LookSettings::ReadStartupSettings()
{
    SettingsFiles& files = m_context.settingsFiles;
    EditorState& state = m_context.state;
    const QString notice = QDir(files.productPath()).filePath(TformNewVersionMsg::NoticeFile);
    // Without a notice file, YES is stored for later starts, while showUpdateMessage keeps the
    // value it already has for this run.
    if (!QFile::exists(notice)) {
        files.write(notice, QStringLiteral("YES"));
    } else {
        // An unreadable file becomes an empty word, which matches neither YES nor NO and so leaves
        // the flag as it was.
        const QString word = files.read(notice).value_or(QString());
        if (word == QLatin1String("YES"))
            state.showUpdateMessage = true;
        else if (word == QLatin1String("NO"))
            state.showUpdateMessage = false;
    }
    m_window.menuShowUpdateMsg->setChecked(state.showUpdateMessage);

    const QString mode = QDir(files.productPath()).filePath(SettingsFiles::ModeFile);
    // Written first and read back below, so a first start goes through the same comparison as
    // later ones.
    if (!QFile::exists(mode))
        files.writeMode(false);
    const QString word = files.read(mode).value_or(QString());
    // Words are compared exactly: "bank" or "BANK" with a line end change nothing.
    if (word == QLatin1String("PRESET") || word == QLatin1String("BANK"))
        m_window.settings.showMode(word == QLatin1String("BANK"));
}

void LookSettings::CreateLookMenu()
{
    for (int i = 0; i < MenuLooks; ++i) {
        QAction* item = m_window.menuLook->addAction(QString::number(i));
        // The item is also the connection's context, so the connection ends when the item is
        // destroyed.
        QObject::connect(item, &QAction::triggered, item,
                         [this, item] { menuLookClickItem(item); });
    }
}

bool LookSettings::applyLook(int n)
{
    const auto sheet = m_context.library.resources().read(QStringLiteral("style_%1").arg(n));
    if (!sheet)
        return false;
    // This replaces the whole application style sheet, so it runs only once the new sheet has been
    // read.
    qApp->setStyleSheet(QString::fromUtf8(*sheet));
    return true;
}

void LookSettings::ApplySavedLook()
{
    const QString file = QDir(m_context.settingsFiles.makerPath()).filePath(StyleFile);
    bool whole = false;
    const int n = m_context.settingsFiles.read(file).value_or(QString()).toInt(&whole);
    // A style.txt that holds no whole number counts as missing.
    applyLook(whole ? n : 0);
}

void LookSettings::menuLookClickItem(QAction* item)
{
    // The index in the menu is the look number, which relies on the look items standing first and
    // in order. An action that is not in the menu gives -1, raised here to look 0.
    const int position = std::max<int>(int(m_window.menuLook->actions().indexOf(item)), 0);
    applyLook(position);
    m_context.settingsFiles.write(QDir(m_context.settingsFiles.makerPath()).filePath(StyleFile),
                                  QString::number(position));
}
