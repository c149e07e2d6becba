/*
 * Holds the fixed list of course colours and paints them as small round pictures. A hex text goes
 * through `swatch`, which parses it and lets `dot` paint the disc, and `swatchIcon` gathers that
 * disc at two pixel densities into one icon.
 */
#include "views/style/CoursePalette.h"

#include <QPainter>
#include <QtMath>

#include "views/style/Colours.h"

namespace CoursePalette {

const QList<Entry>& colors()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const QList<Entry> entries = {
        { QStringLiteral("Rouge"), QStringLiteral("#FF3B30") },
        { QStringLiteral("Orange"), QStringLiteral("#FF9500") },
        { QStringLiteral("Jaune"), QStringLiteral("#FFCC00") },
        { QStringLiteral("Vert"), QStringLiteral("#34C759") },
        { QStringLiteral("Menthe"), QStringLiteral("#00C7BE") },
        { QStringLiteral("Sarcelle"), QStringLiteral("#30B0C7") },
        { QStringLiteral("Cyan"), QStringLiteral("#32ADE6") },
        { QStringLiteral("Bleu"), QStringLiteral("#007AFF") },
        { QStringLiteral("Indigo"), QStringLiteral("#5856D6") },
        { QStringLiteral("Violet"), QStringLiteral("#AF52DE") },
        { QStringLiteral("Rose"), QStringLiteral("#FF2D55") },
        { QStringLiteral("Marron"), QStringLiteral("#A2845E") },
        { QStringLiteral("Gris"), QStringLiteral("#8E8E93") },
    };
    return entries;
}

QPixmap dot(const QColor& colour, qreal diameter, qreal side, qreal devicePixelRatio)
{
    // The size is in device pixels: side 12 at ratio 2 gives 24 by 24, still painted in 12-unit
    // coordinates.
    QPixmap pixmap(QSize(qCeil(side), qCeil(side)) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // For side 12 and diameter 11 the inset is 0.5.
    const qreal inset = (side - diameter) / 2;
    painter.drawEllipse(QRectF(inset, inset, diameter, diameter));
    return pixmap;
}

QPixmap swatch(const QString& hex, qreal devicePixelRatio)
{
    return dot(Colours::fromHex(hex, Colours::named(Colours::Named::Grey)), 11.0, 12.0, devicePixelRatio);
}

QIcon swatchIcon(const QString& hex)
{
    QIcon icon;
    icon.addPixmap(swatch(hex, 1.0));
    icon.addPixmap(swatch(hex, 2.0));
    return icon;
}

} // namespace CoursePalette
