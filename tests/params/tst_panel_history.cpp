#include "editor_rig.h"
#include "scripted_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QUndoStack>

// Undo, redo and the A/B compare of the panel's edits, heard on the pedal:
// Tape Echo on the virtual pedal (pots 0-5, the Heads multi-switch at 7).
class TestPanelHistory : public QObject
{
    Q_OBJECT

    using Words = std::array<std::uint32_t, 16>;

    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    TformFXParameters& panel() { return rig->panel(); }
    QUndoStack& history() { return panel().history.stack(); }
    Words pedalWords() { return rig->pedal().state().active().parameterWords; }
    // The pedal holds what the panel sent once the dispatcher had its turn.
    Words settled()
    {
        QTest::qWait(50);
        return pedalWords();
    }
    // A drag of the handle from where it is through `values`, as the mouse
    // does: pressed, moved (each move a slider action), released.
    void drag(QSlider* slider, std::initializer_list<int> values)
    {
        slider->setSliderDown(true);
        for (int v : values)
            slider->setSliderPosition(v);
        slider->setSliderDown(false);
    }
    void undo() { rig->trigger("menuUndo"); }
    void redo() { rig->trigger("menuRedo"); }

private slots:
    void init()
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(dialogs, PedalOptions{.effectNumber = 2});
        rig->link();
        QVERIFY(panel().potBars[0]->isEnabled());
        QVERIFY(!history().canUndo()); // the read-back is not an edit
    }
    void cleanup() { rig.reset(); }

    // Three edits undone one by one: the pedal goes back each time; redone,
    // it comes forward again.
    void undoAndRedoReachThePedal()
    {
        Words steps[4];
        steps[0] = settled();
        drag(panel().potBars[0], {300, 500, 700});
        steps[1] = settled();
        QTest::keyClick(panel().multiSwitchBoxes[7], Qt::Key_Down);
        steps[2] = settled();
        drag(panel().potBars[3], {1000});
        steps[3] = settled();
        QVERIFY(steps[1] != steps[0] && steps[2] != steps[1] && steps[3] != steps[2]);
        QCOMPARE(history().count(), 3); // the drag counts once
        QCOMPARE(rig->find<QAction>("menuUndo")->text(), "Undo " + panel().nameLabels[3]->text());

        for (int i = 2; i >= 0; --i) {
            undo();
            QTRY_COMPARE(pedalWords(), steps[i]);
        }
        QCOMPARE(panel().potBars[0]->value(), int(steps[0][0] >> 13));
        QVERIFY(!history().canUndo());
        for (int i = 1; i <= 3; ++i) {
            redo();
            QTRY_COMPARE(pedalWords(), steps[i]);
        }
    }

    // Steps of one control in a row (keys, the wheel) are one edit; an
    // assignment choice and a reverse are one each, and undone as such.
    void stepsInARowAndAssignments()
    {
        QSlider* time = panel().potBars[0];
        const int start = time->value();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(time, Qt::Key_Right);
        QVERIFY(time->value() != start);
        QComboBox* assign = panel().assignBoxes[2];
        const int chosen = assign->currentIndex();
        QTest::keyClick(assign, Qt::Key_Up);
        QCheckBox* reverse = panel().reverseCheckBoxes[2];
        QVERIFY(reverse->isEnabled()); // an assigned parameter can be reversed
        reverse->click();
        QTRY_COMPARE(rig->pedal().state().active().reverse[2], std::uint8_t(1));
        QCOMPARE(history().count(), 3);
        undo();
        QTRY_VERIFY(rig->pedal().state().active().reverse[2] != 1);
        QVERIFY(!reverse->isChecked());
        undo();
        QCOMPARE(assign->currentIndex(), chosen);
        undo();
        QCOMPARE(time->value(), start);
        QTRY_COMPARE(pedalWords()[0], std::uint32_t(start) << 13);
    }

    // What the pedal or a read-back sets is no edit; another effect starts afresh.
    void onlyTheUsersEditsAreRecorded()
    {
        QVERIFY(rig->pedal().moveControl(0, 2, 900)); // a knob turned on the pedal
        QTRY_COMPARE(panel().potBars[2]->value(), 900);
        rig->find<QPushButton>("btnRequest")->click();
        QVERIFY(!history().canUndo());

        drag(panel().potBars[2], {100});
        QVERIFY(history().canUndo());
        rig->windows.browser.categoryClick(0);
        rig->windows.browser.effetto_cliccato(rig->find<QListWidget>("lstEffects")->item(1));
        QVERIFY(!history().canUndo());
    }

    // Unlinked, or with the pedal in its bootloader (which takes no parameter),
    // undo sends nothing and keeps its place.
    void nothingIsUndoneWithoutThePedal_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("unlinked") << "menuDisconnect";
        QTest::newRow("in Upgrade Mode") << "menuFirmwareUpgradeMode";
    }

    void nothingIsUndoneWithoutThePedal()
    {
        QFETCH(QString, menu);
        drag(panel().potBars[0], {222});
        rig->trigger(qPrintable(menu)); // Yes to every question
        const int shown = panel().potBars[0]->value();
        undo();
        QCOMPARE(panel().potBars[0]->value(), shown);
        QVERIFY(history().canUndo());
    }

    // A and B: a switch sends only the parameters that differ.
    void compareSendsOnlyTheDifference()
    {
        drag(panel().potBars[0], {400});
        drag(panel().potBars[1], {600});
        const Words a = settled();

        rig->pedal().forgetWhatWasReceived();
        rig->trigger("menuCompare"); // B starts as a copy of A
        QCOMPARE(panel().compare.side(), 'B');
        QCOMPARE(settled(), a);
        QVERIFY(rig->pedal().hostWrites().isEmpty());

        drag(panel().potBars[1], {800});
        const Words b = settled();
        rig->pedal().forgetWhatWasReceived();
        rig->trigger("menuCompare");
        QCOMPARE(panel().compare.side(), 'A');
        QTRY_COMPARE(pedalWords(), a);
        QCOMPARE(rig->pedal().hostWrites().size(), 1); // Feedback only
        QCOMPARE(panel().potBars[1]->value(), 600);

        rig->trigger("menuCompare");
        QTRY_COMPARE(pedalWords(), b);
        QCOMPARE(panel().potBars[1]->value(), 800);
    }
};

QTEST_MAIN(TestPanelHistory)
#include "tst_panel_history.moc"
