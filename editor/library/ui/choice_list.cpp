#include "choice_list.h"

#include <QKeyEvent>

#include <utility>

ChoiceList::ChoiceList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ChoiceList::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        if (QListWidgetItem* item = currentItem()) {
            setCurrentItem(item); // highlighted as well, if the focus only stood on it
            emit itemChosen(item);
        }
        event->accept();
        return;
    }
    // Where the highlight stands and whether it is drawn: the focus may stand
    // on an entry without highlighting it, and a key that highlights it chooses it.
    auto highlight = [this] {
        QListWidgetItem* item = currentItem();
        return std::pair(item, item && item->isSelected());
    };
    const auto before = highlight();
    QListWidget::keyPressEvent(event);
    const auto after = highlight();
    if (m_choosesWhereItMoves && after.second && after != before)
        emit itemChosen(after.first);
}
