#include "message_framer.h"

#include "received_block.h"

bool MessageFramer::startsBinaryMessage(char byte)
{
    const auto code = std::uint8_t(byte);
    return code == PedalReplies::ParameterChangeCode || code == PedalReplies::EepromDumpCode;
}

qsizetype MessageFramer::binaryMessageLength(QByteArrayView bytes)
{
    if (bytes.isEmpty() || !startsBinaryMessage(bytes[0]))
        return 0;
    const qsizetype length = std::uint8_t(bytes[0]) == PedalReplies::ParameterChangeCode
                                 ? PedalReplies::ParameterChangeLength
                                 : PedalReplies::EepromDumpLength;
    return bytes.size() >= length ? length : 0;
}

void MessageFramer::add(const QByteArray& bytes, Clock::time_point now)
{
    if (bytes.isEmpty())
        return;
    // What stayed quiet long enough before these bytes (the dispatcher was
    // busy, or an exchange set them aside) is a message of its own.
    m_complete += take(now);
    m_buffer += bytes;
    m_lastByte = now;
}

void MessageFramer::addWhole(const QByteArray& message, Clock::time_point now)
{
    if (message.isEmpty())
        return;
    m_complete = takeAll();
    m_complete.append(message);
    m_lastByte = now;
}

qsizetype MessageFramer::binaryBytesAwaited() const
{
    qsizetype at = 0;
    for (qsizetype length; (length = completeLength(at)) > 0;)
        at += length;
    const QByteArrayView open = QByteArrayView(m_buffer).sliced(at);
    if (open.isEmpty() || !startsBinaryMessage(open[0]))
        return 0;
    const qsizetype length = std::uint8_t(open[0]) == PedalReplies::ParameterChangeCode
                                 ? PedalReplies::ParameterChangeLength
                                 : PedalReplies::EepromDumpLength;
    return length - open.size();
}

qsizetype MessageFramer::completeLength(qsizetype from) const
{
    const QByteArrayView rest = QByteArrayView(m_buffer).sliced(from);
    if (rest.isEmpty())
        return 0;
    if (startsBinaryMessage(rest[0]))
        return binaryMessageLength(rest);
    // A text runs up to the next binary message. An open text at the start
    // is looked at only where it has grown: a flood of text comes in many
    // small reads.
    const qsizetype end = std::min(rest.size(), MaxTextLength);
    for (qsizetype i = from == 0 ? std::max<qsizetype>(1, m_textScanned) : 1; i < end; ++i) {
        if (startsBinaryMessage(rest[i]))
            return i;
    }
    if (from == 0)
        m_textScanned = end;
    return rest.size() >= MaxTextLength ? MaxTextLength : 0;
}

QList<QByteArray> MessageFramer::take(Clock::time_point now)
{
    QList<QByteArray> messages = std::exchange(m_complete, {});
    // Cut where each message ends, and drop them from the buffer in one go:
    // a flood of knob messages makes thousands in one read.
    qsizetype taken = 0;
    for (qsizetype length; (length = completeLength(taken)) > 0; taken += length)
        messages.append(m_buffer.mid(taken, length));
    if (taken > 0) {
        m_buffer.remove(0, taken);
        m_textScanned = 0;
    }
    // What is left is open: it ends with the quiet after it.
    if (const auto due = deadline(); due && now >= *due) {
        messages.append(std::exchange(m_buffer, {}));
        m_textScanned = 0;
    }
    return messages;
}

QList<QByteArray> MessageFramer::takeAll()
{
    return take(Clock::time_point::max());
}

std::optional<MessageFramer::Clock::time_point> MessageFramer::deadline() const
{
    if (!m_complete.isEmpty())
        return m_lastByte;
    if (m_buffer.isEmpty())
        return std::nullopt;
    if (completeLength() > 0)
        return m_lastByte; // something is complete already
    const bool dump = std::uint8_t(m_buffer[0]) == PedalReplies::EepromDumpCode;
    return m_lastByte + (dump ? DumpStalledTimeout : m_quietGap);
}

qsizetype lineAnswerLength(const QByteArray& bytes, int lines)
{
    if (lines <= 0)
        return 0;
    int ended = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' || ++ended < lines)
            continue;
        // The LF of the last line may still be on its way.
        if (i + 1 == bytes.size())
            return 0;
        return bytes[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return 0;
}
