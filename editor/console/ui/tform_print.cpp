/*
 * Builds the console window and joins it to the debug log, the EEPROM tools and a filter
 * calculator. Log lines arrive in batches through appendLines, and dropOldestLines takes out of
 * the view what the log has dropped. One trace line can fill several text blocks, so
 * m_blocksOfLine has to change whenever Memo1's text does. Edits in the calculator only store and
 * log values; its button turns the stored ones into a table in the log and a curve on screen.
 */
#include "tform_print.h"

#include "console/coefficients.h"
#include "console/eeprom_tools.h"

#include "core/editor_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// How many blocks of the console's document a trace line makes: a reply
// traced as it came carries its line ends.
int blocksOf(const QString& line)
{
    // Text without a line end is one block and each line end adds one: "ab", CR LF, "cd", LF gives
    // 3, the last of them empty.
    int blocks = 1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\r') && i + 1 < line.size() && line[i + 1] == QLatin1Char('\n'))
            continue; // CR LF ends one block
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
            c == QChar(0xFDD0) || c == QChar(0xFDD1)) // the document's frame marks
            ++blocks;
    }
    return blocks;
}

// The filter's gain from 20 Hz to 20 kHz on a logarithmic axis, ±12 dB.
class FilterResponse : public QWidget
{
public:
    explicit FilterResponse(QWidget* parent) : QWidget(parent) { setMinimumHeight(90); }
    std::array<double, 5> coefficients{1, 0, 0, 0, 0};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        const double range = 12.0;
        // Maps decibels to a pixel row and keeps 2 pixels free at both edges. At a height of 90, 0
        // dB lands on 45, +12 dB on 2 and -12 dB on 88; values beyond the range stay on the edge.
        auto y = [&](double db) {
            return height() / 2.0 - std::clamp(db, -range, range) / range * (height() / 2.0 - 2);
        };
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(0, y(0)), QPointF(width(), y(0)));
        QPainterPath path;
        for (int x = 0; x < width(); ++x) {
            // Three decades spread evenly over the columns: the first is 20 Hz, the middle about
            // 632 Hz, the last 20 kHz. The max keeps a widget one pixel wide from dividing by
            // zero.
            const double frequency = 20.0 * std::pow(1000.0, double(x) / std::max(width() - 1, 1));
            const QPointF point(x, y(Coefficients::magnitudeDb(coefficients, frequency)));
            x == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        painter.setPen(palette().color(QPalette::Highlight));
        painter.drawPath(path);
    }
};

} // namespace

TformPrint::TformPrint(EditorContext& context, UsbLink& link, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_link(link)
{
    setObjectName("formPrint");
    setWindowTitle("Debug Console");
    resize(506, 676);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // A trace is never undone: without this every appended batch stays in the undo history.
    Memo1->setUndoRedoEnabled(false);

    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setAccessibleName("Debug Log");

    btnClear = new QPushButton("Clear", this);
    btnScrollTop = new QPushButton("UP", this);
    CheckBox1 = new QCheckBox("scroll", this);
    btnEraseEeprom = new QPushButton("Erase EEPROM", this);
    btnReadEEPROM = new QPushButton("Read EEPROM", this);
    Label1 = new QLabel("E2P addr", this);
    cmbI2Caddr = new QComboBox(this);
    cmbI2Caddr->addItems({"50", "51"});
    cmbI2Caddr->setAccessibleName(Label1->text());
    Label1->setBuddy(cmbI2Caddr);

    btnSend = new QWidget(this);
    auto* sendButton = new QPushButton("Send", btnSend);
    edtAddress = new QLineEdit(btnSend);
    edtAddress->setPlaceholderText("addr");
    edtAddress->setAccessibleName("Address");
    edtData = new QLineEdit(btnSend);
    edtData->setPlaceholderText("data");
    edtData->setAccessibleName("Data");
    auto* sendRow = new QHBoxLayout(btnSend);
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendRow->addWidget(sendButton);
    sendRow->addWidget(edtAddress);
    sendRow->addWidget(edtData);
    btnSend->hide();

    coefficientTool = new QWidget(this);
    filterResponse = new FilterResponse(this);
    filterResponse->hide();
    cmbNotePicker = new QComboBox(coefficientTool);
    cmbNotePicker->addItems(Coefficients::noteNames());
    cmbNotePicker->setAccessibleName(QStringLiteral("Note"));
    edtQ = new QLineEdit(QStringLiteral("1.41"), coefficientTool);
    edtBoost = new QLineEdit(QStringLiteral("0"), coefficientTool);
    edtQ->setAccessibleName(QStringLiteral("Q"));
    edtBoost->setAccessibleName(QStringLiteral("Boost"));
    btnGetNoteFrequency = new QPushButton(QStringLiteral("Calc Coeff."), coefficientTool);
    lblCoefficientProblem = new QLabel(coefficientTool);
    lblCoefficientProblem->setTextFormat(Qt::PlainText); // carries what was typed
    lblCoefficientProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    auto* coefficientRow = new QHBoxLayout(coefficientTool);
    coefficientRow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbNotePicker, edtQ, edtBoost,
                                                      btnGetNoteFrequency, lblCoefficientProblem})
        coefficientRow->addWidget(w);
    coefficientTool->hide();
    // Connected after the items went in, so the selection that addItems makes goes unheard and
    // noteOffset keeps its initial value until another note is chosen.
    connect(cmbNotePicker, &QComboBox::currentIndexChanged, this, &TformPrint::cmbNotePickerChange);
    connect(edtQ, &QLineEdit::textEdited, this, &TformPrint::edtQChange);
    connect(edtBoost, &QLineEdit::textEdited, this, &TformPrint::edtBoostChange);
    connect(btnGetNoteFrequency, &QPushButton::clicked, this,
            &TformPrint::btnGetNoteFrequencyClick);

    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{
             btnClear, btnScrollTop, CheckBox1, btnEraseEeprom, btnReadEEPROM, Label1, cmbI2Caddr})
        tools->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Memo1);
    layout->addLayout(tools);
    layout->addWidget(btnSend);
    layout->addWidget(coefficientTool);
    layout->addWidget(filterResponse);

    connect(btnClear, &QPushButton::clicked, this, &TformPrint::btnClearClick);
    connect(btnScrollTop, &QPushButton::clicked, this, &TformPrint::btnScrollTopClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformPrint::CheckBox1Change);
    connect(btnEraseEeprom, &QPushButton::clicked, this, &TformPrint::btnEraseEepromClick);
    connect(btnReadEEPROM, &QPushButton::clicked, this, &TformPrint::btnReadEEPROMClick);
    connect(sendButton, &QPushButton::clicked, this, &TformPrint::btnSendClick);

    // Lines written before the console existed are shown too.
    DebugLog& log = m_context.log;
    // Marks the waiting lines as delivered before the slot is connected; otherwise the next batch
    // would bring them a second time, after the whole log was copied here.
    log.flush();
    if (!log.lines().isEmpty())
        appendLines(log.lines(), true);
    connect(&log, &DebugLog::linesAppended, this, &TformPrint::appendLines);
    // The console keeps the lines the log keeps, no more.
    connect(&log, &DebugLog::oldestLinesDropped, this, &TformPrint::dropOldestLines);
    // The raw parameter tool is for service work: Ctrl+Shift+S in the console shows it.
    auto* sendShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")), this);
    connect(sendShortcut, &QShortcut::activated, this, &TformPrint::showSendTool);
    auto* filterShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")), this);
    connect(filterShortcut, &QShortcut::activated, this, &TformPrint::showCoefficientTool);
    FormCreate();
}

void TformPrint::FormCreate()
{
    autoScroll = true;
    CheckBox1->setChecked(true);
    // An address is always chosen, so the tools never send an empty one.
    cmbI2Caddr->setCurrentIndex(0);
}

void TformPrint::appendLines(const QStringList& batch, bool scroll)
{
    QScrollBar* bar = Memo1->verticalScrollBar();
    // Appending can move the view by itself, so the position is taken first and put back when the
    // check box or the batch does not ask for scrolling.
    const int keptPosition = bar->value();
    for (const QString& line : batch)
        m_blocksOfLine.append(blocksOf(line));
    Memo1->appendPlainText(batch.join(QLatin1Char('\n')));
    if (autoScroll && scroll)
        bar->setValue(bar->maximum());
    else
        bar->setValue(keptPosition);
}

// The log counts lines and the document counts blocks, so the blocks of the dropped lines are
// summed first. With lines of 1, 3 and 1 blocks, dropping two removes 4 blocks and leaves 1.
void TformPrint::dropOldestLines(qsizetype count)
{
    count = std::min(count, m_blocksOfLine.size());
    int blocks = 0;
    for (qsizetype i = 0; i < count; ++i)
        blocks += m_blocksOfLine[i];
    m_blocksOfLine.remove(0, count);
    QTextDocument* document = Memo1->document();
    // Nothing would remain, and the cursor would have no following block to reach, so the view is
    // emptied outright.
    if (blocks >= document->blockCount()) {
        Memo1->clear();
        m_blocksOfLine.clear();
        return;
    }
    QScrollBar* bar = Memo1->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(document);
    // Selects from the document's start to the start of the first kept block, so the line end
    // before that block goes too and no empty block is left on top.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, blocks);
    cursor.removeSelectedText();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TformPrint::btnClearClick()
{
    // View, block counts and log are emptied together: the log's clear() emits nothing, so the
    // view has to be cleared here, and counts left behind would make a later drop remove the wrong
    // number of blocks.
    Memo1->clear();
    m_blocksOfLine.clear();
    m_context.log.clear();
}

void TformPrint::btnScrollTopClick()
{
    // Moves the view once; while auto-scroll is on, the next batch that asks for scrolling takes
    // it back to the end.
    Memo1->verticalScrollBar()->setValue(0);
}

void TformPrint::CheckBox1Change()
{
    autoScroll = CheckBox1->isChecked();
}

void TformPrint::btnEraseEepromClick()
{
    EraseEEPROM(m_context, m_link, cmbI2Caddr->currentText());
}

void TformPrint::btnReadEEPROMClick()
{
    ReadEEPROM(m_context, m_link, cmbI2Caddr->currentText());
}

void TformPrint::btnSendClick()
{
    sendRawParameterMessage(m_context, m_link, edtAddress->text(), edtData->text());
}

void TformPrint::showSendTool()
{
    btnSend->show();
}

void TformPrint::showCoefficientTool()
{
    coefficientTool->show();
    filterResponse->show();
}

void TformPrint::cmbNotePickerChange()
{
    // A signed distance in list positions: the entry at ReferenceNote gives 0, the one before it
    // -1. Frequency and curve wait for the button.
    noteOffset = cmbNotePicker->currentIndex() - Coefficients::ReferenceNote;
}

namespace {
// A field's number in the user's locale; a text that is none leaves the value.
// Takes the field's number into `value`; a text that is no number is said in
// `problem` (beside the fields, not in a box at every key) and `value` stays.
bool takeNumber(const QLineEdit* field, double& value, const QString& name, DebugLog& log,
                QLabel* problem)
{
    bool ok = false;
    const double number = QLocale().toDouble(field->text(), &ok);
    if (!ok) {
        const QString text =
            QStringLiteral("%1 \"%2\" is no number: %3 stays").arg(name, field->text()).arg(value);
        log.write(text);
        problem->setText(text);
        return false;
    }
    value = number;
    log.write(name + QStringLiteral(": ") + QLocale().toString(number, 'g', 15));
    problem->clear();
    return true;
}
} // namespace

void TformPrint::edtQChange()
{
    // Runs at every key, so values on the way are stored too: typing 12 stores 1 and then 12.
    takeNumber(edtQ, filterQ, QStringLiteral("Q"), m_context.log, lblCoefficientProblem);
}

void TformPrint::edtBoostChange()
{
    // A minus sign alone is no number, so typing -6 shows the problem at the first key and clears
    // it at the second, when boostDb becomes -6.
    takeNumber(edtBoost, boostDb, QStringLiteral("boost"), m_context.log, lblCoefficientProblem);
}

void TformPrint::btnGetNoteFrequencyClick()
{
    // Comes first because both the table and the curve are worked out from it. They use the stored
    // Q and boost, not the field texts, so a rejected entry leaves the last accepted number in
    // force.
    noteFrequency = Coefficients::NoteFrequency(noteOffset);
    for (const QString& line : Coefficients::GenerateCoefficientTable(
             cmbNotePicker->currentText(), noteFrequency, filterQ, boostDb))
        m_context.log.write(line);
    // The member is a plain QWidget pointer because FilterResponse is local to this file; the cast
    // holds because the constructor puts a FilterResponse there.
    static_cast<FilterResponse*>(filterResponse)->coefficients =
        Coefficients::peakingCoefficients(noteFrequency, filterQ, boostDb);
    filterResponse->update();
}
