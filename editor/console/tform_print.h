#pragma once

#include <QWidget>

class DebugLog;
class QPlainTextEdit;

// The hidden service console: shows the debug log. Closing it only hides it.
class TformPrint : public QWidget
{
    Q_OBJECT

public:
    explicit TformPrint(DebugLog& log, QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    // Keep the last line in view as lines arrive.
    bool autoScroll = true;

private:
    void appendLines(const QStringList& batch, bool scroll);
};
