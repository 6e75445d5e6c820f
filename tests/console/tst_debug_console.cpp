/*
 * Drives the debug log and its console window over a fake USB backend, and checks the log's lines,
 * the view's text and the bytes recorded as written. A line is in lines() as soon as it is
 * written, but reaches the view only in a batch, sent by flush() or once the event loop runs; so
 * tests flush before they look at the view. Tests with a console first call linked() for a fresh
 * backend, context and open link, then build the console on them as a local, so that it is gone
 * before the next linked() replaces what it uses.
 */
#include "fake_usb_backend.h"
#include "scripted_dialogs.h"

#include "console/eeprom_tools.h"
#include "console/ui/tform_print.h"
#include "core/editor_context.h"
#include "usb/usb_link.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

// The debug log and the console that shows it, with its service tools.
class TestDebugConsole : public QObject
{
    Q_OBJECT

    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorContext> context;
    // Declared last and so destroyed first, since it is built on the backend, the dialogs and the
    // context's state.
    std::unique_ptr<UsbLink> link;

    EditorContext& linked()
    {
        // The old link has to go before the backend and the context it was built on are replaced
        // below.
        link.reset();
        backend = FakeUsbBackend();
        // The first string is the serial number, which has to match the one opened below.
        backend.devices = {{"S", "D"}};
        context = std::make_unique<EditorContext>(dialogs);
        link = std::make_unique<UsbLink>(backend, context->state, dialogs);
        link->Open_USB_Device_By_Serial_Number("S");
        return *context;
    }

private slots:
    void aBurstOfLinesReachesTheViewsAsOneBatch()
    {
        DebugLog log;
        QSignalSpy batches(&log, &DebugLog::linesAppended);
        for (int p = 0; p < 16384; ++p)
            log.write(QStringLiteral("%1: FF").arg(p));
        // No event loop has run since the first write, so nothing has been sent. QTRY_COMPARE then
        // runs the loop until the batch arrives.
        QCOMPARE(batches.size(), 0);
        QTRY_COMPARE(batches.size(), 1);
        QCOMPARE(batches.first().first().toStringList().size(), 16384);
        QCOMPARE(log.lines().size(), 16384);
        log.flush();
        QCOMPARE(batches.size(), 1); // nothing new, nothing sent
    }

    // A long session keeps only the newest lines, in the log and the console alike.
    void theTraceKeepsItsNewestLines()
    {
        DebugLog& log = linked().log;
        TformPrint console(*context, *link);
        // The last write takes the log one line past MaxLines plus trimStep(), which makes it cut
        // itself back to exactly MaxLines. One line fewer would leave the extra lines in place and
        // fail the size check.
        const qsizetype written = DebugLog::MaxLines + log.trimStep() + 1;
        for (qsizetype i = 0; i < written; ++i) {
            log.write(QString::number(i));
            if (i % 10000 == 0)
                log.flush(); // some batches reach the console before the trim
        }
        log.flush();
        QCOMPARE(log.lines().size(), DebugLog::MaxLines);
        // Each line's text is its own number, counted from 0, so the oldest line kept names how
        // many were dropped before it.
        QCOMPARE(log.lines().first(), QString::number(written - DebugLog::MaxLines));
        QCOMPARE(log.lines().last(), QString::number(written - 1));
        // The view holds one text block for each of these lines, as none contains a line end.
        QCOMPARE(console.Memo1->blockCount(), int(DebugLog::MaxLines));
        QCOMPARE(console.Memo1->document()->lastBlock().text(), QString::number(written - 1));
    }

    // A pedal that floods the line makes trace lines of 64 K characters: the
    // trace keeps its newest lines within MaxCharacters, in the log and the
    // console alike.
    void theTraceIsBoundedInCharacters()
    {
        DebugLog& log = linked().log;
        TformPrint console(*context, *link);
        const qsizetype lineLength = 65536;
        // Enough lines to fill the character limit twice, so about half of them have to be
        // dropped.
        const qsizetype written = 2 * DebugLog::MaxCharacters / lineLength;
        for (qsizetype i = 0; i < written; ++i) {
            log.write(QString::number(i).leftJustified(lineLength, QLatin1Char('.')));
            if (i % 7 == 0)
                log.flush(); // some batches reach the console before a trim
        }
        log.flush();
        // The oldest go once a tenth more have come.
        QVERIFY(log.characters() <= DebugLog::MaxCharacters + DebugLog::MaxCharacters / 10);
        // A trim drops whole lines and no more than it needs, so it ends less than one line below
        // the limit.
        QVERIFY(log.characters() > DebugLog::MaxCharacters - lineLength);
        // Recounts the text to prove that the log's running total stays right through the trims.
        // Line ends are not part of it.
        qsizetype held = 0;
        for (const QString& line : log.lines())
            held += line.size();
        QCOMPARE(log.characters(), held);
        // The dot is the first padding character, so it makes the whole number match and not just
        // its first digits.
        QVERIFY(log.lines().last().startsWith(QString::number(written - 1) + "."));
        QCOMPARE(console.Memo1->blockCount(), int(log.lines().size()));
        QCOMPARE(console.Memo1->document()->firstBlock().text(), log.lines().first());
        QCOMPARE(console.Memo1->document()->lastBlock().text(), log.lines().last());
    }

    // Lines that carry line ends (a reply traced as it came) make several
    // lines in the console: it drops as many as the log's oldest lines made.
    void theConsoleDropsTheLinesTheLogDrops_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "reply";
        // This makes four lines in the view: one for each number and an empty one after the last
        // CR LF. The log still counts it as one line.
        QTest::newRow("CR LF") << "stringa_totale: 1\r\n2\r\n3\r\n";
        QTest::newRow("CR and LF alone") << "a\rb\nc";
        QTest::newRow("paragraph separator") << QString("a") + QChar::ParagraphSeparator + "b";
    }
    void theConsoleDropsTheLinesTheLogDrops()
    {
        QFETCH(QString, line);
        DebugLog& log = linked().log;
        log.setMaxLines(20);
        TformPrint console(*context, *link);
        for (int i = 0; i < 100; ++i) {
            log.write(QString::number(i) + ": " + line);
            // Flushing every third line leaves some lines pending when a trim comes, so the
            // console must cope with dropped lines it has shown and dropped lines it has not.
            if (i % 3 == 0)
                log.flush();
        }
        log.flush();
        QString expected = log.lines().join(QLatin1Char('\n'));
        // CR LF has to be replaced before the lone CR, or each pair would become two line ends.
        expected.replace("\r\n", "\n").replace(QLatin1Char('\r'), QLatin1Char('\n'));
        expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QCOMPARE(console.Memo1->toPlainText(), expected);
        QVERIFY(log.lines().first().startsWith("78: ") || log.lines().first().startsWith("80: "));
    }

    void theNewestLineStaysWhateverItsLength()
    {
        DebugLog log;
        log.setMaxCharacters(100);
        log.write("old");
        // 1003 characters exceed the limit of 100, so "old" goes. The new line alone is still too
        // long but stays, because the newest line is never dropped.
        log.write(QString(1000, QLatin1Char('x')));
        QCOMPARE(log.lines(), QStringList{QString(1000, QLatin1Char('x'))});
        QCOMPARE(log.characters(), 1000);
        // Now the long line is no longer the newest, so it is dropped and only three characters
        // remain.
        log.write("new");
        QCOMPARE(log.lines(), QStringList{"new"});
        log.clear();
        QCOMPARE(log.characters(), 0);
    }

    void emptyTextIsAnEmptyLine()
    {
        DebugLog log;
        log.write("a");
        // It adds nothing to the character count but still takes its own place between its
        // neighbours.
        log.write("");
        log.write("b");
        QCOMPARE(log.lines(), (QStringList{"a", "", "b"}));
    }

    void consoleShowsEarlierAndLaterLinesOnce()
    {
        DebugLog& log = linked().log;
        // Still pending when the console is built, so it could come both from the log's existing
        // lines and from the next batch. It must show once.
        log.write("before");
        TformPrint console(*context, *link);
        log.write("after");
        log.flush();
        QCOMPARE(console.Memo1->toPlainText(), QString("before\nafter"));
        QCOMPARE(console.windowTitle(), QString("Debug Console"));
        QVERIFY(console.Memo1->isReadOnly());
    }

    void autoScrollFollowsTheLastLineOnlyWhenOn()
    {
        DebugLog& log = linked().log;
        TformPrint console(*context, *link);
        console.show();
        QScrollBar* bar = console.Memo1->verticalScrollBar();
        // The lines have to overflow the view: if they all fitted, the bar's value and maximum
        // would both be 0 and the checks would prove nothing.
        for (int i = 0; i < 500; ++i)
            log.write(QString::number(i));
        log.flush();
        QCOMPARE(bar->value(), bar->maximum());

        console.CheckBox1->click(); // "scroll" off
        QVERIFY(!console.autoScroll);
        bar->setValue(0);
        for (int i = 0; i < 500; ++i)
            log.write(QString::number(i));
        log.flush();
        QCOMPARE(bar->value(), 0);

        // Lines appended without a scroll request leave the view alone too.
        console.CheckBox1->click();
        QVERIFY(console.autoScroll);
        // The second argument is the scroll request. Without it the view stays at the top although
        // auto-scroll is on again.
        log.write("quiet", false);
        log.flush();
        QCOMPARE(bar->value(), 0);
    }

    void clearAndUp()
    {
        DebugLog& log = linked().log;
        TformPrint console(*context, *link);
        console.show();
        for (int i = 0; i < 300; ++i)
            log.write(QString::number(i));
        log.flush();
        console.btnScrollTop->click();
        QCOMPARE(console.Memo1->verticalScrollBar()->value(), 0);
        // Left unflushed on purpose: Clear has to discard pending lines too, or this one would
        // turn up in front of "again".
        log.write("not shown yet");
        console.btnClear->click();
        QVERIFY(console.Memo1->toPlainText().isEmpty());
        QVERIFY(log.lines().isEmpty()); // the trace's memory is given back
        log.write("again");
        log.flush();
        QCOMPARE(console.Memo1->toPlainText(), QString("again"));
    }

    void eepromTools()
    {
        linked();
        TformPrint console(*context, *link);
        QCOMPARE(console.cmbI2Caddr->currentText(), QString("50")); // never empty
        // The selected address becomes the message's second byte: 51 for index 1 here, 50 for
        // index 0 in the read below.
        console.cmbI2Caddr->setCurrentIndex(1);
        console.btnEraseEeprom->click();
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("0B51000000"));
        QCOMPARE(backend.purges.last(), Ft::PurgeTx);
        QVERIFY(context->log.lines().contains("erase message: 0B51000000"));

        console.cmbI2Caddr->setCurrentIndex(0);
        QElapsedTimer clock;
        clock.start();
        // The click handler itself blocks for the wait, so the time is measured around the click.
        console.btnReadEEPROM->click();
        QVERIFY(clock.elapsed() >= 4000); // the pedal needs the time to send its dump
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("0C5000000000"));
        QVERIFY(context->log.lines().contains("0C5000000000"));

        // A pedal in its bootloader would take the bytes for its own commands.
        context->state.pedalInBootloader = true;
        // Counted just before the click, since the erase and the read above have already been
        // recorded.
        const qsizetype writes = backend.writes.size();
        console.btnEraseEeprom->click();
        QCOMPARE(context->log.lines().last(), NotSentInBootloaderText);
        QCOMPARE(backend.writes.size(), writes);
    }

    void hiddenSendTool()
    {
        linked();
        TformPrint console(*context, *link);
        console.show();
        console.activateWindow();
        // The window has to be active before the key press is sent to it, or the hidden button
        // might not be revealed.
        QVERIFY(QTest::qWaitForWindowActive(&console));
        QVERIFY(console.btnSend->isHidden());
        QTest::keyClick(console.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!console.btnSend->isHidden());
        console.edtAddress->setText("0104");
        console.edtData->setText("007FE000");
        console.btnSendClick();
        // The message is the byte 01, then the two address bytes, then the four data bytes.
        QCOMPARE(backend.writes.last(), QByteArray::fromHex("010104007FE000"));

        // Short or not hex: nothing leaves, not even the last message's tail.
        const qsizetype writes = backend.writes.size();
        // The cases are both fields empty, one data byte where four are needed, and an address of
        // the right length with a blank in it.
        for (const auto& [address, data] :
             {std::pair{"", ""}, std::pair{"0104", "7F"}, std::pair{"01 4", "007FE000"}}) {
            console.edtAddress->setText(address);
            console.edtData->setText(data);
            console.btnSendClick();
            QCOMPARE(context->log.lines().last(), RawMessageTooShortText);
        }
        QCOMPARE(backend.writes.size(), writes);
    }

    void coefficientTool()
    {
        // The header and the messages checked below expect a decimal point, which the default
        // locale decides for the header.
        QLocale::setDefault(QLocale::c());
        linked();
        TformPrint console(*context, *link);
        QVERIFY(console.coefficientTool->isHidden());
        QCOMPARE(console.cmbNotePicker->currentText(), QString("A1"));
        // Until a field changes, Q 11 and a 6 dB cut apply, whatever the fields show.
        console.cmbNotePicker->setCurrentIndex(12);
        console.btnGetNoteFrequencyClick();
        QVERIFY(context->log.lines().contains("A2_6db_cut_Q11 : array[0..19] of string ="));
        console.edtQ->setText("1.41");
        console.edtQChange();
        // The change handler takes the field's text into the stored value that the table is made
        // from; btnGetNoteFrequencyClick() uses what was stored last.
        console.edtBoost->setText("-6");
        console.edtBoostChange();
        console.edtBoost->setText("loud");
        console.edtBoostChange(); // no number: the value stays, and the tool says so
        QCOMPARE(console.boostDb, -6.0);
        QCOMPARE(console.lblCoefficientProblem->text(),
                 QString("boost \"loud\" is no number: -6 stays"));
        console.edtBoost->setText("-6");
        console.edtBoostChange();
        QVERIFY(console.lblCoefficientProblem->text().isEmpty());
        console.btnGetNoteFrequencyClick();
        // The last row of the table for A2 at Q 1.41 and -6 dB, so both entered values reached the
        // calculation.
        QCOMPARE(context->log.lines().last(), QString("'FF', '81', 'D5', '46');"));
        QVERIFY(context->log.lines().contains("Q: 1.41"));
        QCOMPARE(backend.writes.size(), 0); // nothing goes to the pedal
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestDebugConsole)
#include "tst_debug_console.moc"
