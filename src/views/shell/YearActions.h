#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/programme/AcademicYear.h"
#include "services/programme/YearService.h"

// The texts and entries of the toolbar's year menu and of its dialogs.
namespace YearActions {

// One entry of the year menu, in menu order.
struct MenuEntry
{
    enum class Kind {
        year, // choose `yearId`
        separator,
        create,
        promote, // a target of the promotion submenu
        remove,
    };
    Kind kind = Kind::year;
    QString text;
    QString symbol;
    QString testId;
    QString yearId;
    bool checked = false;
    bool destructive = false;
};

struct MenuInputs
{
    QList<AcademicYear> years;
    std::optional<AcademicYear> activeYear;
    std::optional<QString> viewingYearId;
    std::optional<AcademicYear> yearOnScreen;
    bool canCreateYear = false; // shared edits of "academic_years", no record
    bool canPromote = false; // shared edits of "student_enrollments", no record
    bool canDeleteYearOnScreen = false; // shared edits of "academic_years" for that year
};

QList<MenuEntry> menu(const MenuInputs& inputs);
// The label of the menu button: the year on screen, or "Aucune année".
QString label(const std::optional<AcademicYear>& yearOnScreen);
QString help(const std::optional<QString>& viewingYearId, const std::optional<AcademicYear>& activeYear);
// The viewed-year id after choosing `chosen`: none for the active year.
std::optional<QString> viewingIdFor(const QString& chosen, const std::optional<AcademicYear>& activeYear);

// The message of the delete confirmation; an impact that could not be measured says so.
// For the active year it names the year that will take its place (`successor`).
QString deletionMessage(const std::optional<YearService::YearDeletionImpact>& impact,
    const std::optional<AcademicYear>& year,
    const std::optional<AcademicYear>& successor = std::nullopt);
QString deletionTitle(const std::optional<AcademicYear>& year);
QString duplicateMessage(const AcademicYear& year);
QString duplicateSelectText(const AcademicYear& year);

} // namespace YearActions
