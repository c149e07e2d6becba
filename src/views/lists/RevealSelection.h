#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>

// A selection set from elsewhere (a record opened from another page): its first row
// becomes the keyboard's place, without touching the selection, and comes into view.
inline void revealSelection(QAbstractItemView* view)
{
    const QModelIndexList chosen = view->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        return;
    }
    view->selectionModel()->setCurrentIndex(chosen.first(), QItemSelectionModel::NoUpdate);
    view->scrollTo(chosen.first());
}
