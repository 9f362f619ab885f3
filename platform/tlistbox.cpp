/*
 * Reports a pick through Click after the selection has moved, so a handler reads the new position
 * from ItemIndex; SetItemIndex moves it with the list's signals blocked.
 */
#include "tlistbox.h"

#include <QKeyEvent>
#include <QMouseEvent>

TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int TListBox::ItemIndex() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index)
{
    const QSignalBlocker quiet(this);
    // An index out of range, not just -1, empties both the selection and the current row.
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
    } else {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    viewport()->update();
}

void TListBox::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    // A press on the entry already selected counts too; one on blank space does not.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = ItemIndex();
    // Without a selection the first arrow picks the first entry; Qt's own
    // current row (set on focus) would make it skip to the second.
    if (before < 0 && count() > 0 && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        SetItemIndex(0);
        emit Click();
        return;
    }
    QListWidget::keyPressEvent(event);
    // Down on the last entry leaves the selection as it was and emits nothing.
    if (ItemIndex() != before)
        emit Click();
}
