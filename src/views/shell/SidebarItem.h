#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "views/style/Colours.h"

class QFont;

// The sections of the main window's sidebar, in sidebar order. Each raw value is the
// case name; it is the object of quillbrookNavigateTo. The reports section is
// `reminders` (raw value "reminders", title "Rapports").
enum class SidebarItem {
    dashboard,
    students,
    teachers,
    teachingUnits,
    courses,
    mySchedule,
    rooms,
    attendance,
    grades,
    alerts,
    reminders,
};

namespace SidebarItems {

// The eleven sections in order.
const QList<SidebarItem>& all();

QString rawValue(SidebarItem item);
// The section with that raw value; none for any other text (case counts).
std::optional<SidebarItem> fromRawValue(const QString& rawValue);

QString title(SidebarItem item);
// The symbol name of the section's icon (see views/shared/Icons).
QString icon(SidebarItem item);
// The section's colour (quick actions, sidebar icons).
Colours::Named colour(SidebarItem item);
// The digit of the section's Ctrl shortcut; none for the rooms.
std::optional<int> shortcutDigit(SidebarItem item);
// "Ctrl+1"; empty without a shortcut.
QString shortcutText(SidebarItem item);
// The sidebar header the section sits under; empty for the dashboard.
QString header(SidebarItem item);
// The sidebar width from which labelled rows show their shortcut text: the widest
// title in `font` plus 110, rounded up.
double sidebarMinimumWidth(const QFont& font);

} // namespace SidebarItems
