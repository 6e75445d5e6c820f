#pragma once

#include <QWidget>

struct EditorContext;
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
    explicit TformPrint(EditorContext& context, QWidget* parent = nullptr);

    void btnClearClick();
    void btnScrollTopClick();
    void CheckBox1Change();
    void btnEraseEepromClick();
    void btnReadEEPROMClick();
    void btnSendClick();
    void showSendTool();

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
    // Keep the last line in view as lines arrive.
    bool autoScroll = true;

private:
    void FormCreate();
    void appendLines(const QStringList& batch, bool scroll);

    EditorContext& m_context;
};
