#pragma once

#include <QString>

#include "views/shell/SidebarItem.h"

// How the sidebar looks at a given width w (0 or less: not measured yet) and the
// texts of its badges.
namespace SidebarRules {

// 1 when not measured; (w − 124) / 14 clamped to 0…1.
double labelOpacity(double width);
// 0 when not measured; (124 − w) / 36 clamped to 0…1: how far icons move to the middle.
double centring(double width);
// A measured width of 124 or less shows icons only.
bool compact(double width);

// "3 alerte(s) active(s)"
QString alertsHint(int count);
// "3 listes à confirmer depuis 7 jours ou plus"; the day count is the stored deadline
// (7 when absent) clamped to 1…60.
QString attendanceHint(int count, std::optional<qint64> deadlineDays);
int deadlineDays(std::optional<qint64> stored);

// The row's tooltip: "Tableau de bord (Ctrl+1)" while compact (the title alone for
// the rooms), else the badge hint while there is a badge, else nothing.
QString rowToolTip(SidebarItem item, double width, int badgeCount, const QString& badgeHint);
// Whether a labelled row without a badge shows its shortcut text.
bool showsShortcut(SidebarItem item, double width, double minimumWidth);

} // namespace SidebarRules
