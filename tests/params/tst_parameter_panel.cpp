/*
 * Builds the parameter panel from small descriptor files and checks it from both sides: what its
 * controls send to the virtual pedal, and what pedal messages and settings do to its controls and
 * tables. The effects are written into a temporary folder once; the panel tests then call open(),
 * which makes a fresh rig, scans for the pedal, fills the tables and opens the panel. Expected
 * messages are compared as bytes with the last thing the host wrote, or writes are counted before
 * and after a step that may send nothing. The rig is dropped after each test, so no panel carries
 * over.
 */
#include "editor_rig.h"
#include "hex_bytes.h"
#include "scripted_dialogs.h"

#include "library/descriptor.h"
#include "params/parameter_tables.h"
#include "params/ui/switch_button.h"
#include "params/ui/tform_fx_parameters.h"
#include "params/value_scale.h"
#include "protocol/messages.h"
#include "protocol/settings_block.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace {

struct Fixture
{
    const char* name;
    // The digits of the first line count pots, switches, selectors and read-backs, and one line is
    // due for each. "7302" is seven pots, three switches and two read-backs, so ten parameters. A
    // switch line is name, text while off, text while on; an @ at its end makes it a button.
    // Selector positions are separated by semicolons. Lines may end in \n or \r\n, even within one
    // descriptor.
    QByteArray descriptor;
};

// Small effects with the descriptors worth showing; parameter i of each sits
// at pedal address 0x0100 + 4i.
const Fixture Fixtures[] = {
    {"Three Pots", "3000\r\nGain\r\nTone\r\nLevel"},
    {"Seven Three Two", "7302\nA\nB\nC\nD\r\nE\r\nF\r\nG\r\nClipping:HARD:SOFT\r\n"
                        "Low Track:ON:OFF\r\nTap:Tap:Tap@\r\nRate\r\nGate"},
    {"Two Pots One Selector", "2010\r\nDrive\r\nLevel\r\nShape;I;II;III"},
    {"Three And Rate", "3001\r\nA\r\nB\r\nC\r\nRate"},
    {"Marked Up", "1001\r\n<b>Gain</b> & <img src=x>\r\n<i>Rate"},
    {"Cut Short", "3000\r\nGain"},
};

} // namespace

// The parameter panel built from descriptors, offscreen, linked to the
// virtual pedal: its layout, its messages and its assignments.
class TestParameterPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;
    // Both pointers lead into the rig, so they hold only from open() until cleanup() or the next
    // open().
    TformMain* form = nullptr;
    TformFXParameters* panel = nullptr;

    // Starts the editor with the named effect's panel showing. With matchesPedal the tables are
    // filled as if the settings had been read, and the controls can be used; without it the tables
    // are left alone and the panel is a preview with its controls off. The state has to be set
    // before panel->open(), which depends on it. Calling open() again within a test replaces the
    // whole rig.
    void open(const char* effect, bool matchesPedal = true, bool bankMode = false)
    {
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions(), Resources(data.path()));
        form = &rig->main();
        panel = &rig->panel();
        rig->trigger("menuScan");
        // Without the timer a test takes received messages itself, as with DispatchReceivedData()
        // further down, so they do not arrive between two checks.
        rig->timer("Timer_USB_read")->stop();
        rig->context.state.bankMode = bankMode;
        rig->context.state.effectMatchesPedal = matchesPedal;
        rig->windows.library.selectedEffectName = effect;
        const auto descriptor = effectDescriptorWithAddresses(Resources(data.path()), effect, nullptr);
        if (matchesPedal) {
            // The pedal runs the effect and its settings have been read (all 0).
            ParameterTables& tables = rig->windows.parameters;
            rig->windows.library.pedalEffectName = effect;
            tables.adoptEffect(effect, descriptor.value_or(ControlDescriptor()));
            tables.parameterValues = QList<int>(tables.numParameters(), 0);
        }
        QVERIFY(panel->open(form->frameGeometry(), effect));
        // The pedal runs the same effect, so its knobs can move the parameters.
        EffectSlot& running = rig->pedal().state().active();
        running.numParameters = descriptor ? descriptor->numParameters : 0;
        running.image = VirtualPedal::makeImage(0x11, running.numParameters);
    }
    // Needs at least one earlier write, since last() must not be called on an empty list.
    QByteArray lastWrite() const { return rig->pedal().hostWrites().last(); }
    qsizetype writes() const { return rig->pedal().hostWrites().size(); }

private slots:
    // Runs once, before the first test, and fills the folder that each open() hands to the rig as
    // its resources. The image is stored as capital hex digits with a line end, and its parameter
    // count is taken from the descriptor's own text so that the two files agree. The files close
    // at the end of each round, so they are complete before a panel reads them.
    void initTestCase()
    {
        for (const Fixture& f : Fixtures) {
            const QString name = EffectLibrary::format_resource_name(f.name).toUpper();
            const int n =
                parseControlDescriptor(Resources::splitLines(f.descriptor))->numParameters;
            QFile image(data.filePath(name));
            QVERIFY(image.open(QIODevice::WriteOnly));
            image.write(VirtualPedal::makeImage(0x11, n).toHex().toUpper() + "\r\n");
            QFile descriptor(data.filePath(name + "_CTRLS"));
            QVERIFY(descriptor.open(QIODevice::WriteOnly));
            descriptor.write(f.descriptor);
        }
    }
    void init() { dialogs = ScriptedDialogs(); }
    void cleanup() { rig.reset(); }

    // Rows are 25 pixels apart, starting at 10, so the bypass row lies at 10 + 25 * n: 85 for
    // three parameters, 260 for ten. The preset row and the read-backs follow at the same pitch,
    // which puts the first read-back at 310. The height is 60 + 25 * (n + 2 + read-backs): 185 for
    // "3000" and 410 for "7302". The -1 marks an effect without read-backs, where that check is
    // skipped.
    void layout_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bypassY");
        QTest::addColumn<int>("firstReadbackY");
        QTest::newRow("3000") << "Three Pots" << 185 << 85 << -1;
        QTest::newRow("7302") << "Seven Three Two" << 410 << 260 << 310;
        QTest::newRow("2010") << "Two Pots One Selector" << 185 << 85 << -1;
    }
    void layout()
    {
        QFETCH(QString, effect);
        QFETCH(int, height);
        QFETCH(int, bypassY);
        QFETCH(int, firstReadbackY);
        open(qPrintable(effect), false); // the controls as built, before any settings show

        QCOMPARE(panel->windowTitle(), effect);
        QCOMPARE(panel->size(), QSize(420, height));
        // right() of a QRect is the last pixel inside it, so the panel begins directly beside the
        // main window's frame.
        QCOMPARE(panel->pos().x(), form->frameGeometry().right() + 1);
        QCOMPARE(panel->bypassAssignLabel->y(), bypassY);
        QCOMPARE(panel->bypassAssignLabel->text(), QString("Bypass Toggle"));
        QCOMPARE(panel->presetAssignLabel->y(), bypassY + 25);
        QCOMPARE(panel->presetAssignLabel->text(), QString("Preset Change"));
        if (firstReadbackY > 0)
            QCOMPARE(panel->readbackBoxes[0]->y(), firstReadbackY);
        const int n = panel->descriptor().numParameters;
        for (int i = 0; i < n; ++i) {
            QCOMPARE(panel->assignBoxes[i]->geometry(), QRect(300, 10 + 25 * i, 70, 20));
            QCOMPARE(panel->assignBoxes[i]->count(), 13);
            QCOMPARE(panel->assignBoxes[i]->currentIndex(), -1);
            QVERIFY(!panel->reverseCheckBoxes[i]->isEnabled());
        }
        QCOMPARE(panel->separatorLine->height(), qRound(24.5 * n));
    }

    // A descriptor that cannot be used closes the panel it would replace: the
    // old controls would send the old effect's addresses.
    void aRefusedDescriptorClosesThePreviousPanel()
    {
        open("Three Pots");
        rig->find<QPushButton>("btnRequest")->setEnabled(true);
        // "3000" promises three pots but only "Gain" follows. As the first panel is still open
        // here, the test sees whether open() empties it and not merely that it returns false.
        rig->windows.library.selectedEffectName = "Cut Short";
        QVERIFY(!panel->open(form->frameGeometry(), "Cut Short"));
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->hasControls());
        QVERIFY(!rig->find<QPushButton>("btnRequest")->isEnabled());
        QVERIFY(!dialogs.shown.isEmpty()); // the user was told why
    }

    // Descriptor lines come from outside: their tooltips show them as they are.
    void tooltipsShowDescriptorLinesAsText()
    {
        open("Marked Up");
        // Reads a tooltip as Qt would show it: text that looks like markup is parsed as HTML, the
        // rest is taken literally. An unescaped "<b>Gain</b>" would come out as "Gain" and fail
        // the comparison.
        auto shownText = [](const QString& tip) {
            QTextDocument document;
            if (Qt::mightBeRichText(tip))
                document.setHtml(tip);
            else
                document.setPlainText(tip);
            return document.toPlainText();
        };
        QCOMPARE(shownText(panel->nameLabels[0]->toolTip()), QString("<b>Gain</b> & <img src=x>"));
        QCOMPARE(shownText(panel->readbackLabels[0]->toolTip()), QString("<i>Rate"));
        QCOMPARE(shownText(panel->bypassAssignLabel->toolTip()), QString("Bypass Toggle"));
    }

    // The state labels overlap the switches and buttons: a click anywhere on
    // a control reaches the control, not the label.
    void clicksReachTheControlsUnderTheLabels()
    {
        open("Seven Three Two");
        // The control arrays are indexed by parameter number and not by kind: the pots are 0 to 6,
        // the switches 7 and 8, the button 9.
        QWidget* controls[] = {panel->switchControls[7], panel->switchControls[8],
                               panel->buttonControls[9], panel->potBars[0]};
        for (QWidget* control : controls) {
            QVERIFY(control);
            for (const QPoint& at :
                 {control->geometry().topLeft() + QPoint(2, 2), control->geometry().center()})
                QCOMPARE(panel->childAt(at), control);
        }
    }

    // Off but enabled, the switch shows its knob clearly; disabled, it fades.
    void switchLooks()
    {
        SwitchButton sw;
        sw.resize(40, 20);
        // Compares the lightness at the middle of the knob with that of the track at the other
        // end. In a switch 40 pixels wide the knob sits around x = 10 while off and x = 30 while
        // on, so the two sample points swap.
        auto contrast = [&] {
            const QImage image = sw.grab().toImage();
            const int knob = sw.isChecked() ? 30 : 10, track = sw.isChecked() ? 10 : 30;
            return std::abs(image.pixelColor(knob, 10).lightness() -
                            image.pixelColor(track, 10).lightness());
        };
        const int enabledOff = contrast();
        sw.setChecked(true);
        const int enabledOn = contrast();
        sw.setEnabled(false);
        const int disabledOn = contrast();
        sw.setChecked(false);
        const int disabledOff = contrast();
        QVERIFY2(enabledOff > 60 && enabledOn > 40,
                 qPrintable(QString("%1 %2").arg(enabledOff).arg(enabledOn)));
        // Each disabled look is held against the enabled one in the same position: less than half
        // the contrast may remain.
        QVERIFY2(disabledOff < enabledOff / 2 && disabledOn < enabledOn / 2,
                 qPrintable(QString("%1 %2").arg(disabledOff).arg(disabledOn)));
    }

    void switchesButtonsAndSelectors()
    {
        open("Seven Three Two");
        QCOMPARE(panel->potBars[0]->geometry(), QRect(160, 10, 100, 20));
        QCOMPARE(panel->switchControls[7]->geometry(), QRect(190, 185, 40, 20));
        QCOMPARE(panel->nameLabels[7]->text(), QString("Clipping"));
        QCOMPARE(panel->stateLabels[7]->text(), QString("HARD"));
        QCOMPARE(panel->stateLabels[8]->text(), QString("ON")); // "Low Track:ON:OFF" while off
        QCOMPARE(panel->buttonControls[9]->text(), QString("Tap"));
        QCOMPARE(panel->nameLabels[9]->text(), QString("Tap"));
        // A button shows no state, so its label and its on text stay empty although the line
        // "Tap:Tap:Tap@" has texts in those places.
        QCOMPARE(panel->stateLabels[9]->text(), QString());
        QCOMPARE(panel->switchOnTexts[9], QString());
        QCOMPARE(panel->isButton[9], std::uint8_t(1));

        open("Two Pots One Selector", false); // as built, before any settings show
        QCOMPARE(panel->multiSwitchBoxes[2]->y(), 60);
        QCOMPARE(panel->multiSwitchBoxes[2]->count(), 3);
        QCOMPARE(panel->multiSwitchBoxes[2]->currentIndex(), -1);
        QCOMPARE(panel->nameLabels[2]->text(), QString("Shape"));
    }

    // One control of each kind in this effect is looked at. A preview must not send, because its
    // addresses belong to an effect the pedal is not running.
    void previewWhenThePedalRunsAnotherEffect()
    {
        open("Seven Three Two", false);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 panel->potBars[0], panel->switchControls[7], panel->buttonControls[9],
                 panel->assignBoxes[0], panel->bypassAssignBox, panel->presetAssignBox,
                 panel->readbackBoxes[1], panel->reverseCheckBoxes[0]})
            QVERIFY(!w->isEnabled());
    }

    void bankModeFixesBypassAndBankSelect()
    {
        open("Three Pots", true, true);
        QCOMPARE(panel->presetAssignLabel->text(), QString("Bank Select"));
        QCOMPARE(panel->bypassAssignBox->currentText(), QString("FS"));
        QCOMPARE(panel->presetAssignBox->currentText(), QString("FL"));
        QVERIFY(!panel->bypassAssignBox->isEnabled());
        QVERIFY(!panel->presetAssignBox->isEnabled());
        // The tables hold the control numbers, 8 for FS and 9 for FL, and not the box indexes,
        // where FS is 0 and FL is 1.
        QCOMPARE(rig->windows.parameters.bypassAssignment, std::uint8_t(8));
        QCOMPARE(rig->windows.parameters.presetAssignment, std::uint8_t(9));
    }

    void closingEmptiesThePanel()
    {
        open("Three Pots");
        rig->find<QPushButton>("btnRequest")->setEnabled(true);
        rig->find<QPushButton>("btnAssign")->setEnabled(true);
        panel->close();
        QVERIFY(panel->findChild<QScrollArea*>()->widget()->findChildren<QWidget*>().isEmpty());
        // The pointer must be cleared along with the widget, or later code would reach a deleted
        // control.
        QVERIFY(!panel->potBars[0]);
        QVERIFY(!rig->find<QPushButton>("btnRequest")->isEnabled());
        QVERIFY(!rig->find<QPushButton>("btnAssign")->isEnabled());
    }

    void valueScale()
    {
        using namespace ValueScale;
        // A word is the value moved up by 13 bits: 1023 * 8192 = 0x007FE000.
        QCOMPARE(potWord(1023), 0x007FE000u);
        QCOMPARE(potWord(0), 0u);
        QCOMPARE(potWord(512.5), 0x00400000u); // halves go to the even neighbour
        QCOMPARE(potWord(513.5), 0x00404000u);
        QCOMPARE(switchWord(true), 0x00800000u);
        // Position p of n is sent as 1024 * p / n, cut to a whole number: 3 of 4 gives 768, and 2
        // of 3 gives 682, which is 0x00554000 after the shift.
        QCOMPARE(multiSwitchWord(3, 4), 0x00600000u);
        QCOMPARE(multiSwitchWord(2, 3), 0x00554000u);
        QCOMPARE(multiSwitchPosition(1023, 3), 2);
        // On the way back the boundary is the cut value too: a third of 1024 is 341, so 341 is
        // position 1 and 340 still position 0.
        QCOMPARE(multiSwitchPosition(340, 3), 0);
        QCOMPARE(multiSwitchPosition(341, 3), 1);
        QCOMPARE(multiSwitchPosition(524287, 3), 2); // nothing past the last position
        QCOMPARE(fromWord(0x00800000), 1024);
    }

    void everyControlSendsItsMessage()
    {
        open("Seven Three Two");
        panel->potBars[1]->setValue(1023);
        // The message is 01, the address and the word. Parameter 1 lies at 0x0100 + 4 * 1 =
        // 0x0104, and 1023 becomes 007FE000; in the same way switch 7 is found at 0x011C and the
        // button at 0x0124.
        QCOMPARE(lastWrite(), hex("010104007FE000"));
        QVERIFY(rig->context.log.lines().contains("data sent pot 1: 010104007FE000"));
        panel->potBars[1]->setValue(0);
        QCOMPARE(lastWrite(), hex("01010400000000"));

        panel->switchControls[7]->click();
        QCOMPARE(lastWrite(), hex("01011C00800000"));
        QCOMPARE(panel->stateLabels[7]->text(), QString("SOFT"));
        panel->switchControls[7]->click();
        QCOMPARE(lastWrite(), hex("01011C00000000"));
        QCOMPARE(panel->stateLabels[7]->text(), QString("HARD"));

        panel->buttonControls[9]->click(); // a button toggles: on, then off
        QCOMPARE(lastWrite(), hex("01012400800000"));
        panel->buttonControls[9]->click();
        QCOMPARE(lastWrite(), hex("01012400000000"));
        QCOMPARE(rig->pedal().state().active().parameterWords[7], 0u);

        open("Two Pots One Selector");
        panel->multiSwitchBoxes[2]->setCurrentIndex(2);
        QCOMPARE(lastWrite(), hex("01010800554000"));
        QCOMPARE(rig->pedal().state().active().parameterWords[2], 0x00554000u);
    }

    // Keys move a pot by one or by a sixteenth of its travel, and each move
    // is one parameter message, as a drag's moves are.
    void potKeys_data()
    {
        // A page step is 64, so 500 goes down to 436. At the ends the pot stops: a page down from
        // 10 gives 0, and sixteen pages up would make 1024, which is held at 1023.
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("value");
        QTest::newRow("right") << 0 << QList<int>{Qt::Key_Right} << 1;
        QTest::newRow("twenty rights") << 0 << QList<int>(20, Qt::Key_Right) << 20;
        QTest::newRow("left") << 500 << QList<int>{Qt::Key_Left} << 499;
        QTest::newRow("page up") << 0 << QList<int>{Qt::Key_PageUp} << 64;
        QTest::newRow("three page ups") << 0 << QList<int>(3, Qt::Key_PageUp) << 192;
        QTest::newRow("page down") << 500 << QList<int>{Qt::Key_PageDown} << 436;
        QTest::newRow("page down at the bottom") << 10 << QList<int>{Qt::Key_PageDown} << 0;
        QTest::newRow("sixteen page ups") << 0 << QList<int>(16, Qt::Key_PageUp) << 1023;
        QTest::newRow("end") << 0 << QList<int>{Qt::Key_End} << 1023;
        QTest::newRow("home") << 700 << QList<int>{Qt::Key_Home} << 0;
    }

    void potKeys()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, value);
        open("Three Pots");
        QSlider* pot = panel->potBars[1];
        pot->setValue(start);
        // Counted after setValue(), which sends a message of its own when it changes the value.
        const qsizetype before = writes();
        for (int key : keys)
            QTest::keyClick(pot, Qt::Key(key));
        QCOMPARE(pot->value(), value);
        const QString message = QString("010104%1").arg(value << 13, 8, 16, QChar('0'));
        QCOMPARE(lastWrite(), hex(qPrintable(message)));
        QVERIFY(writes() - before >= 1);
        // The count may stay below the number of keys, but the last message and the pedal must
        // hold the final value.
        QVERIFY(writes() - before <= keys.size());
        QCOMPARE(rig->pedal().state().active().parameterWords[1], quint32(value) << 13);
    }

    // The pot's number shows over it while it has the focus or is dragged;
    // the panel keeps its layout.
    void potShowsItsNumber()
    {
        open("Three Pots");
        // Geometries of the direct children before a number shows. A number added to the panel as
        // a further widget, or one that pushed the others aside, would make the lists differ at
        // the end.
        QList<QRect> layout;
        for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            layout << control->geometry();
        panel->activateWindow();
        // Keyboard focus takes effect in an active window, so the test waits for that before it
        // relies on focus.
        QVERIFY(QTest::qWaitForWindowActive(panel));

        QSlider* pot = panel->potBars[0];
        pot->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pot, Qt::Key_PageUp);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("64"));
        QTest::keyClick(pot, Qt::Key_Right);
        QCOMPARE(QToolTip::text(), QString("65"));
        QCOMPARE(pot->toolTip(), QString("65")); // for the mouse as well

        panel->potBars[1]->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QToolTip::text(), QString("0"));

        // A drag of a pot that has no focus.
        panel->assignBoxes[0]->setFocus(Qt::TabFocusReason);
        // Waited for, because a number still showing from the last pot would satisfy the
        // visibility check during the drag.
        QTRY_VERIFY(!QToolTip::isVisible());
        QSlider* dragged = panel->potBars[2];
        dragged->setSliderDown(true);
        dragged->setSliderPosition(300);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("300"));
        QCOMPARE(lastWrite(), hex("01010800258000"));
        dragged->setSliderDown(false);

        QList<QRect> after;
        for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            after << control->geometry();
        QCOMPARE(after, layout);
        QCOMPARE(panel->size(), QSize(420, 185));
    }

    void pedalControlsMoveThePanel()
    {
        open("Seven Three Two");
        const qsizetype before = writes();
        QVERIFY(rig->pedal().moveControl(0, 2, 500)); // a knob: no echo
        // QTRY_COMPARE evaluates its expression again on each try, so the comma makes it dispatch
        // first and then read the pot; the read timer was stopped in open().
        QTRY_COMPARE((rig->windows.receive.DispatchReceivedData(), panel->potBars[2]->value()),
                     500);
        QCOMPARE(writes(), before);

        // The bytes are AA, the source (08, FS), the parameter (07) and a value of two bytes.
        panel->applyPedalParameterChange(hex("AA08070001")); // FS sets a switch: echoed
        QVERIFY(panel->switchControls[7]->isChecked());
        QCOMPARE(panel->stateLabels[7]->text(), QString("SOFT"));
        QCOMPARE(lastWrite(), hex("01011C00800000"));

        const qsizetype now = writes();
        // Three changes that must leave panel and pedal as they are: source 12 is past the last
        // control, parameter 10 is past the ten numbered 0 to 9, and 0x0400 is 1024, one above a
        // pot's top.
        panel->applyPedalParameterChange(hex("AA0C000010")); // no such source
        panel->applyPedalParameterChange(hex("AA000A0010")); // no parameter 10
        panel->applyPedalParameterChange(hex("AA00000400")); // off the scale
        QCOMPARE(writes(), now);
        QCOMPARE(panel->potBars[0]->value(), 0);
        QCOMPARE(rig->context.log.lines().filter("parameter change ignored").size(), 2);

        open("Two Pots One Selector");
        panel->applyPedalParameterChange(hex("AA000202BC")); // 700 on 3 positions
        QCOMPARE(panel->multiSwitchBoxes[2]->currentIndex(), 2);
        QCOMPARE(lastWrite(), hex("01010800554000")); // sent back as 682
    }

    void settingsFromThePedalMoveTheControlsQuietly()
    {
        open("Seven Three Two");
        rig->pedal().state().active().parameterWords[0] = 0x00800000; // 1024 on a pot
        rig->pedal().state().active().parameterWords[8] = 0x00800000;
        const qsizetype before = writes();
        sendPedalMessage(rig->windows.link, rig->context.guard, PedalMessages::settingsRequest(10));
        // The reply is four bytes for each of the ten parameters plus 41 others, 81 in all.
        QVERIFY(rig->windows.receive.ReceiveSettingsReply(4 * 10 + 41));
        const qsizetype afterRequest = writes();
        QCOMPARE(afterRequest, before + 1);
        ParameterTables& tables = rig->windows.parameters;
        const QByteArray& block = rig->context.state.settingsBlock;
        // The block goes into the tables first, and showTables() then sets the controls from them.
        // A control that changes normally sends its message, which is what the count afterwards
        // guards against.
        QVERIFY(tables.update_FXParameters(block));
        QVERIFY(tables.receive_assignments_from_device(block));
        QVERIFY(tables.receive_reverse_data_from_device(block));
        panel->showTables();
        QCOMPARE(writes(), afterRequest); // nothing sent back
        QCOMPARE(panel->potBars[0]->value(), 1023);
        QVERIFY(panel->switchControls[8]->isChecked());
        QCOMPARE(panel->stateLabels[8]->text(), QString("OFF"));
        QCOMPARE(panel->assignBoxes[0]->currentText(), QString("--"));
        QVERIFY(rig->find<QPushButton>("btnRequest")->isEnabled());
    }

    void assignmentsFromTheSettingsBlock()
    {
        open("Three And Rate");
        const SettingsBlockLayout layout(3);
        QByteArray block(layout.size(), char(0));
        block[layout.assignments() + 0] = char(8);
        block[layout.assignments() + 1] = char(255);
        block[layout.assignments() + 2] = char(40); // no such control: none
        block[layout.bypassAssignment()] = char(10);
        block[layout.presetAssignment()] = char(255);
        block[layout.leds()] = char(2);
        block[layout.reverseFlags() + 0] = char(1);
        block[layout.reverseFlags() + 1] = char(0); // keeps its state
        ParameterTables& t = rig->windows.parameters;
        QVERIFY(t.receive_assignments_from_device(block));
        QVERIFY(t.receive_reverse_data_from_device(block));
        panel->showTables();

        QCOMPARE(panel->assignBoxes[0]->currentText(), QString("FS"));
        QCOMPARE(panel->assignBoxes[1]->currentText(), QString("--"));
        QCOMPARE(panel->assignBoxes[2]->currentText(), QString("--"));
        QCOMPARE(panel->bypassAssignBox->currentText(), QString("RMT"));
        QCOMPARE(panel->presetAssignBox->currentText(), QString("--"));
        QCOMPARE(panel->readbackBoxes[0]->currentText(), QString("RED"));
        QVERIFY(panel->reverseCheckBoxes[0]->isChecked());
        QVERIFY(panel->reverseCheckBoxes[0]->isEnabled());
        QVERIFY(!panel->reverseCheckBoxes[1]->isEnabled());
        QCOMPARE(t.parameterAssignments[0], 8u);
        // The unknown number 40 is stored as 255, the same as no assignment.
        QCOMPARE(t.parameterAssignments[2], 255u);
        QCOMPARE(t.bypassAssignment, std::uint8_t(10));
        QCOMPARE(t.presetAssignment, std::uint8_t(255));
        QCOMPARE(t.reverseFlags[0], std::uint8_t(1));
    }

    void assigningAndReversing()
    {
        open("Seven Three Two");
        // In a parameter's box the index is the control number itself, so 8 is FS; the bypass and
        // preset boxes start at FS, and their index 1 stands for 9.
        panel->assignBoxes[3]->setCurrentIndex(8); // FS
        QVERIFY(panel->reverseCheckBoxes[3]->isEnabled());
        panel->reverseCheckBoxes[3]->click();
        // A reverse message is 08, the flag and the parameter number, here 01 for parameter 3.
        // Taking the assignment away sends FF in the flag's place, so the pedal keeps no reverse
        // for a parameter without a control.
        QCOMPARE(lastWrite(), hex("080103"));
        QCOMPARE(rig->windows.parameters.reverseFlags[3], std::uint8_t(1));
        panel->assignBoxes[3]->setCurrentIndex(TformFXParameters::AssignNone);
        QCOMPARE(lastWrite(), hex("08FF03"));
        QVERIFY(!panel->reverseCheckBoxes[3]->isChecked());
        QVERIFY(!panel->reverseCheckBoxes[3]->isEnabled());
        QCOMPARE(rig->windows.parameters.parameterAssignments[3], 255u);
        QCOMPARE(rig->pedal().state().active().reverse[3], std::uint8_t(255));

        panel->bypassAssignBox->setCurrentIndex(1); // FL
        QCOMPARE(rig->windows.parameters.bypassAssignment, std::uint8_t(9));
        QVERIFY(rig->context.log.lines().contains("BypassAssignment: 09"));

        panel->readbackBoxes[0]->setCurrentIndex(1); // DX
        panel->readbackBoxes[1]->setCurrentIndex(3); // GREEN
        // The first box is changed again after the second, which must keep its 3: each read-back
        // is stored in its own place.
        panel->readbackBoxes[0]->setCurrentIndex(2); // RED
        QCOMPARE(rig->windows.parameters.readbackAssignments[0], 2u);
        QCOMPARE(rig->windows.parameters.readbackAssignments[1], 3u);
    }

    void assignmentMessageOfTheExample()
    {
        open("Three And Rate");
        panel->assignBoxes[0]->setCurrentIndex(8); // FS
        panel->assignBoxes[1]->setCurrentIndex(TformFXParameters::AssignNone);
        panel->assignBoxes[2]->setCurrentIndex(0);   // KI
        panel->readbackBoxes[0]->setCurrentIndex(2); // RED
        panel->bypassAssignBox->setCurrentIndex(0);  // FS
        panel->presetAssignBox->setCurrentIndex(1);  // FL
        const PedalMessage message = rig->windows.parameters.assignmentMessage();
        // The message is 04, sixteen parameter places, four read-back places, then bypass and
        // preset: 1 + 16 + 4 + 2 = 23 bytes. Here the three parameters give 08, FF and 00, the
        // single read-back gives 02, and unused places hold FF.
        QCOMPARE(message.hex, QString("0408FF00FFFFFFFFFFFFFFFFFFFFFFFFFF02FFFFFF0809"));
        QCOMPARE(message.length, 23);
    }

    void theEffectClickOpensThePanel()
    {
        open("Three Pots");
        panel->close();
        // Emptied so that the name the panel opens with has to come from the clicked item.
        rig->windows.library.selectedEffectName.clear();
        auto* item = new QListWidgetItem("Seven Three Two", rig->find<QListWidget>("lstEffects"));
        rig->windows.browser.effetto_cliccato(item);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->windowTitle(), QString("Seven Three Two"));
        QCOMPARE(panel->height(), 410);
        // Unlinking disables the shown panel's controls (enabled as after a read-back).
        panel->EnableDisableControls(true);
        QVERIFY(panel->potBars[0]->isEnabled());
        rig->trigger("menuDisconnect");
        QVERIFY(!panel->potBars[0]->isEnabled());
    }
};

QTEST_MAIN(TestParameterPanel)
#include "tst_parameter_panel.moc"
