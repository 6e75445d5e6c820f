#pragma once

#include <QListWidget>

// A list whose entries the keyboard chooses as a click does. Enter and Space
// choose the highlighted entry; in a list that chooses where it moves, so
// does every key that moves the highlight (the arrows, Page Up and Down,
// Home, End, typing an entry's first letters), so that the highlight always
// stands on what was chosen. The mouse works as in any list.
class ChoiceList : public QListWidget
{
    Q_OBJECT

public:
    explicit ChoiceList(QWidget* parent = nullptr);

    void setChoosesWhereItMoves(bool chooses) { m_choosesWhereItMoves = chooses; }

signals:
    // The user chose `item` with the keyboard.
    void itemChosen(QListWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_choosesWhereItMoves = false;
};
