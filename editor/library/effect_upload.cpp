/*
 * Writes an effect's image, or the hex text of a file the user picks, to the pedal and waits for
 * what comes back. An effect upload keeps a fixed order: receive timer stopped, question and hook,
 * bypass, image text, write, then the wait for a status. The receive path counts the status texts
 * it handles, and a change in that count tells that an answer has come. The file route sends no
 * bypass and judges no status; it logs the bytes it receives. Both routes add the time the written
 * bytes still need on the line to their waiting time.
 */
#include "effect_upload.h"

#include "effect_library.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "core/regular_file.h"
#include "protocol/hex_text.h"
#include "protocol/messages.h"
#include "protocol/receive_path.h"
#include "protocol/received_block.h"
#include "usb/usb_link.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// Limits how much of an image's hex text goes into the log; its size is logged separately.
constexpr int TracedImageCharacters = 257;
} // namespace

EffectUpload::EffectUpload(EditorContext& context, UsbLink& link, EffectLibrary& library,
                           MainWindowView& view, PedalTimers& timers, ReceivePath& receive)
    : m_context(context), m_link(link), m_library(library), m_view(view), m_timers(timers), m_receive(receive)
{
}

// An impulse response image is returned as it stands, with `ok` true, because uploadSelected has
// already refused an empty one. For the other categories the image is the first line of the
// effect's resource.
QString EffectUpload::imageText(bool& ok)
{
    ok = true;
    if (m_library.currentCategory == EffectLibrary::ImpulseResponse) {
        m_context.log.write(
            QStringLiteral("file content size: %1").arg(m_library.irEffectImage.size() / 2));
        return m_library.irEffectImage;
    }
    const QString name = EffectLibrary::format_resource_name(m_library.selectedEffectName);
    m_context.log.write(QStringLiteral("resource name: ") + name);
    // A resource that cannot be read must not send the lines read before it.
    ok = m_library.read_file_from_stream(name) && !m_library.resourceLines.isEmpty();
    return ok ? m_library.resourceLines.first() : QString();
}

// Failed and Unconfirmed count as true because the image had been written by then. Refused,
// Cancelled and NoPedal give false.
bool EffectUpload::uploadWithoutAsking()
{
    const Outcome outcome = uploadSelected(false);
    return outcome == Outcome::Done || outcome == Outcome::Failed ||
           outcome == Outcome::Unconfirmed;
}

Outcome EffectUpload::uploadSelected(bool ask)
{
    DebugLog& log = m_context.log;
    const bool impulseResponse = m_library.currentCategory == EffectLibrary::ImpulseResponse;
    if (!impulseResponse && m_library.selectedEffectName.isEmpty())
        return Outcome::Refused; // nothing selected (the button is disabled then)
    // The image must have been built for the effect now selected; one left from another effect is
    // refused just like an empty one.
    if (impulseResponse && (m_library.irEffectImage.isEmpty() ||
                            m_library.irImageEffect != m_library.selectedEffectName)) {
        m_context.dialogs.showMessage(NoImpulseResponseText);
        return Outcome::Refused;
    }

    // The timer stops before the purge, and old input is dropped so that it cannot pass for an
    // answer to this upload.
    m_timers.setReceiveTimerRunning(false);
    m_link.UsbPurgeReceive();
    // The hook runs only after the user has agreed, or at once when `ask` is false. If either says
    // no, the timer is started again and no message has been sent to the pedal from here.
    if ((ask && !m_context.dialogs.confirm(ConfirmText)) ||
        (beforeUploading && !beforeUploading())) {
        m_timers.setReceiveTimerRunning(true);
        return Outcome::Cancelled;
    }
    m_timers.setReceiveTimerRunning(false); // a backup read may have started it again

    m_view.EnableEditorObjects(false);
    // Bypass goes out before the image, and the pause gives the pedal its settling time. From here
    // on, every way out without an upload has to lift the bypass again.
    sendPedalMessage(m_link, m_context.guard, PedalMessages::bypass(true));
    m_context.guard.pause(BypassSettleTime);
    m_context.state.showUsbErrors = true;

    bool ok = false;
    QString text = imageText(ok);
    if (!ok) {
        // Nothing was uploaded: the pedal plays again as it did.
        sendPedalMessage(m_link, m_context.guard, PedalMessages::bypass(false));
        m_view.EnableEditorObjects(true);
        m_timers.setReceiveTimerRunning(true);
        return Outcome::Refused;
    }
    // In bank mode the image's first two characters, its first byte, give way to the upload code
    // for the current bank. In preset mode the text goes out as it was read.
    if (m_context.state.bankMode) {
        m_bankUploadCode = PedalMessages::uploadCode(true, m_context.state.bank);
        text.replace(0, 2, m_bankUploadCode);
    }
    log.write(text.left(TracedImageCharacters));

    const int n = int(text.size() / 2);
    log.write(QStringLiteral("size: %1").arg(n));
    const QByteArray bytes = hexToBytes(text, n);
    log.write(QStringLiteral("num of bytes: %1").arg(bytes.size()));
    // The count is taken before the write, so a status handled at any time after it shows up as a
    // change.
    const int statusTexts = m_receive.statusTextsHandled();
    sendHexMessage(m_link, text, n);
    log.write(QStringLiteral("write to device"));
    // This runs before the pedal's answer is known, so the callback must not take it as a sign of
    // success.
    if (imageSent)
        imageSent();

    m_view.setStatusText(QStringLiteral("Uploading..."));
    const Outcome outcome = awaitConfirmation(statusTexts);
    m_timers.setReceiveTimerRunning(true);
    return outcome;
}

Outcome EffectUpload::awaitConfirmation(int statusTextsBefore)
{
    using namespace std::chrono;
    // The time left is rounded up to whole milliseconds and never falls below zero. With 799.2 ms
    // still to go and the default timeout, the wait lasts at most 800 + 10000 = 10800 ms.
    const ExchangeGuard::Clock::time_point imageLeft = m_link.transmitEnds();
    const auto onTheLine =
        std::max(ceil<milliseconds>(imageLeft - ExchangeGuard::Clock::now()), 0ms);
    bool answered = false;
    {
        // The pedal takes every byte as more of the image: nothing else is
        // written to it, not even by what the pedal's messages set off.
        const QScopedValueRollback taking(m_context.state.pedalTakingImage, true);
        // The condition itself dispatches what has arrived, which is how the count can change
        // during the wait. A status that comes early does not end the wait until the image has
        // left as well, since pedalTakingImage must stay set that long.
        answered = m_context.guard.waitFor(
            [&] {
                m_receive.dispatchWithinUpload();
                return m_receive.statusTextsHandled() != statusTextsBefore &&
                       ExchangeGuard::Clock::now() >= imageLeft;
            },
            onTheLine + confirmationTimeout,
            [this](microseconds longest) { m_link.waitForData(longest); });
    }
    // An answer may still be no confirmation: an empty status text gives Unconfirmed, and any
    // other text than the completion reply gives Failed.
    if (answered) {
        const QString status = m_receive.lastStatusText();
        if (status == PedalReplies::UploadComplete)
            return Outcome::Done;
        return status.isEmpty() ? Outcome::Unconfirmed : Outcome::Failed;
    }
    m_view.setStatusText(QString()); // not "Uploading..." any more
    // A lost link is told apart from a silent pedal first, so that the user does not also get the
    // message about a missing confirmation.
    if (m_link.deviceLost() || m_link.checkDeviceLost())
        return Outcome::NoPedal; // reported as the link's loss
    m_context.log.write(QStringLiteral("no upload status from the pedal"));
    m_view.EnableEditorObjects(true);
    m_context.dialogs.showMessage(NoConfirmationText);
    return Outcome::Unconfirmed;
}

void EffectUpload::btnUploadFileClick()
{
    DebugLog& log = m_context.log;
    const QString path = m_context.dialogs.openFileName(QStringLiteral("Upload File"), {}, {});
    if (!path.isEmpty()) {
        m_context.state.showUsbErrors = true;
        QFile file;
        QString problem;
        if (!openRegularFile(file, path, &problem)) {
            m_context.dialogs.showMessage(QStringLiteral("Error loading file: ") + problem);
            return;
        }
        log.write(path);
        log.write(QFileInfo(path).fileName());
        // The size is checked before anything is read, and the read is bounded
        // as well: a file may say it is empty and hold far more (/proc).
        const qint64 size = file.size();
        // One character more than the limit is asked for: 131072 bytes pass, while a 131073rd
        // shows that the file is too long even if its reported size was smaller.
        const QByteArray bytes =
            size <= MaxFileHexCharacters ? file.read(MaxFileHexCharacters + 1) : QByteArray();
        if (size > MaxFileHexCharacters || bytes.size() > MaxFileHexCharacters) {
            log.write(
                QStringLiteral("refused: %1 bytes").arg(std::max<qint64>(size, bytes.size())));
            // The exact size is quoted only when the file itself reported one above the limit.
            // Otherwise the read stopped early and the message can only say "more than".
            m_context.dialogs.showMessage(
                QStringLiteral("The file holds %1 characters of hex text; the pedal takes at "
                               "most %2 bytes (%3 characters) in one write. Nothing was sent.")
                    .arg(size > MaxFileHexCharacters
                             ? QString::number(size)
                             : QStringLiteral("more than %1").arg(MaxFileHexCharacters))
                    .arg(MaxFileHexCharacters / 2)
                    .arg(MaxFileHexCharacters));
            return;
        }
        // A failed read can leave few bytes or none, so the error is checked before the content is
        // used.
        if (file.error() != QFileDevice::NoError) {
            m_context.dialogs.showMessage(QStringLiteral("Error loading file: ") +
                                          file.errorString());
            return;
        }
        const QString content = QString::fromLatin1(bytes);
        log.write(content);
        log.write(QString::number(content.size()));
        // A line break after the hex text is no part of the image.
        const QString hex = content.trimmed();
        const int n = int(hex.size() / 2);
        log.write(QStringLiteral("num of bytes: %1").arg(hexToBytes(hex, n).size()));
        if (!sendHexMessage(m_link, hex, n)) {
            m_context.dialogs.showMessage(NotHexFileText);
            return;
        }
        log.write(QStringLiteral("write to device"));
    }

    // Whatever the pedal answers, bounded like every wait for it, once what
    // was written has crossed the line.
    const auto onTheLine = std::max(std::chrono::ceil<std::chrono::milliseconds>(
                                        m_link.transmitEnds() - ExchangeGuard::Clock::now()),
                                    0ms);
    // A link error also ends the wait, because no data could arrive any more; the flag then keeps
    // it from being taken for an answer.
    bool linkLost = false;
    const bool answered = m_context.guard.waitFor(
        [&] {
            linkLost = m_link.UsbQueueStatus() != Ft::Ok;
            return linkLost || m_link.rxQueueCount() > 0;
        },
        onTheLine + ReceivePath::ReplyTimeout);
    if (!answered || linkLost)
        return;
    // Reading goes on until a read brings no bytes. Events are processed between reads, so the
    // exchange scope is held for the whole loop.
    ExchangeGuard::Scope exchange(m_context.guard);
    for (std::uint32_t n; (n = m_link.UsbRead()) > 0;) {
        log.write(QStringLiteral("received: ") + QString::fromLatin1(m_link.receivedBytes(n)));
        ExchangeGuard::processEvents();
    }
}
