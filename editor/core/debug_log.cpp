/*
 * Gathers trace lines and hands them to views in batches, sent by a single-shot timer that write()
 * starts. m_delivered divides m_lines into the lines already handed out and the tail still
 * waiting, so trimming and clearing have to adjust it too.
 */
#include "debug_log.h"

#include <algorithm>
#include <chrono>

namespace {
// Long enough to gather a burst of traces into one batch, short enough that the
// console still looks live.
constexpr auto BatchInterval = std::chrono::milliseconds(40);
} // namespace

DebugLog::DebugLog(QObject* parent) : QObject(parent)
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(BatchInterval);
    connect(&m_batchTimer, &QTimer::timeout, this, &DebugLog::flush);
}

void DebugLog::write(const QString& line, bool scroll)
{
    m_lines.append(line);
    m_characters += line.size();
    if (m_lines.size() > m_maxLines + trimStep() ||
        m_characters > m_maxCharacters + m_maxCharacters / 10)
        trim();
    m_scrollPending = m_scrollPending || scroll;
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void DebugLog::trim()
{
    qsizetype oldest = std::max<qsizetype>(0, m_lines.size() - m_maxLines);
    qsizetype characters = m_characters;
    for (qsizetype i = 0; i < oldest; ++i)
        characters -= m_lines[i].size();
    while (characters > m_maxCharacters && oldest < m_lines.size() - 1)
        characters -= m_lines[oldest++].size();
    if (oldest == 0)
        return;
    m_lines.remove(0, oldest);
    m_characters = characters;
    // Views hear only of lines they were given: if 100 go and 60 were delivered, the signal says
    // 60.
    const qsizetype shown = std::min(oldest, m_delivered);
    m_delivered -= shown;
    if (shown > 0)
        emit oldestLinesDropped(shown);
}

void DebugLog::flush()
{
    m_batchTimer.stop();
    if (m_delivered == m_lines.size())
        return;
    const QStringList batch = m_lines.mid(m_delivered);
    const bool scroll = m_scrollPending;
    // Updated before the signal, so a slot that writes or flushes cannot get the same lines again.
    m_delivered = m_lines.size();
    m_scrollPending = false;
    emit linesAppended(batch, scroll);
}

void DebugLog::clear()
{
    m_batchTimer.stop(); // lines not shown yet go as well
    m_scrollPending = false;
    m_lines.clear();
    m_lines.squeeze();
    m_characters = 0;
    m_delivered = 0;
}
