#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Small drawing pieces shared by the rows of the courses area.
namespace RowPainting {

// A capsule with `text` in `colour` on `colour` at `opacity`, its left edge at `x`,
// vertically centred on `centreY`; returns its width. On a selected row it takes the
// selection's colours so that it stays readable (see PillColours).
qreal pill(QPainter* painter,
    qreal x,
    qreal centreY,
    const QString& text,
    const QColor& colour,
    double opacity = 0.15,
    bool onSelection = false);
// The width `pill` takes for `text`.
qreal pillWidth(const QString& text);
// A rounded square filled with `fill` and `text` centred on it in bold white.
void badge(
    QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QString& text, qreal pointSize);
QFont pillFont();
QFont captionFont();

} // namespace RowPainting
