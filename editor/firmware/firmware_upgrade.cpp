/*
 * Runs the firmware upgrade from a built-in image to the restarted pedal, and the way out of the
 * bootloader without an upgrade. upgrade() checks all it can first, then erases, writes the
 * chunks, reads them back, writes the version record and sends Go; the order matters, as the erase
 * is the point of no return. A step that fails or is stopped after that sets m_flashIncomplete,
 * and leaveBootloader() then asks before starting the pedal. backToNormal() clears that mark and
 * gives the line and the controls back to the application. Each step hands back a FirmwareResult,
 * and the first that is not done ends the sequence.
 */
#include "firmware_upgrade.h"

#include "bootloader.h"
#include "firmware_versions.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "library/resources.h"
#include "protocol/hex_text.h"
#include "usb/usb_link.h"

#include <QScopeGuard>

#include <algorithm>

using namespace std::chrono_literals;

FirmwareUpgrade::FirmwareUpgrade(EditorContext& context, UsbLink& link, const Resources& resources,
                                 MainWindowView& mainWindow, PedalTimers& timers, BootloaderClient& bootloader)
    : m_context(context), m_link(link), m_resources(resources), m_mainWindow(mainWindow), m_timers(timers),
      m_bootloader(bootloader)
{
}

QString FirmwareUpgrade::resourceName(int number)
{
    return QStringLiteral("Firmware_%1").arg(number);
}

bool FirmwareUpgrade::isBuiltInImage(int number)
{
    return std::find(firmwareVersions.begin(), firmwareVersions.end(), std::uint32_t(number)) !=
           firmwareVersions.end();
}

void FirmwareUpgrade::report(UpgradeProgress::Step step, int done, int total, const QString& text)
{
    // A total of 0 means there is nothing to measure and gives 0 percent instead of a division by
    // zero. The percentage is rounded down: 3 of 8 gives 37.
    if (progress)
        progress({step, done, total, total > 0 ? 100 * done / total : 0, text});
}

void FirmwareUpgrade::FirmwareSelect(int number)
{
    firmwareResourceName = resourceName(number);
    firmwareNumber = number;
    m_context.log.write(QStringLiteral("Firmware Version: %1").arg(firmwareNumber));
    m_context.log.write(firmwareResourceName);
}

FirmwareResult FirmwareUpgrade::refuse(const QString& message)
{
    m_context.dialogs.showMessage(message);
    return {FirmwareOutcome::Refused, message};
}

// Runs before the erase, so an image that is missing or has the wrong size costs nothing: the old
// firmware is still on the pedal. On success the size is left in firmwareSize, which
// SplitFirmwareImage relies on.
FirmwareResult FirmwareUpgrade::LoadFirmwareImage(const QString& name, QByteArray& image)
{
    QString error;
    const auto bytes = m_resources.read(name, &error);
    if (!bytes)
        return refuse(QStringLiteral("Error loading resource: ") + error);
    image = *bytes;
    firmwareSize = int(image.size());
    m_context.log.write(QStringLiteral("Firmware num of bytes: %1").arg(firmwareSize));
    // The record page must stay clear of the image.
    const int limit =
        int(BootloaderClient::FirmwareRecordAddress - BootloaderClient::ApplicationBase);
    // The limit is 0x0801FC00 - 0x08000000 = 0x1FC00, or 130048 bytes. An image of exactly that
    // size still ends just before the record.
    if (firmwareSize == 0 || firmwareSize > limit) {
        return refuse(
            QStringLiteral(
                "%1 is %2 bytes long; the pedal takes 1 to %3 bytes. Nothing was written.")
                .arg(name)
                .arg(firmwareSize)
                .arg(limit));
    }
    return {};
}

void FirmwareUpgrade::SplitFirmwareImage(const QByteArray& image)
{
    DebugLog& log = m_context.log;
    // An image of 1000 bytes gives 3 whole chunks and a remainder of 232, so 4 chunks in all. With
    // 512 bytes the remainder is 0 and the count stays at 2.
    chunkCount = firmwareSize / BootloaderClient::MaxChunk;
    lastChunkBytes = firmwareSize % BootloaderClient::MaxChunk;
    log.write(QStringLiteral("num of chunks: %1").arg(chunkCount));
    log.write(QStringLiteral("num of bytes last chunk: %1").arg(lastChunkBytes));
    if (lastChunkBytes > 0)
        ++chunkCount;
    chunks.clear();
    for (int i = 0; i < chunkCount; ++i) {
        // mid() ends at the end of the image, so the last chunk comes out shorter without a case
        // of its own.
        const QByteArray chunk =
            image.mid(i * BootloaderClient::MaxChunk, BootloaderClient::MaxChunk);
        // The last chunk is traced with the remainder, 0 when it is a whole chunk.
        if (i == chunkCount - 1)
            log.write(QStringLiteral("num of bytes last chunk: %1").arg(lastChunkBytes));
        log.write(QStringLiteral("chunk from string %1: ").arg(i) + bytesToHex(chunk), false);
        log.write(QStringLiteral("chunk %1 size: %2").arg(i).arg(chunk.size()), false);
        log.write(QString(), false);
        log.write(QString(), false);
        chunks << chunk;
    }
}

FirmwareResult FirmwareUpgrade::WriteFirmwareChunks()
{
    m_context.log.write(QStringLiteral("Start Write Command"));
    m_context.log.write(QString());
    // The argument counts the chunks finished, while the text names the one being written. The
    // minimum keeps the closing call at "4 of 4" instead of "5 of 4".
    const auto writing = [this](int done) {
        report(UpgradeProgress::Step::Writing, done, chunkCount,
               QStringLiteral("Writing chunk %1 of %2")
                   .arg(std::min(done + 1, chunkCount))
                   .arg(chunkCount));
    };
    std::uint32_t address = BootloaderClient::ApplicationBase;
    for (int i = 0; i < chunkCount; ++i) {
        // A request to stop is looked at only between chunks, so a Write Memory command is never
        // cut off halfway and the bootloader still expects a new command afterwards.
        if (auto stopped = stopBefore(QStringLiteral("chunk %1 of %2").arg(i + 1).arg(chunkCount)))
            return *stopped;
        writing(i);
        if (!m_bootloader.writeMemory(address, chunks[i]))
            return fail(QStringLiteral("chunk %1 of %2").arg(i + 1).arg(chunkCount), failedStep());
        // Advances by the chunk's real size; the chunks lie in flash without gaps, as verifyImage
        // expects.
        address += std::uint32_t(chunks[i].size());
    }
    writing(chunkCount);
    return {};
}

FirmwareResult FirmwareUpgrade::verifyImage(const QByteArray& image)
{
    for (int at = 0; at < image.size(); at += BootloaderClient::MaxChunk) {
        report(UpgradeProgress::Step::Verifying, at, int(image.size()),
               QStringLiteral("Verifying %1%").arg(100 * at / image.size()));
        // Only the last read is shorter: for an image of 1000 bytes it starts at 768 and takes
        // 232.
        const int length = std::min<int>(BootloaderClient::MaxChunk, int(image.size()) - at);
        const QByteArray read =
            m_bootloader.ReadMemory(BootloaderClient::ApplicationBase + std::uint32_t(at), length);
        if (read.isEmpty()) {
            // A bootloader with read protection refuses the Read Memory command
            // itself; a refusal later in the command is a failed verification.
            if (at == 0 && m_bootloader.failure() == QLatin1String("Read Memory: refused (NACK)")) {
                // The write was acknowledged all the same; the user is told.
                m_context.log.write(
                    QStringLiteral("the image could not be verified: Read Memory refused"));
                m_context.dialogs.showMessage(QStringLiteral(
                    "The bootloader does not allow reading the flash back, so the written image "
                    "could not be verified. The upgrade goes on."));
                // Counts as done, so upgrade() goes on to the version record and the start.
                return {};
            }
            return fail(QStringLiteral("verification at byte %1").arg(at), failedStep());
        }
        if (read != image.mid(at, length)) {
            m_context.log.write(QStringLiteral("flash differs from the image at byte %1").arg(at));
            return fail(
                QStringLiteral("verification: the flash differs from the image at byte %1").arg(at),
                FirmwareOutcome::StepFailed);
        }
    }
    return {};
}

FirmwareOutcome FirmwareUpgrade::failedStep() const
{
    // The bootloader client keeps the kind of its last failure even after later steps succeed, so
    // this may be asked only right after a failed step. A NACK and an unexpected byte both count
    // as a failed step.
    return m_bootloader.failureKind() == BootloaderClient::StepFailure::NoAnswer
               ? FirmwareOutcome::NoAnswer
               : FirmwareOutcome::StepFailed;
}

// Ends the sequence once the erase has been tried, which is why it marks the flash as incomplete;
// checks made earlier use refuse() instead. The bootloader's reason is added in brackets unless
// the text holds it already, as in "the erase (Erase: no answer)".
FirmwareResult FirmwareUpgrade::fail(const QString& what, FirmwareOutcome outcome)
{
    const QString reason = m_bootloader.failure();
    const QString message =
        QStringLiteral("The firmware upgrade stopped at %1%2. The pedal stays in its bootloader "
                       "and needs a complete upgrade before it runs again: check the cable and "
                       "click \"Upgrade Firmware\" to try again. If the pedal no longer answers, "
                       "switch it off and on with B2(SAVE) held, and link again.")
            .arg(what, reason.isEmpty() || what.contains(reason)
                           ? QString()
                           : QStringLiteral(" (") + reason + QStringLiteral(")"));
    m_context.dialogs.showMessage(message);
    report(UpgradeProgress::Step::Stopped, 0, 0, QStringLiteral("Stopped at ") + what);
    m_flashIncomplete = true;
    return {outcome, message};
}

// Gives nothing when the sequence may go on, also when no stopRequested callback is set. Unlike
// fail() it opens no dialog, since the stop was asked for; the text goes to the caller in the
// result.
std::optional<FirmwareResult> FirmwareUpgrade::stopBefore(const QString& what)
{
    if (!stopRequested || !stopRequested())
        return std::nullopt;
    m_context.log.write(QStringLiteral("firmware upgrade stopped before ") + what);
    report(UpgradeProgress::Step::Stopped, 0, 0, QStringLiteral("Stopped before ") + what);
    m_flashIncomplete = true;
    return FirmwareResult{FirmwareOutcome::StepFailed, StoppedText.arg(what)};
}

FirmwareResult FirmwareUpgrade::upgrade(int number)
{
    if (m_running)
        return {FirmwareOutcome::Refused, BusyText}; // one sequence at a time
    if (!m_bootloader.speaksBootloaderLine())
        return refuse(ProbeFailedText); // nothing written, nothing to mend
    if (!isBuiltInImage(number)) {
        return refuse(
            NoSuchImageText.arg(number).arg(firmwareVersions.front()).arg(firmwareVersions.back()));
    }
    if (number != firmwareNumber)
        FirmwareSelect(number);
    m_running = true;
    // Clears the flag on every way out below, the early returns included; otherwise each later
    // upgrade would be turned away as busy.
    auto done = qScopeGuard([this] { m_running = false; });
    m_context.log.write(QStringLiteral("********************FIRMWARE UPGRADE********************"));
    m_context.state.showUsbErrors = false;
    QByteArray image;
    if (FirmwareResult loaded = LoadFirmwareImage(resourceName(number), image); !loaded.done())
        return loaded;
    SplitFirmwareImage(image);
    report(UpgradeProgress::Step::Erasing, 0, 1, QStringLiteral("Erasing"));
    // From here on the old firmware may be gone, so each failure goes through fail() and leaves
    // the flash marked as incomplete.
    if (!m_bootloader.SendEraseCommand())
        return fail(QStringLiteral("the erase"), failedStep());
    if (FirmwareResult written = WriteFirmwareChunks(); !written.done())
        return written;
    if (auto stopped = stopBefore(QStringLiteral("the read-back")))
        return *stopped;
    if (FirmwareResult verified = verifyImage(image); !verified.done())
        return verified;
    if (auto stopped = stopBefore(QStringLiteral("the version record")))
        return *stopped;
    report(UpgradeProgress::Step::WritingRecord, 0, 1,
           QStringLiteral("Writing the version record"));
    // The number of the image written, whatever is chosen meanwhile.
    if (!m_bootloader.WriteFirmwareRecord(number))
        return fail(QStringLiteral("the version record"), failedStep());
    m_context.guard.pause(10ms);
    m_context.dialogs.showMessage(CompleteText);
    if (!m_bootloader.SendGoCommand())
        return fail(QStringLiteral("the start of the new firmware"), failedStep());
    backToNormal();
    m_mainWindow.setControlVisible(MainControl::StartFirmwareUpgrade, false);
    if (hideWindow)
        hideWindow();
    return {FirmwareOutcome::Done, CompleteText};
}

// Called only after an acknowledged Go, by upgrade() and LeaveFirmwareUpgrade(): it takes for
// granted that the application is running again.
void FirmwareUpgrade::backToNormal()
{
    EditorState& state = m_context.state;
    state.pedalFirmwareRefused = false; // its new firmware is read at the next link
    state.bootloaderLeft();             // started again
    // Must come before the receive timer starts below, or the dispatcher would listen to the
    // application with the bootloader's parity.
    m_bootloader.restoreApplicationLine();
    report(UpgradeProgress::Step::Idle);
    m_flashIncomplete = false;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    state.firmwareUpgradeMode = false;
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, true);
    m_mainWindow.setControlEnabled(MainControl::UploadSelectedEffect, true);
    m_timers.setReceiveTimerRunning(true);
    m_mainWindow.EnableEditorObjects(true);
}

FirmwareResult FirmwareUpgrade::leaveBootloader()
{
    if (m_running)
        return {FirmwareOutcome::Refused, BusyText}; // the running sequence finishes first
    // Go into a half-written flash only when the user asks for it.
    if (m_flashIncomplete && !m_context.dialogs.confirmRisky(StartAfterFailureQuestion))
        return {FirmwareOutcome::Refused, KeptInBootloaderText};
    return LeaveFirmwareUpgrade();
}

// Tries to start the application, and ends in one of three states: started, still in the
// bootloader on an open link, or link lost. The window is hidden and USB errors are shown again in
// all three.
FirmwareResult FirmwareUpgrade::LeaveFirmwareUpgrade()
{
    const bool started = m_bootloader.SendGoCommand();
    m_context.state.showUsbErrors = true;
    if (hideWindow)
        hideWindow();
    if (started) {
        backToNormal();
        return {};
    }
    // The pedal sits in its bootloader still, and is told nothing of its
    // application until it is started or restarted.
    report(UpgradeProgress::Step::Idle);
    // With the link open another try is possible, so the upgrade mode and the bootloader's line
    // stay as they are.
    if (m_link.isOpen()) {
        // Start Firmware Upgrade opens the window again; closing it tries again.
        const QString message = StaysInBootloaderText.arg(m_bootloader.failure());
        m_context.dialogs.showMessage(message);
        return {failedStep(), message};
    }
    // Without a link there is nothing to try again on, so the upgrade mode ends here.
    // backToNormal() is left out because the pedal was not started: the receive timer must not
    // run, and the state must not say that the bootloader was left.
    m_context.state.firmwareUpgradeMode = false;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    m_context.dialogs.showMessage(StaysInBootloaderUnlinkedText);
    return {FirmwareOutcome::NoAnswer, StaysInBootloaderUnlinkedText};
}
