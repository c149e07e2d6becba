/*
 * Draws a rounded outline in the palette's highlight colour; the row variant does so only when the
 * item's state carries the focus.
 */
#include "views/style/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOptionViewItem>

namespace FocusRing {

void paint(QPainter* painter, const QRectF& rect, const QPalette& palette, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    // The pen reaches 1 beyond its path, so insetting 1.5 keeps it inside `rect`.
    painter->drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    painter->restore();
}

void paintRow(QPainter* painter, const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_HasFocus) {
        paint(painter, QRectF(option.rect).adjusted(4, 1, -4, -1), option.palette);
    }
}

} // namespace FocusRing
