#pragma once

#include "firmware/firmware_upgrade.h"
#include "firmware/upgrade_mode.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

class MainWindowView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The firmware upgrade window: pick an image, upgrade, watch the progress.
// The upgrade (FirmwareUpgrade) and the way into the bootloader and back
// (UpgradeMode) are units of their own; the window shows their progress and
// hands them the user's clicks.
class TformFirmwareUpgrade : public QWidget
{
    Q_OBJECT

public:
    // The texts by the names the window has always given them.
    static inline const QString& EnterQuestion = UpgradeMode::EnterQuestion;
    static inline const QString& InBootloaderQuestion = UpgradeMode::InBootloaderQuestion;
    static inline const QString& ProbeFailedText = FirmwareUpgrade::ProbeFailedText;
    static inline const QString& StartAfterFailureQuestion =
        FirmwareUpgrade::StartAfterFailureQuestion;
    static inline const QString& CompleteText = FirmwareUpgrade::CompleteText;
    static inline const QString& StaysInBootloaderUnlinkedText =
        FirmwareUpgrade::StaysInBootloaderUnlinkedText;
    static inline const QString& StaysInBootloaderText = FirmwareUpgrade::StaysInBootloaderText;

    TformFirmwareUpgrade(FirmwareUpgrade& upgrade, UpgradeMode& mode, MainWindowView& mainWindow,
                         QWidget* parent = nullptr);
    ~TformFirmwareUpgrade() override;

    void menuFirmwareUpgradeModeClick() { m_mode.menuFirmwareUpgradeModeClick(); }
    void StartFirmwareUpgrade() { m_mode.StartFirmwareUpgrade(); }
    void menuStartFirmwareUpgradeClick();
    void FirmwareSelect();
    // Returns whether the whole upgrade completed.
    bool btnUpgradeFirmwareClick();
    bool running() const { return m_upgrade.running(); }

    QComboBox* cmbFirmwareChoose = nullptr;
    QPushButton* btnUpgradeFirmware = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStep = nullptr;

    // What the upgrade chose and cut, as the unit holds it.
    const int& firmwareNumber;
    const int& chunkCount;
    const QList<QByteArray>& chunks;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void place();
    void showProgress(const UpgradeProgress& progress);

    FirmwareUpgrade& m_upgrade;
    UpgradeMode& m_mode;
    MainWindowView& m_mainWindow;
};
