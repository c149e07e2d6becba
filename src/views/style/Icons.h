#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

// The icons of the interface, addressed by the symbol names the screens use
// ("person.2.fill", "calendar.badge.plus", ...). Each name maps to a freedesktop
// icon-theme name; when the theme lacks it, an icon drawn by this project is used.
namespace Icons {

// The theme icon for `symbolName`, else our own drawing of it (in the palette's text colour).
QIcon icon(const QString& symbolName);
// Our own drawing only, in `colour` (the palette's text colour when invalid).
QIcon drawn(const QString& symbolName, const QColor& colour = {});
// The freedesktop icon name mapped to `symbolName`; empty when the name is unknown.
QString themeName(const QString& symbolName);
// The SVG text of our drawing of `symbolName` ("currentColor" strokes and fills).
QString svg(const QString& symbolName);
// Every symbol name of the table.
QStringList symbolNames();

} // namespace Icons
