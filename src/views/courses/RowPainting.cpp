/*
 * Draws the capsules and filled squares with text that the rows and badges of the courses area
 * use. Callers can measure a capsule with pillWidth before placing it, then call pill, which uses
 * the same font and padding and returns the width it took. Both painting functions save the
 * painter's state on entry and restore it on exit, so the caller's pen, brush and font are
 * unchanged.
 */
#include "views/courses/RowPainting.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "views/style/Colours.h"
#include "views/widgets/PillColours.h"

namespace RowPainting {

QFont pillFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(QFont::Medium);
    return font;
}

QFont captionFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

qreal pillWidth(const QString& text)
{
    // The 12 is 6 of padding on each side and must stay equal to the one in pill, or rows would
    // reserve a different width from the one drawn: a text 30 wide takes 42 in both.
    return QFontMetricsF(pillFont()).horizontalAdvance(text) + 12;
}

qreal pill(QPainter* painter,
    qreal x,
    qreal centreY,
    const QString& text,
    const QColor& colour,
    double opacity,
    bool onSelection)
{
    const PillColours colours = PillColours::of(colour, opacity, onSelection, QGuiApplication::palette());
    const QFontMetricsF metrics(pillFont());
    const qreal width = metrics.horizontalAdvance(text) + 12;
    const qreal height = metrics.height() + 4;
    // With a font height of 14 the pill is 18 high, and for a centreY of 20 it runs from 11 to 29.
    // Half the height as radius makes the ends full half circles.
    const QRectF rect(x, centreY - height / 2, width, height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colours.fill);
    painter->drawRoundedRect(rect, height / 2, height / 2);
    painter->setPen(colours.text);
    painter->setFont(pillFont());
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
    return width;
}

void badge(
    QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QString& text, qreal pointSize)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, radius, radius);
    QFont font = QGuiApplication::font();
    // The size is absolute, unlike the pill and caption fonts, which scale with the application
    // font, so the caller must fit it to the rectangle.
    font.setPointSizeF(pointSize);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

} // namespace RowPainting
