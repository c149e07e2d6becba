/*
 * Answers the questions about a sidebar section from one constant table. The enum value is the
 * index into that table, so entries must stand in the order of the enum; only fromRawValue
 * searches, by text. The list from all() is built from the same table on first use and then
 * shared, which makes a section's position in it equal to its enum value too.
 */
#include "views/shell/SidebarItem.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>

namespace {

// One row of the table, made of plain literals so that the table can be constexpr. raw and icon
// are converted as Latin-1, title and header as UTF-8 because they hold accented letters.
struct Entry
{
    SidebarItem item;
    const char* raw;
    const char* title; // UTF-8
    const char* icon;
    Colours::Named colour;
    int digit; // -1: no shortcut
    const char* header; // UTF-8; empty: no header
};

// An entry's position must equal its enum value: rooms has the value 6 and is the seventh entry. A
// section added to the enum needs its entry at the same place here. Neighbouring entries with
// equal header text form one group in the sidebar, so the sections of a group must stay together.
constexpr Entry kEntries[] = {
    { SidebarItem::dashboard, "dashboard", "Tableau de bord", "square.grid.2x2.fill", Colours::Named::Blue, 1, "" },
    { SidebarItem::students,
        "students",
        "Étudiants",
        "person.2.fill",
        Colours::Named::Indigo,
        2,
        "Gestion des personnes" },
    { SidebarItem::teachers,
        "teachers",
        "Enseignants",
        "person.text.rectangle.fill",
        Colours::Named::Mint,
        3,
        "Gestion des personnes" },
    { SidebarItem::teachingUnits,
        "teachingUnits",
        "Unités d'enseignement",
        "books.vertical.fill",
        Colours::Named::Teal,
        4,
        "Gestion des cours" },
    { SidebarItem::courses, "courses", "Cours", "book.closed.fill", Colours::Named::Green, 5, "Gestion des cours" },
    { SidebarItem::mySchedule,
        "mySchedule",
        "Horaires",
        "calendar.day.timeline.left",
        Colours::Named::Cyan,
        0,
        "Gestion des cours" },
    { SidebarItem::rooms, "rooms", "Locaux", "building.2.fill", Colours::Named::Brown, -1, "Gestion des cours" },
    { SidebarItem::attendance,
        "attendance",
        "Présences",
        "checkmark.square.fill",
        Colours::Named::Orange,
        6,
        "Gestion des cours" },
    { SidebarItem::grades, "grades", "Évaluations", "chart.bar.fill", Colours::Named::Purple, 7, "Gestion des cours" },
    { SidebarItem::alerts, "alerts", "Alertes", "bell.fill", Colours::Named::Red, 8, "Alertes & Rapports" },
    { SidebarItem::reminders,
        "reminders",
        "Rapports",
        "doc.text.fill",
        Colours::Named::Yellow,
        9,
        "Alertes & Rapports" },
};

const Entry& entryOf(SidebarItem item)
{
    // There is no bounds check: the value must be one of the enumerators.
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

Colours::Named colour(SidebarItem item)
{
    return entryOf(item).colour;
}

std::optional<int> shortcutDigit(SidebarItem item)
{
    const int digit = entryOf(item).digit;
    // Zero is a real digit, giving "Ctrl+0" for mySchedule; only a negative value means no
    // shortcut.
    return digit < 0 ? std::nullopt : std::optional<int>(digit);
}

QString shortcutText(SidebarItem item)
{
    const std::optional<int> digit = shortcutDigit(item);
    return digit ? QStringLiteral("Ctrl+") + QString::number(*digit) : QString();
}

QString header(SidebarItem item)
{
    return QString::fromUtf8(entryOf(item).header);
}

double sidebarMinimumWidth(const QFont& font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (SidebarItem item : all()) {
        // All titles are measured, so that one threshold serves every row. A widest title of 141.2
        // gives 251.2, rounded up to 252.
        widest = std::max(widest, metrics.horizontalAdvance(title(item)));
    }
    return std::ceil(widest + 110.0);
}

} // namespace SidebarItems
