/*
 * Takes a linked pedal from its running application into its bootloader, replaces its firmware
 * with a built-in image and starts it again. The mode menu item requests the bootloader and probes
 * it, while a pedal already there goes through probeAtLink; both paths end by showing the window.
 * The upgrade button then loads, splits, erases, writes, verifies, records the version and sends
 * Go, stopping at the first step that fails. m_running blocks a second run and the closing of the
 * window, and m_upgradeFailed remembers incomplete flash, so that closing asks before starting it.
 */
#include "tform_firmware_upgrade.h"

#include "bootloader.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "library/resources.h"
#include "placement/screen_placement.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "protocol/pedal_linker.h"
#include "usb/usb_link.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
// Only these images may be chosen; the older ones stay in the list, hidden.
constexpr int FirstOfferedImage = 3;
} // namespace

// Qt::Window keeps this a top-level window even when it is given a parent.
TformFirmwareUpgrade::TformFirmwareUpgrade(EditorContext& context, UsbLink& link,
                                           const Resources& resources, MainWindowView& mainWindow, PedalTimers& timers,
                                           BootloaderClient& bootloader, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_link(link), m_resources(resources),
      m_mainWindow(mainWindow), m_timers(timers), m_bootloader(bootloader)
{
    setObjectName(QStringLiteral("formFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    resize(160, 144);
    cmbFirmwareChoose = new QComboBox(this);
    cmbFirmwareChoose->setAccessibleName(QStringLiteral("Firmware"));
    for (int k = 1; k <= 5; ++k)
        cmbFirmwareChoose->addItem(QStringLiteral("Firmware_%1").arg(k));
    // Hidden from the list and disabled, so that neither the keys nor the
    // mouse wheel can reach them.
    auto* list = qobject_cast<QListView*>(cmbFirmwareChoose->view());
    auto* items = qobject_cast<QStandardItemModel*>(cmbFirmwareChoose->model());
    // Rows count from 0 but image names from 1: rows 0 to 2 are Firmware_1 to Firmware_3, which
    // leaves Firmware_4 and Firmware_5 to choose from.
    for (int row = 0; row < FirstOfferedImage; ++row) {
        list->setRowHidden(row, true);
        items->item(row)->setEnabled(false);
    }
    btnUpgradeFirmware = new QPushButton(QStringLiteral("Upgrade Firmware"), this);
    ProgressBar1 = new QProgressBar(this);
    lblStep = new QLabel(this);
    lblStep->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cmbFirmwareChoose);
    layout->addWidget(btnUpgradeFirmware);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lblStep);
    // Connected after the list is filled, because adding the first item to an empty combo box
    // selects it, and that must not be taken for a choice of firmware.
    connect(cmbFirmwareChoose, &QComboBox::currentIndexChanged, this,
            &TformFirmwareUpgrade::FirmwareSelect);
    connect(btnUpgradeFirmware, &QPushButton::clicked, this, [this] { btnUpgradeFirmwareClick(); });
}

// Handles both directions of the check item. Switching on without a usable link only arms the
// mode; with one, the pedal is muted by bypass, the user is asked, and the bootloader is requested
// and probed. Each refusal by the user must take back the mode flag, the check mark and the
// stopped receive timer together, or the editor would stay deaf to a pedal that is still playing.
void TformFirmwareUpgrade::menuFirmwareUpgradeModeClick()
{
    EditorState& state = m_context.state;
    m_timers.setReceiveTimerRunning(false);
    state.showUsbErrors = false;
    // The item is a check item: the click has already moved its mark.
    state.firmwareUpgradeMode = m_mainWindow.isControlChecked(MainControl::UpgradeMode);
    if (!state.firmwareUpgradeMode) {
        leaveUpgradeMode();
        return;
    }
    // A link that was lost or closed is no link: armed, the next one probes.
    if (!state.pedalLinked || !m_link.isOpen())
        return;
    // Left in its bootloader before: it is asked nothing of its application.
    if (state.pedalInBootloader) {
        probeAtLink();
        return;
    }
    // The hook is optional. When it returns false nothing has been sent to the pedal yet, so
    // restoring the editor's own state is enough.
    if (beforeUpgrading && !beforeUpgrading()) {
        state.firmwareUpgradeMode = false;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
        m_timers.setReceiveTimerRunning(true);
        m_timers.resumeHeldAutoRequest();
        return;
    }
    m_timers.setReceiveTimerRunning(false); // a backup read started it again

    sendPedalMessage(m_link, m_context.guard, PedalMessages::bypass(true));
    if (!m_context.dialogs.confirm(EnterQuestion)) {
        state.firmwareUpgradeMode = false;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
        m_mainWindow.EnableEditorObjects(true);
        m_timers.setReceiveTimerRunning(true); // the pedal goes on as before
        m_timers.resumeHeldAutoRequest();
        return;
    }
    // The editing controls are locked before the request goes out, since the application that
    // would answer them is about to stop.
    m_mainWindow.EnableEditorObjects(false);
    sendPedalMessage(m_link, m_context.guard, PedalMessages::enterBootloader());
    state.firmwareUpgradeMode = true;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, true);
    // After a failed probe the mode stays armed and the controls stay locked. Unchecking the menu
    // item then reaches the last part of leaveUpgradeMode, which settles the controls again.
    if (!m_bootloader.ProbeBootloader()) {
        m_context.dialogs.showMessage(ProbeFailedText);
        return;
    }
    // The state is updated before the message is shown, so it is already right while the dialog
    // waits for the user.
    bootloaderAnswered();
    m_context.dialogs.showMessage(QStringLiteral(
        "Connection to bootloader succeeded. Release B2(SAVE) button and click OK."));
    m_mainWindow.setControlVisible(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, false);
    m_mainWindow.setControlEnabled(MainControl::UploadSelectedEffect, false);
    StartFirmwareUpgrade();
}

// Tells two cases apart: a pedal that is in its bootloader, seen by the open window or a failed
// upgrade, and a mode that was merely armed. Only the first needs a Go command, which it gets
// through closeEvent.
void TformFirmwareUpgrade::leaveUpgradeMode()
{
    EditorState& state = m_context.state;
    // m_upgradeFailed is tested as well because the user may have closed the window earlier and
    // kept the pedal in its bootloader. close() delivers a close event to a hidden window too, so
    // the question is asked again.
    if (isVisible() || m_upgradeFailed) {
        // The pedal is in its bootloader: it leaves as closing the window
        // leaves, or stays there when the user keeps a half-written flash.
        close();
        // Read after close() has run: a successful start has cleared m_upgradeFailed through
        // backToNormal, whereas a No to the question leaves it set and the mode therefore stays
        // on.
        state.firmwareUpgradeMode = m_upgradeFailed;
        m_mainWindow.setControlChecked(MainControl::UpgradeMode, m_upgradeFailed);
        return;
    }
    // Only armed: nothing was sent, the application goes on as it was.
    state.showUsbErrors = true;
    // A link made while armed opened the device for a bootloader that did not
    // answer: the application runs there, unread and unheard until it is linked.
    if (m_link.isOpen() && !state.pedalLinked && linkApplication) {
        linkApplication();
        return;
    }
    m_timers.setReceiveTimerRunning(state.pedalLinked && m_link.isOpen());
    // A pedal that did not go into its bootloader plays on: its controls come back.
    m_mainWindow.settleControls();
}

// Remembers by serial number which pedal is in its bootloader. Call it only after a successful
// probe, while the link is still open.
void TformFirmwareUpgrade::bootloaderAnswered()
{
    m_context.state.bootloaderEntered(QString::fromLatin1(m_link.openSerialNumber().data()));
}

// A yes only arms the mode and checks the menu item; nothing is sent to the pedal here.
bool TformFirmwareUpgrade::offerToFinishUpgrade(const QString& serialNumber)
{
    if (!m_context.dialogs.confirm(InBootloaderQuestion.arg(serialNumber)))
        return false;
    m_context.state.firmwareUpgradeMode = true;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, true);
    return true;
}

// Unlike the menu path, this sends neither bypass nor the bootloader request. The probe is told
// whether the pedal was already known to be in its bootloader.
void TformFirmwareUpgrade::probeAtLink()
{
    if (!m_bootloader.ProbeBootloader(m_context.state.pedalInBootloader)) {
        m_context.dialogs.showMessage(ProbeFailedText);
        return;
    }
    bootloaderAnswered();
    m_context.dialogs.showMessage(
        QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade"));
    m_mainWindow.setControlVisible(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, true);
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, false);
    m_mainWindow.setControlEnabled(MainControl::UploadSelectedEffect, false);
    StartFirmwareUpgrade();
}

void TformFirmwareUpgrade::place()
{
    ScreenPlacement::openBeside(*this, m_mainWindow.windowFrame(), WindowPlacement::Side::Below);
    show();
}

// Silences the receive timer and the USB error messages before showing the window, as the link now
// carries bootloader traffic. The menu item that reopens the window only places it again.
void TformFirmwareUpgrade::StartFirmwareUpgrade()
{
    m_timers.setReceiveTimerRunning(false);
    m_context.state.showUsbErrors = false;
    place();
}

void TformFirmwareUpgrade::menuStartFirmwareUpgradeClick()
{
    place();
}

void TformFirmwareUpgrade::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing offers the newest image, and that counts as a selection.
    cmbFirmwareChoose->setCurrentIndex(-1);
    cmbFirmwareChoose->setCurrentIndex(cmbFirmwareChoose->count() - 1);
}

void TformFirmwareUpgrade::FirmwareSelect()
{
    if (cmbFirmwareChoose->currentIndex() < 0)
        return;
    firmwareResourceName = cmbFirmwareChoose->currentText();
    // Takes the last character only, so "Firmware_5" gives 5. Image numbers must stay single
    // digits for this to hold.
    firmwareNumber = firmwareResourceName.right(1).toInt();
    m_context.log.write(QStringLiteral("Firmware Version: %1").arg(firmwareNumber));
    m_context.log.write(firmwareResourceName);
}

// Runs before the erase, so a missing or badly sized image leaves the flash untouched. That is why
// it reports by itself instead of calling fail, which would mark the flash as incomplete. It also
// sets firmwareSize, which SplitFirmwareImage relies on.
bool TformFirmwareUpgrade::LoadFirmwareImage(QByteArray& image)
{
    QString error;
    const auto bytes = m_resources.read(firmwareResourceName, &error);
    if (!bytes) {
        m_context.dialogs.showMessage(QStringLiteral("Error loading resource: ") + error);
        return false;
    }
    image = *bytes;
    firmwareSize = int(image.size());
    m_context.log.write(QStringLiteral("Firmware num of bytes: %1").arg(firmwareSize));
    // The record page must stay clear of the image.
    const int limit =
        int(BootloaderClient::FirmwareRecordAddress - BootloaderClient::ApplicationBase);
    // A size equal to the limit is accepted, as the image then ends on the byte just before the
    // record.
    if (firmwareSize == 0 || firmwareSize > limit) {
        m_context.dialogs.showMessage(
            QStringLiteral(
                "%1 is %2 bytes long; the pedal takes 1 to %3 bytes. Nothing was written.")
                .arg(firmwareResourceName)
                .arg(firmwareSize)
                .arg(limit));
        return false;
    }
    return true;
}

// Needs firmwareSize from LoadFirmwareImage. If MaxChunk were 256, an image of 1000 bytes would
// give 3 whole chunks and a remainder of 232, hence 4 chunks; one of 1024 bytes would give 4 and a
// remainder of 0.
void TformFirmwareUpgrade::SplitFirmwareImage(const QByteArray& image)
{
    DebugLog& log = m_context.log;
    chunkCount = firmwareSize / BootloaderClient::MaxChunk;
    lastChunkBytes = firmwareSize % BootloaderClient::MaxChunk;
    log.write(QStringLiteral("num of chunks: %1").arg(chunkCount));
    log.write(QStringLiteral("num of bytes last chunk: %1").arg(lastChunkBytes));
    if (lastChunkBytes > 0)
        ++chunkCount;
    // The list outlives an upgrade, so a second attempt would otherwise append to the old chunks.
    chunks.clear();
    for (int i = 0; i < chunkCount; ++i) {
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

// Writes the chunks back to back from the application base. The bar shows the chunks already
// finished, while the label names the one in progress, so chunk 1 starts with the bar at 0.
bool TformFirmwareUpgrade::WriteFirmwareChunks()
{
    m_context.log.write(QStringLiteral("Start Write Command"));
    m_context.log.write(QString());
    ProgressBar1->setMaximum(chunkCount);
    std::uint32_t address = BootloaderClient::ApplicationBase;
    for (int i = 0; i < chunkCount; ++i) {
        ProgressBar1->setValue(i);
        lblStep->setText(QStringLiteral("Writing chunk %1 of %2").arg(i + 1).arg(chunkCount));
        if (!m_bootloader.writeMemory(address, chunks[i]))
            return fail(QStringLiteral("chunk %1 of %2").arg(i + 1).arg(chunkCount));
        // Advancing by the real chunk size keeps the addresses contiguous, and only the last chunk
        // can be shorter.
        address += std::uint32_t(chunks[i].size());
    }
    ProgressBar1->setValue(chunkCount);
    return true;
}

// Reads the flash back in the same steps as it was written and compares each block with the image.
// True also covers a bootloader that refuses reading from the start, so it does not prove that the
// flash was compared.
bool TformFirmwareUpgrade::verifyImage(const QByteArray& image)
{
    for (int at = 0; at < image.size(); at += BootloaderClient::MaxChunk) {
        lblStep->setText(QStringLiteral("Verifying %1%").arg(100 * at / image.size()));
        // Shortens the last read to what is left of the image, so that bytes beyond its end are
        // not compared.
        const int length = std::min<int>(BootloaderClient::MaxChunk, int(image.size()) - at);
        const QByteArray read =
            m_bootloader.ReadMemory(BootloaderClient::ApplicationBase + std::uint32_t(at), length);
        // The length asked for is at least 1 here, so an empty result can only mean that the read
        // failed.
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
                return true;
            }
            return fail(QStringLiteral("verification at byte %1").arg(at));
        }
        if (read != image.mid(at, length)) {
            m_context.log.write(QStringLiteral("flash differs from the image at byte %1").arg(at));
            return fail(QStringLiteral("verification: the flash differs from the image at byte %1")
                            .arg(at));
        }
    }
    return true;
}

// Returns false so that a caller can report and leave in one statement. Use it only once the erase
// has been attempted, since it marks the flash as incomplete. The bootloader's reason is added in
// brackets unless it is empty or already part of the text: "the erase" with the reason "timeout"
// reads "stopped at the erase (timeout)".
bool TformFirmwareUpgrade::fail(const QString& what)
{
    const QString reason = m_bootloader.failure();
    m_context.dialogs.showMessage(
        QStringLiteral("The firmware upgrade stopped at %1%2. The pedal stays in its bootloader "
                       "and needs a complete upgrade before it runs again: check the cable and "
                       "click \"Upgrade Firmware\" to try again. If the pedal no longer answers, "
                       "switch it off and on with B2(SAVE) held, and link again.")
            .arg(what, reason.isEmpty() || what.contains(reason)
                           ? QString()
                           : QStringLiteral(" (") + reason + QStringLiteral(")")));
    lblStep->setText(QStringLiteral("Stopped at ") + what);
    m_upgradeFailed = true;
    return false;
}

// Returns true only when the whole sequence has run and Go was accepted. Failures before the erase
// leave the old firmware whole and return plainly; those from the erase on go through fail, which
// keeps the window open for another try.
bool TformFirmwareUpgrade::btnUpgradeFirmwareClick()
{
    if (m_running)
        return false; // one sequence at a time
    if (!m_bootloader.speaksBootloaderLine()) {
        m_context.dialogs.showMessage(ProbeFailedText); // nothing written, nothing to mend
        return false;
    }
    m_running = true;
    btnUpgradeFirmware->setEnabled(false);
    // Every return below passes through this guard, so no failure can leave the button disabled or
    // the window impossible to close.
    auto done = qScopeGuard([this] {
        m_running = false;
        btnUpgradeFirmware->setEnabled(true);
    });
    m_context.log.write(QStringLiteral("********************FIRMWARE UPGRADE********************"));
    m_context.state.showUsbErrors = false;
    QByteArray image;
    if (!LoadFirmwareImage(image))
        return false;
    SplitFirmwareImage(image);
    lblStep->setText(QStringLiteral("Erasing"));
    if (!m_bootloader.SendEraseCommand())
        return fail(QStringLiteral("the erase"));
    if (!WriteFirmwareChunks() || !verifyImage(image))
        return false;
    lblStep->setText(QStringLiteral("Writing the version record"));
    // The record comes after the verification, so a version number is not written for an image
    // that failed to write or compare.
    if (!m_bootloader.WriteFirmwareRecord(firmwareNumber))
        return fail(QStringLiteral("the version record"));
    m_context.guard.pause(10ms);
    m_context.dialogs.showMessage(CompleteText);
    // A refused Go counts as a failed upgrade too, although the image and its record are already
    // written.
    if (!m_bootloader.SendGoCommand())
        return fail(QStringLiteral("the start of the new firmware"));
    backToNormal();
    m_mainWindow.setControlVisible(MainControl::StartFirmwareUpgrade, false);
    // hide() sends no close event, so closeEvent does not send a second Go to a pedal that has
    // just started.
    hide();
    return true;
}

// Shared end of both ways out, to be called once Go has succeeded. The application's line is
// restored before the receive timer starts, so that reading resumes with the settings the
// application uses. Clearing m_upgradeFailed here is what lets the next close go without a
// question.
void TformFirmwareUpgrade::backToNormal()
{
    m_context.state.pedalFirmwareRefused = false; // its new firmware is read at the next link
    m_context.state.bootloaderLeft(); // started again
    m_bootloader.restoreApplicationLine();
    btnUpgradeFirmware->setEnabled(true);
    ProgressBar1->setValue(0);
    lblStep->clear();
    m_upgradeFailed = false;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    m_context.state.firmwareUpgradeMode = false;
    m_mainWindow.setControlEnabled(MainControl::RequestSettings, true);
    m_mainWindow.setControlEnabled(MainControl::UploadSelectedEffect, true);
    m_timers.setReceiveTimerRunning(true);
    m_mainWindow.EnableEditorObjects(true);
}

// Sends Go and then handles three outcomes: the firmware started, the pedal stayed in its
// bootloader with the link open, or the link is closed. m_upgradeFailed is left as it was in the
// last two.
void TformFirmwareUpgrade::LeaveFirmwareUpgrade()
{
    const bool started = m_bootloader.SendGoCommand();
    m_context.state.showUsbErrors = true;
    hide();
    if (started) {
        backToNormal();
        return;
    }
    // The pedal sits in its bootloader still, and is told nothing of its
    // application until it is started or restarted.
    ProgressBar1->setValue(0);
    lblStep->clear();
    // The upgrade mode stays on here, because the open link still allows another attempt.
    if (m_link.isOpen()) {
        // Start Firmware Upgrade opens the window again; closing it tries again.
        m_context.dialogs.showMessage(StaysInBootloaderText.arg(m_bootloader.failure()));
        return;
    }
    // With no link there is nothing to send Go over, so the mode is switched off and the start
    // item disabled.
    m_context.state.firmwareUpgradeMode = false;
    m_mainWindow.setControlChecked(MainControl::UpgradeMode, false);
    m_mainWindow.setControlEnabled(MainControl::StartFirmwareUpgrade, false);
    m_context.dialogs.showMessage(StaysInBootloaderUnlinkedText);
}

// The event is accepted before the question, so the window closes whatever the answer. A No merely
// skips Go and leaves m_upgradeFailed set, which leaveUpgradeMode reads after its close().
void TformFirmwareUpgrade::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore(); // the running sequence finishes first
        return;
    }
    event->accept();
    // Go into a half-written flash only when the user asks for it.
    if (m_upgradeFailed && !m_context.dialogs.confirmRisky(StartAfterFailureQuestion))
        return;
    LeaveFirmwareUpgrade();
}
