#pragma once

#include <QRectF>

class QPainter;
class QPalette;
class QStyleOptionViewItem;

// The keyboard's place in a list or a grid: a ring in the highlight colour.
namespace FocusRing {

void paint(QPainter* painter, const QRectF& rect, const QPalette& palette, qreal radius = 6);
// Around the row of `option` when it is the current row of a list that has the focus.
void paintRow(QPainter* painter, const QStyleOptionViewItem& option);

} // namespace FocusRing
