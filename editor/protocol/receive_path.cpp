#include "receive_path.h"

#include "hex_text.h"
#include "received_block.h"
#include "settings_block.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "core/pedal_timers.h"
#include "usb/usb_link.h"

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

ReceivePath::ReceivePath(EditorContext& context, UsbLink& link, MainWindowView& view, PedalTimers& timers)
    : m_context(context), m_link(link), m_view(view), m_timers(timers), m_framer(textQuietGap())
{
}

std::chrono::milliseconds ReceivePath::textQuietGap() const
{
    return std::chrono::milliseconds(m_link.latencyTimer()) + QuietMargin;
}

void ReceivePath::log(const QString& line)
{
    m_context.log.write(line);
}

bool ReceivePath::DispatchReceivedData()
{
    // An exchange reads its own answer; the dispatcher waits until it ends.
    if (m_context.guard.busy() && !m_dispatchingWithinUpload)
        return false;
    EditorState& state = m_context.state;
    state.showUsbErrors = false; // no message boxes from the receive path

    const auto now = Clock::now();
    m_framer.setQuietGap(textQuietGap());
    const bool linkUp = m_link.UsbQueueStatus() == Ft::Ok;
    const bool taken = linkUp && m_link.rxQueueCount() > 0;
    if (taken)
        m_framer.add(m_link.receivedBytes(m_link.UsbRead()), now);
    // With the link gone nothing more will come: what is open is handed on as it stands.
    for (const QByteArray& message : linkUp ? m_framer.take(now) : m_framer.takeAll()) {
        for (const QByteArray& piece : splitGluedMessages(message))
            handleBlock(piece);
    }
    state.showUsbErrors = true;
    return taken;
}

bool ReceivePath::dispatchWithinUpload()
{
    const bool outer = std::exchange(m_dispatchingWithinUpload, true);
    const bool taken = DispatchReceivedData();
    m_dispatchingWithinUpload = outer;
    return taken;
}

void ReceivePath::setAsideUnsolicited()
{
    if (m_link.UsbQueueStatus() == Ft::Ok && m_link.rxQueueCount() > 0)
        m_framer.add(m_link.receivedBytes(m_link.UsbRead()), Clock::now());
}

void ReceivePath::handleBlock(const QByteArray& block)
{
    ++m_blocksHandled;
    log(QStringLiteral("Data(ASCII): ") + asciiText(block));
    const ReceivedBlock kind = recogniseBlock(block);
    switch (kind.notice) {
    case ReceivedBlock::Notice::Bank: ShowBankFromPedal(kind.bank); break;
    case ReceivedBlock::Notice::EffectNumber:
        if (receiveEffectNumber)
            receiveEffectNumber(kind.effectNumber);
        break;
    case ReceivedBlock::Notice::Malformed:
        log(QStringLiteral("notice without a number ignored"));
        break;
    case ReceivedBlock::Notice::None: break;
    }

    if (kind.uploadStatus || (kind.unrecognisedText() && !kind.parameterChange && !kind.eepromDump))
        ++m_statusTextsHandled;
    if (kind.uploadStatus) {
        m_lastStatusText = QString::fromLatin1(block);
        m_view.setStatusText(m_lastStatusText);
        m_timers.startAutoRequest();
        m_view.EnableEditorObjects(true);
    } else if (kind.unrecognisedText()) {
        m_lastStatusText.clear();
        m_view.setStatusText(QStringLiteral("Upload Status Unknown"));
        m_timers.startAutoRequest();
    }
    m_view.EnableEditorObjects(true);

    if (kind.parameterChange) {
        if (block.size() < PedalReplies::ParameterChangeLength)
            log(QStringLiteral("parameter change of %1 bytes ignored").arg(block.size()));
        else if (applyPedalParameterChange)
            applyPedalParameterChange(block.left(PedalReplies::ParameterChangeLength));
    }
    if (kind.eepromDump)
        traceDump(block);
}

void ReceivePath::traceDump(const QByteArray& block)
{
    const int received = int(block.size()) - 1;
    for (int p = 0; p < received; ++p)
        log(QStringLiteral("%1: ").arg(p) + hexByte(std::uint8_t(block[p + 1])));

    if (received < PedalReplies::EepromSize) {
        log(QStringLiteral("EEPROM dump incomplete: %1 of %2 bytes")
                .arg(received)
                .arg(PedalReplies::EepromSize));
        m_context.dialogs.showMessage(
            QStringLiteral("The EEPROM dump is incomplete: only %1 of %2 bytes arrived.")
                .arg(received)
                .arg(PedalReplies::EepromSize));
        return;
    }
    if (block.count(char(0xFF)) == PedalReplies::EepromSize)
        m_context.dialogs.showMessage(QStringLiteral("Memory Erased"));
}

void ReceivePath::ShowBankFromPedal(int bank)
{
    if (bank < 0 || bank > 2)
        return;
    m_context.state.bank = bank;
    m_view.checkBank(bank);
}

ReceivePath::Wait ReceivePath::waitForAnswer(std::chrono::milliseconds timeout)
{
    bool linkLost = false;
    const bool answered = m_context.guard.waitFor(
        [&] {
            linkLost = m_link.UsbQueueStatus() != Ft::Ok;
            return linkLost || m_link.rxQueueCount() > 0;
        },
        timeout, [&](std::chrono::microseconds longest) { m_link.waitForData(longest); });
    // A wait the lost device ended early is no time-out.
    if (linkLost || (!answered && m_link.checkDeviceLost()))
        return Wait::LinkLost;
    if (answered)
        return Wait::Answered;
    log(QStringLiteral("no answer within %1 ms").arg(timeout.count()));
    // The firmware upgrade reports a silent bootloader in its own words, and
    // a scan of several devices says once which one answered.
    if (!m_context.state.firmwareUpgradeMode && !m_context.state.probingQuietly)
        m_context.dialogs.showMessage(NoAnswerText);
    return Wait::TimedOut;
}

QByteArray ReceivePath::readAnswer(const std::function<qsizetype(const QByteArray&)>& length,
                                   std::chrono::milliseconds pause)
{
    QByteArray bytes;
    const auto start = Clock::now();
    const auto limit = start + ReplyReadLimit;
    for (;;) {
        QByteArray read = m_link.receivedBytes(m_link.UsbRead());
        // The rest of a knob turn (or a dump) that was read in part before
        // the question belongs to it, not to the answer.
        if (const qsizetype awaited = m_framer.binaryBytesAwaited(); awaited > 0) {
            m_framer.add(read.left(awaited), Clock::now());
            read.remove(0, awaited);
        }
        bytes += read;
        // Knobs turned on the pedal just before the answer are not part of it.
        qsizetype unasked = 0;
        for (qsizetype length;
             (length = MessageFramer::binaryMessageLength(QByteArrayView(bytes).sliced(unasked)));)
            unasked += length;
        if (unasked > 0) {
            m_framer.add(bytes.left(unasked), Clock::now());
            bytes.remove(0, unasked);
        }
        if (const qsizetype complete = length(bytes); complete > 0) {
            m_framer.add(bytes.mid(complete), Clock::now()); // for the dispatcher
            bytes.truncate(complete);
            break;
        }
        bool linkLost = false;
        const bool more = m_context.guard.waitFor(
            [&] {
                linkLost = m_link.UsbQueueStatus() != Ft::Ok;
                return linkLost || m_link.rxQueueCount() > 0;
            },
            std::max(pause, textQuietGap()),
            [&](std::chrono::microseconds longest) { m_link.waitForData(longest); });
        if (!more || linkLost)
            break;
        // A pedal that sends only its own messages (knobs turned, on and on)
        // has not answered.
        const bool answerBegun = !bytes.isEmpty() && !MessageFramer::startsBinaryMessage(bytes[0]);
        if (!answerBegun && Clock::now() - start > ReplyTimeout) {
            log(QStringLiteral("no answer among the pedal's own messages within %1 ms")
                    .arg(ReplyTimeout.count()));
            break;
        }
        if (Clock::now() > limit) {
            log(QStringLiteral("answer cut off after %1 bytes").arg(bytes.size()));
            break;
        }
    }
    return bytes;
}

QByteArray ReceivePath::readUntilEmpty()
{
    QByteArray bytes;
    const auto limit = Clock::now() + ReplyReadLimit;
    for (;;) {
        ExchangeGuard::processEvents();
        const std::uint32_t n = m_link.UsbRead();
        if (n == 0)
            break;
        bytes += m_link.receivedBytes(n);
        if (Clock::now() > limit) {
            log(QStringLiteral("answer cut off after %1 bytes").arg(bytes.size()));
            break;
        }
    }
    return bytes;
}

QByteArray ReceivePath::receiveReplyBytes(std::chrono::milliseconds timeout)
{
    ExchangeGuard::Scope exchange(m_context.guard);
    const bool upgrade = m_context.state.firmwareUpgradeMode;
    if (timeout <= std::chrono::milliseconds(0))
        timeout = upgrade ? BootloaderReplyTimeout : ReplyTimeout;
    if (waitForAnswer(timeout) != Wait::Answered)
        return {};
    const QByteArray bytes =
        upgrade
            ? readUntilEmpty()
            : readAnswer([](const QByteArray& b) { return lineAnswerLength(b, EffectReplyLines); },
                         TextReplyPause);
    log(QStringLiteral("num of bytes received: %1").arg(bytes.size()));
    log(QStringLiteral("stringa_totale: ") +
        (upgrade ? bytesToHex(bytes) : QString::fromUtf8(bytes)));
    // A late byte of the bootloader must not pass for the next step's answer.
    if (upgrade)
        m_link.UsbPurgeReceive();
    return bytes;
}

QString ReceivePath::ReceiveReply()
{
    const QByteArray bytes = receiveReplyBytes();
    if (m_context.state.firmwareUpgradeMode)
        return bytesToHex(bytes.left(1)); // the bootloader's answer is its first byte
    return QString::fromUtf8(bytes);
}

bool ReceivePath::ReceiveSettingsReply(int expectedBytes)
{
    ExchangeGuard::Scope exchange(m_context.guard);
    if (waitForAnswer(ReplyTimeout) != Wait::Answered)
        return false;
    m_link.UsbPurgeTransmit();
    // The pedal may send more numbers than the effect needs: they are still
    // its answer, so the answer ends with the quiet after it (or a knob
    // message after it), not at a count.
    QByteArray received = readAnswer(settingsReplyEnd, SettingsReplyPause);
    const auto now = Clock::now();
    // A notice the pedal wrote just ahead of its reply is a message of its own.
    const int numParameters = (expectedBytes - SettingsBlockLayout(0).size()) / 4;
    if (const qsizetype before = messagesBeforeSettingsReply(received, numParameters)) {
        for (const QByteArray& message : splitGluedMessages(received.left(before)))
            m_framer.addWhole(message, now);
        received.remove(0, before);
    }
    const qsizetype answer = settingsReplyLength(received);
    QByteArray after = received.mid(answer);
    received.truncate(answer);
    const SettingsReply reply = parseSettingsReply(received);

    QByteArray& block = m_context.state.settingsBlock;
    const bool complete = !reply.malformed && reply.bytes.size() >= expectedBytes;
    if (!complete) {
        // A reply cut off in a number leaves its last digits: they are part
        // of the refused reply, no notice. A knob turned after it still counts.
        const qsizetype tail =
            std::find_if(after.cbegin(), after.cend(), MessageFramer::startsBinaryMessage) -
            after.cbegin();
        if (tail > 0)
            log(QStringLiteral("settings reply ends in the middle of a number: ") +
                asciiText(after.left(tail)));
        after.remove(0, tail);
    }
    // What came after its numbers (a knob turned, a notice) is a message of its own.
    m_framer.add(after, now);
    if (complete)
        block = reply.bytes;
    log(QStringLiteral("num of bytes received: %1").arg(received.size()));
    log(QStringLiteral("receive array size: %1").arg(block.size()));
    for (int k = 0; k < block.size(); ++k)
        log(QStringLiteral("%1: ").arg(k) + hexByte(std::uint8_t(block[k])));
    if (complete) {
        m_refusalTold = false;
        return true;
    }
    log(QStringLiteral("settings reply refused: %1 of %2 values%3")
            .arg(reply.bytes.size())
            .arg(expectedBytes)
            .arg(reply.malformed ? QStringLiteral(", malformed") : QString()));
    // The same refusal at every automatic read would be a box every few seconds.
    if (std::exchange(m_refusalTold, true)) {
        log(QStringLiteral("refused again: said once already"));
        return false;
    }
    m_context.dialogs.showMessage(
        QStringLiteral("The pedal's settings reply was incomplete or damaged (%1 of %2 "
                       "values). The settings shown were left as they were.")
            .arg(reply.bytes.size())
            .arg(expectedBytes));
    return false;
}
