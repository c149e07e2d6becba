#pragma once

#include <optional>

#include <QString>

#include "views/shell/SidebarItem.h"

// The texts of the detail column: its empty state per section and the title of a
// summary of several selected records.
namespace DetailTexts {

struct EmptyText
{
    QString icon;
    QString title;
    QString subtitle;
};

EmptyText empty(std::optional<SidebarItem> section);
// "2 étudiants sélectionnés", "1 cours sélectionné"; empty for a section without summaries.
QString summaryTitle(SidebarItem section, int count);
// The module word of the summary: "students", "courses", "teachers".
QString summaryModule(SidebarItem section);
// The prompt of the toolbar's search field; empty for a section without one.
QString searchPrompt(std::optional<SidebarItem> section);

} // namespace DetailTexts
