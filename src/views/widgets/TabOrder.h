#pragma once

#include <QList>

class QWidget;

// Parts of a page made again after the rest (a record's header, say) land at the end of
// the window's Tab order; `placeBefore` puts them back where they are read.
namespace TabOrder {

// Moves the Tab stops of `parts`, in their order, right before the first stop of `anchor`.
void placeBefore(QWidget* anchor, const QList<QWidget*>& parts);

} // namespace TabOrder
