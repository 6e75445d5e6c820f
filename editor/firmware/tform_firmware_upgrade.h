#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>

struct EditorContext;
class BootloaderClient;
class MainWindowView;
class PedalTimers;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class Resources;
class UsbLink;

// The firmware upgrade window: pick an image, upgrade, watch the progress.
// It also owns the way into the bootloader ("Upgrade Mode", or a link while
// that mode is armed) and the way back.
class TformFirmwareUpgrade : public QWidget
{
    Q_OBJECT

public:
    static inline const QString EnterQuestion = QStringLiteral(
        "To enter Firmware Upgrade Mode keep B2(SAVE) button on the pedal pressed while clicking "
        "YES.");
    static inline const QString ProbeFailedText = QStringLiteral("Connection to bootloader failed");
    static inline const QString StartAfterFailureQuestion = QStringLiteral(
        "The last firmware upgrade did not finish, so the pedal's firmware is incomplete. Start "
        "it anyway? No keeps the pedal in its bootloader: Firmware Upgrade > Start Firmware "
        "Upgrade opens this window again.");
    static inline const QString CompleteText =
        QStringLiteral("Firmware Upgrade Complete, device will now restart");
    // The window was left while the pedal sat in its bootloader, and its
    // firmware could not be started.
    static inline const QString StaysInBootloaderUnlinkedText = QStringLiteral(
        "The pedal stays in its bootloader: the link to it was closed before its firmware could "
        "be started. Choose Connection > Scan and Link to finish the firmware upgrade, or switch "
        "the pedal off and on to restart it.");
    static inline const QString StaysInBootloaderText = QStringLiteral(
        "The pedal stays in its bootloader: it did not start its firmware (%1). Choose Firmware "
        "Upgrade > Start Firmware Upgrade to try again, or switch the pedal off and on to "
        "restart it.");
    // Scan and Link met the pedal this editor left in its bootloader.
    static inline const QString InBootloaderQuestion = QStringLiteral(
        "The pedal on %1 is still in its bootloader: its firmware has not been started again. "
        "Link it to finish the firmware upgrade? No leaves it unlinked; switching the pedal off "
        "and on restarts it.");

    TformFirmwareUpgrade(EditorContext& context, UsbLink& link, const Resources& resources,
                         MainWindowView& mainWindow, PedalTimers& timers, BootloaderClient& bootloader,
                         QWidget* parent = nullptr);

    void menuFirmwareUpgradeModeClick();
    // Runs before a linked pedal is sent into its bootloader; false stops it.
    std::function<bool()> beforeUpgrading;
    // Links the application on the device a link opened for the bootloader.
    std::function<void()> linkApplication;
    // The link opened (or failed to open) the device while the mode is armed.
    void probeAtLink();
    // Scan and Link found the device whose pedal this editor left in its
    // bootloader: true when the user links it for the upgrade (Upgrade Mode
    // is armed then), false when it stays unlinked. Nothing is sent here.
    bool offerToFinishUpgrade(const QString& serialNumber);
    void StartFirmwareUpgrade();
    void menuStartFirmwareUpgradeClick();
    void FirmwareSelect();
    // Returns whether the whole upgrade completed.
    bool btnUpgradeFirmwareClick();
    void LeaveFirmwareUpgrade();
    // Upgrade Mode unticked: back to the application, sending it nothing.
    void leaveUpgradeMode();
    bool running() const { return m_running; }

    QComboBox* cmbFirmwareChoose = nullptr;
    QPushButton* btnUpgradeFirmware = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStep = nullptr;

    QString firmwareResourceName;
    int firmwareNumber = 0;
    int firmwareSize = 0;
    int chunkCount = 0;
    int lastChunkBytes = 0;
    QList<QByteArray> chunks;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool LoadFirmwareImage(QByteArray& image);
    void SplitFirmwareImage(const QByteArray& image);
    bool WriteFirmwareChunks();
    bool verifyImage(const QByteArray& image);
    void place();
    // The probe was answered: the pedal on the open device runs its bootloader.
    void bootloaderAnswered();
    void backToNormal();
    bool fail(const QString& what);

    EditorContext& m_context;
    UsbLink& m_link;
    const Resources& m_resources;
    MainWindowView& m_mainWindow;
    PedalTimers& m_timers;
    BootloaderClient& m_bootloader;
    bool m_running = false;
    bool m_upgradeFailed = false; // the flash holds a half-written image
};
