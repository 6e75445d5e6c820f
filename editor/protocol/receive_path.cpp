#include "receive_path.h"

#include "hex_text.h"
#include "received_block.h"
#include "settings_block.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "usb/usb_link.h"

using namespace std::chrono_literals;

ReceivePath::ReceivePath(EditorContext& context, UsbLink& link, MainWindowView& view)
    : m_context(context), m_link(link), m_view(view)
{
}

void ReceivePath::log(const QString& line)
{
    m_context.log.write(line);
}

bool ReceivePath::DispatchReceivedData()
{
    // An exchange reads its own answer; the dispatcher waits until it ends.
    if (m_context.guard.busy())
        return false;
    EditorState& state = m_context.state;
    state.showUsbErrors = false; // no message boxes from the 1 ms timer

    const bool linkUp = m_link.UsbQueueStatus() == Ft::Ok;
    const bool taken = linkUp && m_link.rxQueueCount() > 0;
    if (taken)
        takeBlock(m_link.receivedBytes(m_link.UsbRead()));
    else if (!m_dump.isEmpty() && (!linkUp || Clock::now() - m_dumpLastRead > DumpGapTimeout))
        handleBlock(std::exchange(m_dump, {})); // reported as incomplete
    state.showUsbErrors = true;
    return taken;
}

void ReceivePath::takeBlock(const QByteArray& block)
{
    const bool dumpStarts = !block.isEmpty() && uchar(block[0]) == PedalReplies::EepromDumpCode;
    if (m_dump.isEmpty() && !dumpStarts) {
        if (!block.isEmpty())
            handleBlock(block);
        return;
    }
    // A dump is longer than one read: it is gathered until complete.
    m_dump += block;
    m_dumpLastRead = Clock::now();
    if (m_dump.size() < PedalReplies::EepromDumpLength)
        return;
    const QByteArray dump = std::exchange(m_dump, {});
    if (dump.size() > PedalReplies::EepromDumpLength)
        log(QStringLiteral("%1 bytes after the EEPROM dump ignored")
                .arg(dump.size() - PedalReplies::EepromDumpLength));
    handleBlock(dump.left(PedalReplies::EepromDumpLength));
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

    if (kind.uploadStatus) {
        m_view.setStatusText(QString::fromLatin1(block));
        m_view.startAutoRequest();
        m_view.EnableEditorObjects(true);
    } else if (kind.unrecognisedText()) {
        m_view.setStatusText(QStringLiteral("Upload Status Unknown"));
        m_view.startAutoRequest();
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
    if (bank >= 0 && bank <= 2)
        m_view.checkBank(bank);
}

ReceivePath::Wait ReceivePath::waitForAnswer()
{
    bool linkLost = false;
    const auto timeout =
        m_context.state.firmwareUpgradeMode ? BootloaderReplyTimeout : ReplyTimeout;
    const bool answered = m_context.guard.waitFor(
        [&] {
            linkLost = m_link.UsbQueueStatus() != Ft::Ok;
            return linkLost || m_link.rxQueueCount() > 0;
        },
        timeout, [&](std::chrono::microseconds longest) { m_link.waitForData(longest); });
    if (linkLost)
        return Wait::LinkLost;
    if (answered)
        return Wait::Answered;
    log(QStringLiteral("no answer within %1 ms").arg(timeout.count()));
    // The firmware upgrade reports a silent bootloader in its own words.
    if (!m_context.state.firmwareUpgradeMode)
        m_context.dialogs.showMessage(NoAnswerText);
    return Wait::TimedOut;
}

QByteArray ReceivePath::readUntilQuiet(std::chrono::milliseconds pauseAfterRead)
{
    QByteArray bytes;
    const auto limit = Clock::now() + ReplyReadLimit;
    for (;;) {
        ExchangeGuard::processEvents();
        const std::uint32_t n = m_link.UsbRead();
        if (!m_context.state.firmwareUpgradeMode)
            m_context.guard.pause(pauseAfterRead);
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

QByteArray ReceivePath::receiveReplyBytes()
{
    ExchangeGuard::Scope exchange(m_context.guard);
    if (waitForAnswer() != Wait::Answered)
        return {};
    const bool upgrade = m_context.state.firmwareUpgradeMode;
    const QByteArray bytes = readUntilQuiet(100ms);
    log(QStringLiteral("num of bytes received: %1").arg(bytes.size()));
    log(QStringLiteral("stringa_totale: ") +
        (upgrade ? bytesToHex(bytes) : QString::fromUtf8(bytes)));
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
    if (waitForAnswer() != Wait::Answered)
        return false;
    m_link.UsbPurgeTransmit();
    const QByteArray received = readUntilQuiet(10ms);
    const SettingsReply reply = parseSettingsReply(received);

    QByteArray& block = m_context.state.settingsBlock;
    const bool complete = !reply.malformed && reply.bytes.size() >= expectedBytes;
    if (complete)
        block = reply.bytes;
    log(QStringLiteral("num of bytes received: %1").arg(received.size()));
    log(QStringLiteral("receive array size: %1").arg(block.size()));
    for (int k = 0; k < block.size(); ++k)
        log(QStringLiteral("%1: ").arg(k) + hexByte(std::uint8_t(block[k])));
    if (!complete) {
        log(QStringLiteral("settings reply refused: %1 of %2 values%3")
                .arg(reply.bytes.size())
                .arg(expectedBytes)
                .arg(reply.malformed ? QStringLiteral(", malformed") : QString()));
        m_context.dialogs.showMessage(
            QStringLiteral("The pedal's settings reply was incomplete or damaged (%1 of %2 "
                           "values). The settings shown were left as they were.")
                .arg(reply.bytes.size())
                .arg(expectedBytes));
    }
    m_link.UsbPurgeReceive();
    return complete;
}
