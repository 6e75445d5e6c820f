/*
 * Shows the notice of a newer release and, when the user agrees, hands the update over to a
 * separate updater program. The constructor works out whether this copy may replace itself, and
 * both the window's layout and the update click go by that answer. The version texts have to be
 * filled in before the window is shown, because the labels are built at that moment. Starting the
 * updater and ending the editor go through two function fields that can be replaced.
 */
#include "tform_new_version_msg.h"

#include "updates/self_update.h"

#include "core/dialogs.h"
#include "core/editor_context.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString programName(const QString& base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}
} // namespace

TformNewVersionMsg::TformNewVersionMsg(EditorContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      startProgram(startDetachedProgram), terminate([] { QCoreApplication::quit(); }),
      m_context(context)
{
    // This is a public field, so a value assigned after construction but before the window is
    // shown takes the place of this one.
    updatesItself = mayUpdateItself(QCoreApplication::applicationFilePath());
    setObjectName(QStringLiteral("formNewVersionMsg"));
    setWindowTitle(QStringLiteral("New Version"));
    setFixedSize(282, 151);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Label2 = new QLabel(this);
    Label2->setTextFormat(Qt::PlainText); // carries the server's version text
    lblPackageManaged = new QLabel(PackageManagedText, this);
    lblPackageManaged->setWordWrap(true);
    btnLaunchUpdate = new QPushButton(QStringLiteral("Update Now"), this);
    btnSeeWhatsNew = new QPushButton(QStringLiteral("What's New?"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Don't Show This Message Again"), this);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, lblPackageManaged,
                                                      btnLaunchUpdate, btnSeeWhatsNew, CheckBox1})
        layout->addWidget(w);
    connect(btnLaunchUpdate, &QPushButton::clicked, this,
            &TformNewVersionMsg::btnLaunchUpdateClick);
    connect(btnSeeWhatsNew, &QPushButton::clicked, this, &TformNewVersionMsg::btnSeeWhatsNewClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformNewVersionMsg::CheckBox1Change);
}

void TformNewVersionMsg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Label1->setText(QStringLiteral("A new version of the Korvo Editor is available"));
    Label2->setText(QStringLiteral("Your version: ") + currentAppVersion + QStringLiteral("     ") +
                    QStringLiteral("New version: ") + newAppVersion);
    // Either the text or the button shows, not both. A hidden widget takes no room in the layout,
    // so the two can share the fixed window size.
    lblPackageManaged->setVisible(!updatesItself);
    btnLaunchUpdate->setVisible(updatesItself);
}

void TformNewVersionMsg::btnSeeWhatsNewClick()
{
    m_context.dialogs.openUrl(releaseNotes);
}

void TformNewVersionMsg::CheckBox1Change()
{
    const QString file = m_context.settingsFiles.noticeFile();
    QString error;
    // Only ticking the box writes, and only to a notice file that already exists; unticking leaves
    // a stored NO in place. A failed write goes to the log, without a message to the user.
    if (CheckBox1->isChecked() && QFile::exists(file) &&
        !m_context.settingsFiles.write(file, QStringLiteral("NO"), &error))
        m_context.log.write(error);
}

void TformNewVersionMsg::btnLaunchUpdateClick()
{
    // Only a check that found a newer release offers the update, and only to
    // an editor that replaces itself; it runs as the user, never elevated.
    if (!updatesItself || newAppVersion.isEmpty() || !m_context.dialogs.confirm(UpdateQuestion))
        return;
    // The updater is looked for beside the running program, so neither the working directory nor a
    // search path plays a part.
    const QString updater = QDir(QCoreApplication::applicationDirPath())
                                .filePath(programName(QStringLiteral("KORVO_Win_Updater")));
    // Only the path is put together here; this method creates neither the folder nor the file. The
    // updater receives it as its first argument, followed by the running program's path and
    // version.
    const QString target =
        QDir(updateStagingFolder()).filePath(programName(QStringLiteral("KORVO_Editor_Update")));
    const QString self = QCoreApplication::applicationFilePath();
    m_context.log.write(QStringLiteral("starting the updater: ") + updater);
    // The whole version of the running program: the updater refuses any
    // release that is not newer, a patch release below it included.
    const QString problem =
        startProgram(updater, {target, self, QCoreApplication::applicationVersion()});
    if (!problem.isEmpty())
        m_context.dialogs.showMessage(LaunchFailedText + QLatin1Char(' ') + problem);
    terminate();
}
