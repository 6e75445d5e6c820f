#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// The editor's trace: every unit writes its lines here and the debug console
// shows them. The newest lines are kept, at most MaxLines of them (two EEPROM
// dumps and a firmware upgrade fit) and at most MaxCharacters characters: a
// pedal that floods the line makes trace lines of 64 K characters each. The
// trace is never written to disk.
// Views are told in batches, so that an EEPROM dump of 16 384 lines costs one
// repaint and one scroll instead of one per line.
class DebugLog : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype MaxLines = 40000;
    // 8 MiB of text: forty times what two EEPROM dumps and a firmware upgrade trace.
    static constexpr qsizetype MaxCharacters = 4 * 1024 * 1024;

    // Keeps the newest `lines` lines and `characters` characters (MaxLines
    // and MaxCharacters unless a test asks otherwise); the oldest go in one
    // step once a tenth more of either have come. The newest line always stays.
    void setMaxLines(qsizetype lines) { m_maxLines = lines; }
    qsizetype maxLines() const { return m_maxLines; }
    qsizetype trimStep() const { return m_maxLines / 10; }
    void setMaxCharacters(qsizetype characters) { m_maxCharacters = characters; }
    qsizetype maxCharacters() const { return m_maxCharacters; }
    // The characters the kept lines hold.
    qsizetype characters() const { return m_characters; }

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
    // The oldest `count` lines that views were given are gone.
    void oldestLinesDropped(qsizetype count);

private:
    void trim();

    QStringList m_lines;
    qsizetype m_maxLines = MaxLines;
    qsizetype m_maxCharacters = MaxCharacters;
    qsizetype m_characters = 0;
    qsizetype m_delivered = 0;
    bool m_scrollPending = false;
    QTimer m_batchTimer;
};
