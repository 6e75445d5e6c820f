#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// The editor's trace: every unit writes its lines here and the debug console
// shows them. The newest MaxLines lines are kept (two EEPROM dumps and a
// firmware upgrade fit), never written to disk.
// Views are told in batches, so that an EEPROM dump of 16 384 lines costs one
// repaint and one scroll instead of one per line.
class DebugLog : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLines = 40000;

    // Keeps the newest `lines` lines (MaxLines unless a test asks for fewer);
    // the oldest go in one step once a tenth more have come.
    void setMaxLines(qsizetype lines) { m_maxLines = lines; }
    qsizetype maxLines() const { return m_maxLines; }
    qsizetype trimStep() const { return m_maxLines / 10; }

    explicit DebugLog(QObject* parent = nullptr);

    // Appends one line (an empty text appends an empty line). `scroll` asks
    // the console to bring the last line into view, if its auto-scroll is on.
    void write(const QString& line, bool scroll = true);

    const QStringList& lines() const { return m_lines; }
    // Hands the lines written since the last batch to the views now.
    void flush();
    // Forgets every line (the console's "Clear"): a long session's trace
    // gives its memory back.
    void clear();

signals:
    void linesAppended(const QStringList& batch, bool scroll);

private:
    QStringList m_lines;
    qsizetype m_maxLines = MaxLines;
    qsizetype m_delivered = 0;
    bool m_scrollPending = false;
    QTimer m_batchTimer;
};
