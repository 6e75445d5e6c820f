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
    if (m_lines.size() > m_maxLines + trimStep()) {
        const qsizetype oldest = m_lines.size() - m_maxLines;
        m_lines.remove(0, oldest);
        m_delivered = std::max<qsizetype>(0, m_delivered - oldest);
    }
    m_scrollPending = m_scrollPending || scroll;
    if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void DebugLog::flush()
{
    m_batchTimer.stop();
    if (m_delivered == m_lines.size())
        return;
    const QStringList batch = m_lines.mid(m_delivered);
    const bool scroll = m_scrollPending;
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
    m_delivered = 0;
}
