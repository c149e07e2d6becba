#pragma once

#include <optional>

#include <QList>
#include <QString>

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

} // namespace SidebarItems
