/*
 * Runs a simulated pedal against a clock the caller supplies; time moves on only when a call asks
 * for it. A host write gets a start and an end time and waits in a queue until advance finds its
 * end has passed, then goes to whichever of bootloader and application is running. Whatever the
 * pedal sends passes through transmit into the USB bridge, where the host reads it. One free-at
 * time for each direction keeps messages behind one another. Calls that depend on elapsed time
 * have to run advance first, or they act on an outdated mode or queue.
 */
#include "virtual_pedal.h"

#include <algorithm>
#include <utility>

using namespace std::chrono;

// The size must cover the header and address table offsets written here, and fit 16 bits. Both it
// and the addresses are stored high byte first: 1216 becomes 04 C0, and parameter 3 gets address
// 0x010C, stored as 01 0C.
QByteArray VirtualPedal::makeImage(std::uint8_t number, int parameters, int size)
{
    QByteArray image(size, char(0x5A));
    image[0] = char(PedalProtocol::UploadPreset);
    image[1] = char(size >> 8);
    image[2] = char(size & 0xFF);
    for (int i = 0; i < PedalProtocol::MaxParameters; ++i) {
        const int address = 0x0100 + 4 * i;
        image[PedalProtocol::ImageAddressTableOffset + 2 * i] = char(address >> 8);
        image[PedalProtocol::ImageAddressTableOffset + 2 * i + 1] = char(address & 0xFF);
    }
    image[PedalProtocol::ImageEffectNumberOffset] = char(number);
    image[PedalProtocol::ImageParameterCountOffset] = char(parameters);
    return image;
}

// Members are initialised in the order the class declares them, so m_clock and m_flash exist
// before the bridge and the bootloader use them. The application is made last in the body, once
// state and flash hold the chosen options.
VirtualPedal::VirtualPedal(PedalOptions options, std::function<Clock::time_point()> clock)
    : m_options(options), m_clock(std::move(clock)), m_bootloader(m_flash),
      m_latency(options.latencyTimer), m_bridge(m_clock())
{
    if (options.realisticTiming)
        m_bridge.setLatency(m_latency);
    if (options.firmwareVersion != 0xFF)
        m_flash.setFirmwareVersion(options.firmwareVersion);
    m_state.bankMode = options.bankMode;
    m_state.bank = std::min<std::uint8_t>(options.bank, 2);
    if (options.effectNumber != 0) {
        EffectSlot& slot = m_state.active();
        slot.effectNumber = options.effectNumber;
        slot.effectVersion = 1;
        // An image too short to hold a header counts as none, so the parameter count is not read
        // past its end.
        const bool ownImage = options.image.size() >= PedalProtocol::ImageHeaderSize;
        const int parameters =
            ownImage ? std::uint8_t(options.image[PedalProtocol::ImageParameterCountOffset])
                     : options.parameterCount;
        slot.numParameters = std::clamp(parameters, 0, PedalProtocol::MaxParameters);
        slot.image = ownImage ? options.image : makeImage(options.effectNumber, slot.numParameters);
    }
    m_application = std::make_unique<PedalApplication>(m_state, m_flash);
    m_inBootloader = options.startInBootloader;
}

microseconds VirtualPedal::wireTime(qsizetype bytes, const LineSettings& line) const
{
    if (!m_options.realisticTiming || line.baud == 0)
        return microseconds(0);
    // A start bit, the data bits, the parity bit if any, the stop bits.
    const int bitsPerByte = 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    // Multiplying before dividing rounds once for the whole run instead of once a byte. At 115200
    // baud a byte takes 10 bits at 8N1, so 100 bytes give 8680 microseconds, where a hundred
    // rounded bytes would give 8600.
    return microseconds(bytes * bitsPerByte * 1'000'000 / line.baud);
}

void VirtualPedal::schedule(const QByteArray& bytes, Clock::time_point ready,
                            microseconds gapBefore, bool settingsReply)
{
    if (faults.silent || bytes.isEmpty())
        return;
    QByteArray message = bytes;
    // The reply is cut before the notice goes in front, so the cut falls on the reply alone. The
    // exchange empties the notice, which makes it a one-time fault, while the cut stays on for
    // later replies.
    if (settingsReply) {
        message.chop(std::min<qsizetype>(faults.cutSettingsReplies, message.size()));
        message.prepend(std::exchange(faults.noticeBeforeSettingsReply, {}));
    }
    if (faults.dropBytes > 0) {
        message.chop(std::min<qsizetype>(faults.dropBytes, message.size()));
        faults.dropBytes = 0;
    }
    // Added after the cuts above, so the merged bytes stay whole even when the answer itself is
    // cut to nothing.
    message += std::exchange(faults.mergeIntoNextAnswer, {});
    const int pieces = std::clamp<int>(faults.splitPieces, 1, std::max<int>(1, message.size()));
    // Rounded up, so the last piece may be shorter: 10 bytes in 4 pieces go out as 3, 3, 3 and 1.
    // An empty message gives size 0, but then the loop does not run.
    const qsizetype pieceSize = (message.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < message.size(); at += pieceSize) {
        transmit(message.mid(at, pieceSize), ready, gapBefore);
        gapBefore = faults.splitGap;
    }
    notifyHost();
}

void VirtualPedal::transmit(const QByteArray& bytes, Clock::time_point ready,
                            microseconds gapBefore)
{
    // Byte by byte across the line, into the bridge.
    const auto start = std::max(ready, m_transmitterFree + gapBefore);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        m_bridge.push(bytes[i], start + wireTime(i + 1, pedalLine()));
    m_transmitterFree = start + wireTime(bytes.size(), pedalLine());
}

void VirtualPedal::startFlood(const PedalFlood& flood)
{
    // An empty message or a rate of zero would make the later divisions meaningless, so such a
    // flood just ends the running one.
    if (flood.message.isEmpty() || flood.bytesPerSecond <= 0) {
        m_flood.reset();
        return;
    }
    m_flood = RunningFlood{flood, m_clock(), 0};
    notifyHost();
}

std::optional<VirtualPedal::Clock::time_point> VirtualPedal::nextFloodMessage() const
{
    if (!m_flood)
        return std::nullopt;
    // The first message is due one interval after the start, not at once. With 10-byte messages at
    // 1000 bytes a second and 3 already sent, the next is due 40 ms after the start.
    const double seconds = double(m_flood->messagesSent + 1) *
                           double(m_flood->flood.message.size()) / m_flood->flood.bytesPerSecond;
    return m_flood->start + duration_cast<Clock::duration>(duration<double>(seconds));
}

void VirtualPedal::sendFlood(Clock::time_point now)
{
    if (!m_flood || faults.silent)
        return;
    const QByteArray& message = m_flood->flood.message;
    const double elapsed = duration<double>(now - m_flood->start).count();
    const auto due = qint64(elapsed * m_flood->flood.bytesPerSecond / double(message.size()));
    qint64 owed = due - m_flood->messagesSent;
    if (owed <= 0)
        return;
    // Counts all due messages as sent before the line's limit is applied, so those that do not fit
    // are dropped and not caught up later.
    m_flood->messagesSent = due;
    if (m_options.realisticTiming) {
        // The pedal's UART takes no more than the line carries: what it
        // cannot send by the next millisecond is never sent.
        const auto free = std::max(now, m_transmitterFree);
        const auto room = now + milliseconds(1) - free;
        // A 10-byte message takes 868 microseconds at 8N1, so on a free line one fits in the
        // millisecond, however many are owed. If earlier output fills the line beyond that, none
        // is sent.
        owed = std::min<qint64>(
            owed, room.count() > 0 ? room / wireTime(message.size(), pedalLine()) : 0);
    }
    if (owed > 0) {
        transmit(message.repeated(owed), now, microseconds(0));
        notifyHost();
    }
}

void VirtualPedal::notifyHost()
{
    if (onOutput)
        onOutput();
}

void VirtualPedal::setLatencyTimer(std::chrono::milliseconds latency)
{
    if (m_options.fixedLatency)
        return;
    // Kept even without realistic timing, so latencyTimer reports what the host asked for although
    // the bridge goes on delivering at once.
    m_latency = latency;
    if (m_options.realisticTiming)
        m_bridge.setLatency(latency);
}

void VirtualPedal::scheduleAll(const QList<PedalApplication::Message>& messages,
                               Clock::time_point ready)
{
    for (const PedalApplication::Message& m : messages)
        schedule(m.bytes, ready, m.gapBefore, m.settingsReply);
}

void VirtualPedal::startApplication()
{
    // A reset: the application starts afresh with what flash and EEPROM hold.
    m_inBootloader = false;
    m_state.live = false;
    m_state.bypass = false;
    m_application = std::make_unique<PedalApplication>(m_state, m_flash);
}

void VirtualPedal::setLineSettings(const LineSettings& line)
{
    advance(m_clock()); // what has arrived came at the line before
    m_hostLine = line;
    for (WriteOnLine& write : m_onLine)
        write.line = line;
}

void VirtualPedal::setBaudRate(std::uint32_t baud)
{
    // Fields not given come from the line in force. If the host had set none, this fixes the
    // pedal's current frame as the host's own, and it no longer follows the pedal: set while the
    // application runs, it stays 8N1 when the bootloader starts.
    LineSettings line = lineSettings();
    line.baud = baud;
    setLineSettings(line);
}

void VirtualPedal::setDataCharacteristics(int dataBits, char parity, int stopBits)
{
    LineSettings line = lineSettings();
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    setLineSettings(line);
}

namespace {

QString hexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A whole message of the application in one write.
bool looksLikeApplicationMessage(const QByteArray& bytes)
{
    using namespace PedalProtocol;
    const auto code = std::uint8_t(bytes[0]);
    if (isUpload(code) && bytes.size() >= ImageHeaderSize) {
        // The length stands high byte first and counts the whole message: 04 C0 must come with
        // exactly 1216 bytes.
        const int length = std::uint8_t(bytes[1]) << 8 | std::uint8_t(bytes[2]);
        return length == bytes.size();
    }
    return messageLength(code) == bytes.size();
}

// The bootloader's synchronisation byte, or a command byte and its complement
// that make no whole application message.
bool looksLikeBootloaderCommand(const QByteArray& bytes)
{
    if (bytes.size() == 1)
        return std::uint8_t(bytes[0]) == Bootloader::Sync;
    // The complement is computed as an int, so it is cut back to 8 bits before comparing; 0x21
    // pairs with 0xDE.
    return bytes.size() == 2 && std::uint8_t(bytes[1]) == std::uint8_t(~bytes[0]) &&
           !looksLikeApplicationMessage(bytes);
}

} // namespace

QByteArray VirtualPedal::overTheLine(const QByteArray& bytes,
                                     const std::optional<LineSettings>& sentAt)
{
    const LineSettings& listening = pedalLine();
    // A host that has set no line is taken to match the pedal, whichever mode it is in when the
    // write arrives.
    if (!sentAt || *sentAt == listening)
        return bytes;
    const UartReception reception = receiveOverLine(bytes, *sentAt, listening);
    m_violations.append(
        {PedalViolation::Kind::LineSettings,
         QStringLiteral("%1 bytes sent at %2, but the %3 listens at %4: %5 lost, received %6")
             .arg(bytes.size())
             .arg(lineText(*sentAt), m_inBootloader ? "bootloader" : "application",
                  lineText(listening))
             .arg(reception.lost)
             .arg(reception.bytes.isEmpty() ? QStringLiteral("nothing") : hexText(reception.bytes)),
         bytes});
    return reception.bytes;
}

void VirtualPedal::hostWrite(const QByteArray& sent, HostBytes kind)
{
    if (!m_connected)
        return;
    m_hostWrites.append(sent);
    const auto now = m_clock();
    // Earlier arrivals are taken first, so the new write queues behind an up-to-date line.
    advance(now);
    // Behind what the bridge is still sending.
    const auto start = std::max(now, m_receiverFree);
    m_receiverFree = start + wireTime(sent.size(), lineSettings());
    m_onLine.push_back({sent, kind, m_hostLine, start, m_receiverFree});
    advance(now); // without the line's timing it has arrived already
    if (!m_onLine.empty())
        notifyHost(); // a host that waits looks again once the pedal has it

    // The count includes this write: at 1 the cable goes right after it, and with realistic timing
    // its bytes are lost on the line. A negative count leaves the fault off.
    if (faults.disconnectAfterWrites > 0 && --faults.disconnectAfterWrites == 0)
        unplug();
}

void VirtualPedal::purgeHostTransmit()
{
    const auto now = m_clock();
    advance(now);
    if (m_onLine.empty())
        return;
    // Only the front write can be on the wire; those behind it wait in the buffer.
    WriteOnLine& sending = m_onLine.front();
    // Erasing through to the end of a deque leaves the reference to its front valid.
    m_onLine.erase(m_onLine.begin() + 1, m_onLine.end());
    qsizetype started = 0;
    const LineSettings line = sending.line.value_or(pedalLine());
    // Byte n starts once the n before it have crossed. At 8N1, 200 microseconds after the start,
    // the bytes starting at 0, 86 and 173 count; the fourth would start at 260, which becomes the
    // new end.
    while (started < sending.bytes.size() && sending.start + wireTime(started, line) <= now)
        ++started;
    if (started == 0) {
        m_onLine.clear();
        m_receiverFree = now;
        return;
    }
    sending.bytes.truncate(started);
    sending.end = sending.start + wireTime(started, line);
    m_receiverFree = sending.end;
}

void VirtualPedal::take(const WriteOnLine& write)
{
    const QByteArray& sent = write.bytes;
    const auto arrived = write.end;
    // The editor's probe for the bootloader, one synchronisation byte at the
    // bootloader's line, reaches the application intact or not at all, and
    // the application skips it: asking is no fault, whatever runs.
    if (!m_inBootloader && !m_application->midMessage() && sent.size() == 1 &&
        std::uint8_t(sent[0]) == Bootloader::Sync)
        return;
    // One violation a write: bytes sent at the wrong line are not looked into further.
    const qsizetype reported = m_violations.size();
    const QByteArray bytes = overTheLine(sent, write.line);
    // overTheLine adds a violation exactly when the lines differ, so an unchanged count means the
    // bytes came through as sent.
    const bool lineKept = m_violations.size() == reported;

    if (bytes.isEmpty()) {
        // Nothing got through the pedal's UART.
    } else if (m_inBootloader) {
        Clock::time_point ready = arrived;
        for (const Bootloader::Reply& reply : m_bootloader.receive(bytes)) {
            // Busy times add up over the replies of one write, so each reply waits for the work of
            // those before it.
            ready += m_options.realisticTiming ? reply.busy : microseconds(0);
            schedule(reply.bytes, ready, microseconds(0));
        }
        if (m_bootloader.takeStrayBytes() && lineKept && looksLikeApplicationMessage(bytes))
            m_violations.append({PedalViolation::Kind::WrongMode,
                                 QStringLiteral("application message %1 while the bootloader runs")
                                     .arg(hexText(bytes.left(16))),
                                 bytes});
        if (m_bootloader.goRequested())
            startApplication();
    } else {
        // A quiet line first lets a half-received message be given up.
        scheduleAll(m_application->idle(write.start), write.start);
        m_violations += m_application->takeViolations();
        // Only a separate host write can break into an upload; a stream piece may simply be the
        // next part of the image.
        if (lineKept && write.kind == HostBytes::Write && m_application->takingUpload())
            m_violations.append(
                {PedalViolation::Kind::BrokenUpload,
                 QStringLiteral("%1 bytes (%2) written while an effect image was still coming "
                                "in: %3")
                     .arg(bytes.size())
                     .arg(hexText(bytes.left(16)), m_application->uploadProgress()),
                 bytes.left(PedalProtocol::ImageHeaderSize)});
        // In the middle of a message the same bytes could be its contents, so they are judged only
        // between messages.
        if (lineKept && !m_application->midMessage() && looksLikeBootloaderCommand(bytes))
            m_violations.append(
                {PedalViolation::Kind::WrongMode,
                 QStringLiteral("bootloader %1 %2 while the application runs")
                     .arg(bytes.size() == 1 ? "synchronisation byte" : "command", hexText(bytes)),
                 bytes});
        // Copied before each receive, since a restart replaces the application object while the
        // fault setting stays here.
        m_application->refusingUploads = faults.refuseUploads;
        scheduleAll(m_application->receive(bytes, arrived), arrived);
        // Collected even when the line was wrong, so that they are dropped here and do not turn up
        // against a later write.
        const QList<PedalViolation> unfit = m_application->takeViolations();
        if (lineKept)
            m_violations += unfit;
        if (m_application->takeBootloaderRequest() && !faults.saveButtonReleased) {
            // Must come before the bootloader sends anything: the bridge drops bytes by arrival
            // time alone and cannot tell whose they are.
            stopApplicationOutput(arrived);
            m_bootloader.reset();
            m_inBootloader = true;
        }
    }
}

void VirtualPedal::advance(Clock::time_point now)
{
    // In the order they happen: the next write's arrival or the next knob change.
    for (;;) {
        const auto written = m_onLine.empty() ? std::nullopt : std::optional(m_onLine.front().end);
        const auto moved = m_inBootloader || m_plannedMoves.empty()
                               ? std::nullopt
                               : std::optional(m_plannedMoves.front().due);
        // On a tie the write goes first. With a write ending at 10 ms and changes due at 5 and 15
        // ms, an advance to 20 ms handles 5, 10, then 15. The mode is looked at again on each
        // pass, because a write may switch it.
        if (written && *written <= now && (!moved || *written <= *moved)) {
            const WriteOnLine write = m_onLine.front();
            // Removed before it is taken, so that an onOutput callback that calls back into the
            // pedal cannot take it twice.
            m_onLine.pop_front();
            take(write);
        } else if (moved && *moved <= now) {
            const PlannedMove move = m_plannedMoves.front();
            m_plannedMoves.pop_front();
            if (const auto message =
                    m_application->moveControl(move.source, move.index, move.value))
                schedule(*message, move.due, microseconds(0));
        } else {
            break;
        }
    }
    if (m_inBootloader)
        return;
    sendFlood(now);
    scheduleAll(m_application->idle(now), now);
    m_violations += m_application->takeViolations(); // an image given up short
}

void VirtualPedal::letLineDrain()
{
    while (!m_onLine.empty())
        advance(m_onLine.back().end);
    advance(m_clock());
}

void VirtualPedal::stopApplicationOutput(Clock::time_point at)
{
    m_plannedMoves.clear();
    m_flood.reset();
    m_bridge.dropArrivingAfter(at);
    // Frees the line from the dropped bytes, so the bootloader's first reply does not wait behind
    // output that is never sent.
    m_transmitterFree = std::min(m_transmitterFree, at);
}

qsizetype VirtualPedal::available()
{
    if (!m_connected)
        return 0;
    const auto now = m_clock();
    advance(now);
    return m_bridge.available(now);
}

QByteArray VirtualPedal::read(qsizetype maximum)
{
    // Unlike available, this does not run advance: host writes that have arrived since the last
    // one stay untaken, and only bytes already in the bridge can come out.
    return m_bridge.read(maximum, m_clock());
}

std::optional<VirtualPedal::Clock::time_point> VirtualPedal::nextEvent() const
{
    std::optional<Clock::time_point> next = m_bridge.nextPacket();
    if (!m_onLine.empty())
        next = next ? std::min(*next, m_onLine.front().end) : m_onLine.front().end;
    // The application's deadlines, knob changes and flood are left out here because advance does
    // not act on them in the bootloader.
    if (m_inBootloader)
        return next;
    for (const auto due :
         {m_application->pendingDeadline(),
          m_plannedMoves.empty() ? std::nullopt : std::optional(m_plannedMoves.front().due),
          nextFloodMessage()})
        if (due)
            next = next ? std::min(*next, *due) : *due;
    return next;
}

bool VirtualPedal::turnControl(std::uint8_t source, int index, int from, int to, int steps,
                               std::chrono::milliseconds interval)
{
    if (m_inBootloader || !m_connected || steps < 1)
        return false;
    const auto start = m_clock();
    // The first change goes to the application at once; if it yields no message, nothing is
    // planned and the turn fails as a whole.
    const auto first = m_application->moveControl(source, index, from + (to - from) / steps);
    if (!first)
        return false;
    schedule(*first, start, microseconds(0));
    // Multiplying before dividing makes the last change land exactly on `to`: from 0 to 10 in 4
    // steps gives 2, 5, 7 and 10. At a 20 ms interval they fall at 0, 20, 40 and 60 ms.
    for (int k = 2; k <= steps; ++k)
        m_plannedMoves.push_back(
            {start + (k - 1) * interval, source, index, from + (to - from) * k / steps});
    notifyHost(); // a host waiting for bytes looks again when the next change is due
    return true;
}

bool VirtualPedal::moveControl(std::uint8_t source, int index, int value)
{
    if (m_inBootloader || !m_connected)
        return false;
    const auto message = m_application->moveControl(source, index, value);
    // The state has already followed the control by now; the message keeps NoticeGap from whatever
    // was sent before it.
    if (message)
        schedule(*message, m_clock(), PedalApplication::NoticeGap);
    return message.has_value();
}

std::optional<QByteArray> VirtualPedal::knobMessage(std::uint8_t source, int index, int value)
{
    if (m_inBootloader || !m_connected)
        return std::nullopt;
    return m_application->moveControl(source, index, value);
}

void VirtualPedal::sendUnasked(const QByteArray& bytes)
{
    if (m_connected)
        schedule(bytes, m_clock(), PedalApplication::NoticeGap);
}

bool VirtualPedal::selectBank(int bank)
{
    if (m_inBootloader || !m_connected)
        return false;
    const auto message = m_application->selectBank(bank);
    if (message)
        schedule(*message, m_clock(), PedalApplication::NoticeGap);
    return message.has_value();
}

void VirtualPedal::setNackFault(std::optional<Bootloader::NackFault> fault)
{
    m_bootloader.setNackFault(fault);
}

void VirtualPedal::unplug()
{
    m_connected = false;
    m_plannedMoves.clear();
    m_onLine.clear(); // the bridge loses power with what it had still to send
    m_receiverFree = m_clock();
    m_flood.reset(); // the pedal has lost its power
    m_bridge.reset(m_clock());
    // Comes last, so a waiting host that looks again finds the pedal disconnected and nothing to
    // read.
    notifyHost();
}

void VirtualPedal::plugIn()
{
    // Plugging in powers the pedal up anew. An upgrade cut off between its
    // erase and its version record left no application: only the bootloader starts.
    m_connected = true;
    m_bridge.reset(m_clock()); // its latency timer starts with the power
    // A latency the host set earlier is lost with the power, so it has to be set again after
    // plugging in.
    m_latency = m_options.latencyTimer;
    if (m_options.realisticTiming)
        m_bridge.setLatency(m_latency);
    // A bootloader with a version record in flash does not stay: the pedal comes back up in the
    // application.
    if (m_inBootloader && m_flash.firmwareVersion() == 0xFF) {
        m_bootloader.reset();
        return;
    }
    startApplication();
}
