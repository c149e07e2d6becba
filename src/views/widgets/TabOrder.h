#pragma once

#include <QList>

class QWidget;

// Parts of a page made again after the rest (a record's header, say) land at the end of
// the window's Tab order; these put them back where they are read.
namespace TabOrder {

// The Tab stops of `widget` and its children, in the order they were made.
QList<QWidget*> stops(QWidget* widget);
// Moves the Tab stops of `parts`, in their order, right before the first stop of `anchor`.
void placeBefore(QWidget* anchor, const QList<QWidget*>& parts);

} // namespace TabOrder
