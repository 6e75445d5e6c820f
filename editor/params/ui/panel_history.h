#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

class QAbstractButton;
class QAbstractSlider;
class QComboBox;

// The panel's edits, to undo and redo. Only what the user does is recorded:
// a drag once, from where it started to where it ended; clicks, keys, the
// wheel (steps of one control in a row count once) and choices in a list.
// What the pedal, a read-back or a loaded file sets is not an edit. Undoing
// sets the control back, and the control sends its value to the pedal as a
// user's move does.
class PanelHistory : public QObject
{
    Q_OBJECT

public:
    explicit PanelHistory(QObject* parent = nullptr);

    void track(QAbstractSlider* slider, const QString& name);
    // A check box or a switch.
    void track(QAbstractButton* checkable, const QString& name);
    void track(QComboBox* box, const QString& name);
    // Another effect's controls: the history starts afresh.
    void clear() { m_stack.clear(); }

    QUndoStack& stack() { return m_stack; }

private:
    void record(QObject* control, const QString& name, int before, int after, bool step);

    QUndoStack m_stack;
    QHash<QObject*, int> m_dragStart;
    // The last index change of a list, valid until control returns to the
    // event loop: a user's choice is announced right after it.
    struct ListChange
    {
        QPointer<QComboBox> box;
        int before = -1;
        int after = -1;
    } m_listChange;
    QHash<QComboBox*, int> m_listIndex;
};
