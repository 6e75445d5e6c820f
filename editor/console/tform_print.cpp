/*
 * Shows the debug log in a read-only window, first the lines already stored and then each batch
 * that DebugLog signals. Both go through appendLines().
 */
#include "tform_print.h"

#include "shell/debug_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

TformPrint::TformPrint(DebugLog& log, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("formPrint");
    setWindowTitle("Debug Console");
    resize(506, 676);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    // Lines written before the console existed are shown too.
    log.flush();
    if (!log.lines().isEmpty())
        appendLines(log.lines(), true);
    // Connected after the stored lines are copied, so a signal sent during flush() cannot show
    // them twice.
    connect(&log, &DebugLog::linesAppended, this, &TformPrint::appendLines);
}

void TformPrint::appendLines(const QStringList& batch, bool scroll)
{
    QScrollBar* bar = Memo1->verticalScrollBar();
    // Saved before appending, which can itself move the bar, so someone reading older lines keeps
    // their place.
    const int keptPosition = bar->value();
    Memo1->appendPlainText(batch.join(QLatin1Char('\n')));
    if (autoScroll && scroll)
        bar->setValue(bar->maximum());
    else
        bar->setValue(keptPosition);
}
