#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

struct EditorContext;
class QCheckBox;
class QLabel;
class QPushButton;

// The notice of a newer editor release, and the start of the update.
class TformNewVersionMsg : public QWidget
{
    Q_OBJECT

public:
    static inline const QString UpdateQuestion = QStringLiteral(
        "This action will update the KORVO Editor to the latest version. Do you want to "
        "continue?");
    // Followed by why the updater did not start (it never needs elevation).
    static inline const QString LaunchFailedText = QStringLiteral("Failed to launch updater.");
    static inline const QString PackageManagedText =
        QStringLiteral("This editor was installed by a package manager: update it there, or get "
                       "the new version from the maker's download page.");

    explicit TformNewVersionMsg(EditorContext& context, QWidget* parent = nullptr);

    void btnLaunchUpdateClick();
    void btnSeeWhatsNewClick();
    void CheckBox1Change();

    QString currentAppVersion;
    QString newAppVersion;
    QUrl releaseNotes;
    // False for a package-managed editor: the notice then says how to get
    // the new version and offers no "Update Now".
    bool updatesItself = false;

    // How the updater is started (program, then its arguments, each its own
    // argument: no command line is built from paths): empty when it started,
    // else why not. And how the editor ends.
    std::function<QString(const QString&, const QStringList&)> startProgram;
    std::function<void()> terminate;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblPackageManaged = nullptr;
    QPushButton* btnLaunchUpdate = nullptr;
    QPushButton* btnSeeWhatsNew = nullptr;
    QCheckBox* CheckBox1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    EditorContext& m_context;
};
