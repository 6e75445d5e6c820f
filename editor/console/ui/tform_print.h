#pragma once

#include <QWidget>

struct EditorContext;
class UsbLink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The hidden service console: the debug log and the tools around it. Closing
// it only hides it. Ctrl+Shift+S in the console shows the raw parameter tool.
class TformPrint : public QWidget
{
    Q_OBJECT

public:
    TformPrint(EditorContext& context, UsbLink& link, QWidget* parent = nullptr);

    void btnClearClick();
    void btnScrollTopClick();
    void CheckBox1Change();
    void btnEraseEepromClick();
    void btnReadEEPROMClick();
    void btnSendClick();
    void showSendTool();
    // The filter coefficient tool (Ctrl+Shift+F in the console shows it).
    void showCoefficientTool();
    void cmbNotePickerChange();
    void edtQChange();
    void edtBoostChange();
    void btnGetNoteFrequencyClick();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnScrollTop = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btnEraseEeprom = nullptr;
    QPushButton* btnReadEEPROM = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbI2Caddr = nullptr;
    QWidget* btnSend = nullptr; // the Send button with its two fields
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtData = nullptr;
    QWidget* coefficientTool = nullptr;      // holds the controls below
    QLabel* lblCoefficientProblem = nullptr; // a Q or boost that is no number
    QComboBox* cmbNotePicker = nullptr;
    QLineEdit* edtQ = nullptr;
    QLineEdit* edtBoost = nullptr;
    QPushButton* btnGetNoteFrequency = nullptr;
    QWidget* filterResponse = nullptr; // the magnitude response of the last table
    int noteOffset = -12;
    // In effect until a field changes, whatever the fields show.
    double filterQ = 11.0;
    double boostDb = -6.0;
    double noteFrequency = 0.0;
    // Keep the last line in view as lines arrive.
    bool autoScroll = true;

private:
    void FormCreate();
    void appendLines(const QStringList& batch, bool scroll);
    void dropOldestLines(qsizetype count);

    EditorContext& m_context;
    UsbLink& m_link;
    // How many blocks of Memo1 each line shown makes, oldest first.
    QList<int> m_blocksOfLine;
};
