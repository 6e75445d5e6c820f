#pragma once

#include "firmware_outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct EditorContext;
class BootloaderClient;
class MainWindowView;
class PedalTimers;
class Resources;
class UsbLink;

// How far a firmware write has come: the upgrade window's progress bar and
// step label show it, the command line writes it to stderr.
struct UpgradeProgress
{
    enum class Step {
        Idle,          // back at the start: nothing running, nothing to show
        Erasing,       // the global erase
        Writing,       // chunk `done` of `total` is written next (done == total: all written)
        Verifying,     // the flash read back against the image
        WritingRecord, // the firmware version record
        Stopped,       // a step failed; `text` says where
    };
    Step step = Step::Idle;
    int done = 0;
    int total = 0;
    int percent = 0; // of this step
    QString text;    // the step as the window's label says it
};

// Writes one of the firmware images built into the editor into a pedal whose
// bootloader has answered (UpgradeMode brings it there): erase, the image
// chunk by chunk, a read-back of the flash, the version record, the
// completion message, and Go, after which the editor speaks to the pedal's
// application again. It also starts the firmware when the upgrade window is
// closed without an upgrade. Every question and message goes through the
// Dialogs of the context; the main window only shows what becomes of it.
class FirmwareUpgrade
{
public:
    static inline const QString ProbeFailedText = QStringLiteral("Connection to bootloader failed");
    static inline const QString StartAfterFailureQuestion = QStringLiteral(
        "The last firmware upgrade did not finish, so the pedal's firmware is incomplete. Start "
        "it anyway? No keeps the pedal in its bootloader: Firmware Upgrade > Start Firmware "
        "Upgrade opens this window again.");
    static inline const QString CompleteText =
        QStringLiteral("Firmware Upgrade Complete, device will now restart");
    // The bootloader was left while the link was closed: the firmware could not be started.
    static inline const QString StaysInBootloaderUnlinkedText = QStringLiteral(
        "The pedal stays in its bootloader: the link to it was closed before its firmware could "
        "be started. Choose Connection > Scan and Link to finish the firmware upgrade, or switch "
        "the pedal off and on to restart it.");
    static inline const QString StaysInBootloaderText = QStringLiteral(
        "The pedal stays in its bootloader: it did not start its firmware (%1). Choose Firmware "
        "Upgrade > Start Firmware Upgrade to try again, or switch the pedal off and on to "
        "restart it.");
    static inline const QString NoSuchImageText = QStringLiteral(
        "There is no built-in firmware image %1: the images are numbered %2 to %3. Nothing was "
        "written.");
    static inline const QString KeptInBootloaderText = QStringLiteral(
        "The pedal stays in its bootloader: its firmware is incomplete and was not started.");
    static inline const QString BusyText =
        QStringLiteral("A firmware sequence is running already: nothing else was sent.");

    FirmwareUpgrade(EditorContext& context, UsbLink& link, const Resources& resources,
                    MainWindowView& mainWindow, PedalTimers& timers, BootloaderClient& bootloader);

    // The built-in image Firmware_<number>.
    static QString resourceName(int number);
    static bool isBuiltInImage(int number);

    // Chooses image Firmware_<number> for the next upgrade and traces it.
    void FirmwareSelect(int number);
    // The whole write of image Firmware_<number> (1 to 5; chosen first when
    // another one was): Done once the pedal was sent Go and the link is back
    // at the application's line. Refused when no bootloader answered on this
    // link, the image cannot be written, or a sequence is running; NoAnswer
    // or StepFailed when a step failed after the erase had begun, with the
    // flash incomplete and the pedal in its bootloader.
    FirmwareResult upgrade(int number);
    // The upgrade window was closed: the firmware is started
    // (LeaveFirmwareUpgrade), after a failed write only when the user agrees
    // (else Refused, the pedal stays in its bootloader). Refused while a
    // sequence runs: it finishes first.
    FirmwareResult leaveBootloader();
    // Go, and back to the application's line; when the pedal does not start,
    // the user is told how to finish (NoAnswer or StepFailed).
    FirmwareResult LeaveFirmwareUpgrade();

    bool running() const { return m_running; }
    // A write stopped half-way: the flash holds no whole image.
    bool flashIncomplete() const { return m_flashIncomplete; }

    // Asked between two bootloader commands of the write; true stops it there,
    // so that the bootloader waits for its next command (Ctrl+C on the command
    // line): StepFailed, the flash incomplete, the pedal in its bootloader.
    std::function<bool()> stopRequested;
    static inline const QString StoppedText = QStringLiteral(
        "The firmware upgrade was stopped before %1: the pedal stays in its bootloader.");
    // Told whenever the write moves on (the window's bar and label).
    std::function<void(const UpgradeProgress&)> progress;
    // Hides the upgrade window, once the pedal was sent back to its firmware.
    std::function<void()> hideWindow;

    // The image chosen, and how the last upgrade cut it.
    QString firmwareResourceName;
    int firmwareNumber = 0;
    int firmwareSize = 0;
    int chunkCount = 0;
    int lastChunkBytes = 0;
    QList<QByteArray> chunks;

private:
    FirmwareResult LoadFirmwareImage(const QString& name, QByteArray& image);
    void SplitFirmwareImage(const QByteArray& image);
    FirmwareResult WriteFirmwareChunks();
    FirmwareResult verifyImage(const QByteArray& image);
    // The user is told where the write stopped; the flash is incomplete now.
    FirmwareResult fail(const QString& what, FirmwareOutcome outcome);
    // The outcome of the bootloader step that just failed.
    FirmwareOutcome failedStep() const;
    FirmwareResult refuse(const QString& message);
    void backToNormal();
    void report(UpgradeProgress::Step step, int done = 0, int total = 0, const QString& text = {});

    EditorContext& m_context;
    UsbLink& m_link;
    const Resources& m_resources;
    MainWindowView& m_mainWindow;
    PedalTimers& m_timers;
    BootloaderClient& m_bootloader;
    bool m_running = false;
    // StepFailed at `what` when stopRequested says so.
    std::optional<FirmwareResult> stopBefore(const QString& what);
    bool m_flashIncomplete = false;
};
