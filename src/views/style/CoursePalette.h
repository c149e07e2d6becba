#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// The thirteen named course colours, in menu order. The hex texts are unique.
namespace CoursePalette {

struct Entry
{
    QString name; // French, shown as it is
    QString hex; // "#RRGGBB", upper case
};

const QList<Entry>& colors();

// A filled disc of `colour`, `diameter` wide, centred in a transparent square of `side`.
QPixmap dot(const QColor& colour, qreal diameter, qreal side, qreal devicePixelRatio = 1.0);
// A 12 by 12 filled disc of `hex` (grey when the text is not a colour), for menus.
QPixmap swatch(const QString& hex, qreal devicePixelRatio = 1.0);
QIcon swatchIcon(const QString& hex);

} // namespace CoursePalette
