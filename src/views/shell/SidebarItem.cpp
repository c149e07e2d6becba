#include "views/shell/SidebarItem.h"

namespace {

struct Entry
{
    SidebarItem item;
    const char* raw;
    const char* title; // UTF-8
    const char* icon;
};

constexpr Entry kEntries[] = {
    { SidebarItem::dashboard, "dashboard", "Tableau de bord", "square.grid.2x2.fill" },
    { SidebarItem::students, "students", "Étudiants", "person.2.fill" },
    { SidebarItem::teachers, "teachers", "Enseignants", "person.text.rectangle.fill" },
    { SidebarItem::teachingUnits, "teachingUnits", "Unités d'enseignement", "books.vertical.fill" },
    { SidebarItem::courses, "courses", "Cours", "book.closed.fill" },
    { SidebarItem::mySchedule, "mySchedule", "Horaires", "calendar.day.timeline.left" },
    { SidebarItem::rooms, "rooms", "Locaux", "building.2.fill" },
    { SidebarItem::attendance, "attendance", "Présences", "checkmark.square.fill" },
    { SidebarItem::grades, "grades", "Évaluations", "chart.bar.fill" },
    { SidebarItem::alerts, "alerts", "Alertes", "bell.fill" },
    { SidebarItem::reminders, "reminders", "Rapports", "doc.text.fill" },
};

const Entry& entryOf(SidebarItem item)
{
    return kEntries[static_cast<int>(item)];
}

} // namespace

namespace SidebarItems {

const QList<SidebarItem>& all()
{
    static const QList<SidebarItem> items = [] {
        QList<SidebarItem> list;
        for (const Entry& entry : kEntries) {
            list.append(entry.item);
        }
        return list;
    }();
    return items;
}

QString rawValue(SidebarItem item)
{
    return QString::fromLatin1(entryOf(item).raw);
}

std::optional<SidebarItem> fromRawValue(const QString& rawValue)
{
    for (const Entry& entry : kEntries) {
        if (rawValue == QLatin1String(entry.raw)) {
            return entry.item;
        }
    }
    return std::nullopt;
}

QString title(SidebarItem item)
{
    return QString::fromUtf8(entryOf(item).title);
}

QString icon(SidebarItem item)
{
    return QString::fromLatin1(entryOf(item).icon);
}

} // namespace SidebarItems
