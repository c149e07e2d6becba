/*
 * Paints an attendance status as a symbol, alone or followed by a text, in the colour the given
 * palette yields. drawLabel gets its pixmap from symbol, which draws each combination once and
 * then serves it from a cache kept until the program ends.
 */
#include "views/attendance/StatusPainting.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPalette>

#include "views/attendance/AttendanceStatusStyle.h"
#include "views/style/Icons.h"

namespace StatusPainting {

QPixmap symbol(AttendanceStatus status, int side, const QPalette& palette)
{
    static QHash<QString, QPixmap> cache;
    const QColor colour = AttendanceStatusStyle::colour(status, palette);
    // The colour is part of the key, so another theme gets its own entry instead of a stale
    // pixmap. Status value 1 at 16 pixels in pure red gives "1:16:#ff0000".
    const QString key
        = QString::number(int(status)) + QLatin1Char(':') + QString::number(side) + QLatin1Char(':') + colour.name();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) {
        return *it;
    }
    const QPixmap pixmap = Icons::drawn(AttendanceStatusStyle::symbol(status), colour).pixmap(side, side);
    cache.insert(key, pixmap);
    return pixmap;
}

void drawLabel(
    QPainter* painter, const QRect& rect, AttendanceStatus status, const QString& text, const QPalette& palette)
{
    const QFontMetrics metrics(painter->font());
    const int side = metrics.height();
    const int textWidth = metrics.horizontalAdvance(text);
    // QRect::right() is the last pixel inside, hence the + 1. For a rect from 0 with width 200, a
    // text of 50 and a side of 16: 199 - 50 - 16 - 4 + 1 = 130, so the text starts at 150 and ends
    // at the edge.
    const int left = rect.right() - textWidth - side - 4 + 1;
    painter->drawPixmap(QRect(left, rect.center().y() - side / 2, side, side), symbol(status, side, palette));
    // The pen keeps this colour on return; a caller that goes on painting must set its own.
    painter->setPen(AttendanceStatusStyle::colour(status, palette));
    painter->drawText(
        QRect(left + side + 4, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace StatusPainting
