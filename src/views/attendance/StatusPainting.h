#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>

#include "models/attendance/AttendanceRecord.h"

class QPainter;
class QPalette;

// Drawing shared by the roster's delegates and the roll-call window.
namespace StatusPainting {

// The status symbol in its colour, `side` pixels square (cached).
QPixmap symbol(AttendanceStatus status, int side, const QPalette& palette);
// The symbol followed by `text`, both in the status colour, right-aligned in `rect`
// in the painter's font.
void drawLabel(
    QPainter* painter, const QRect& rect, AttendanceStatus status, const QString& text, const QPalette& palette);

} // namespace StatusPainting
