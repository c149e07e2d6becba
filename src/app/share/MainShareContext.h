#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "services/core/QueueSource.h"
#include "services/core/ShareCenter.h"
#include "views/shell/MainShareState.h"

class ActiveOptions;
class AttendanceViewModel;
class CoursesViewModel;
class EditAccess;
class GradesViewModel;
class OptionFilter;
class ScheduleViewModel;
class Settings;
class StudentsViewModel;
class TeachersViewModel;
class YearService;

// The stores and services the main window's share providers read. A provider keeps
// a copy; the objects outlive every window.
struct MainShareContext
{
    StudentsViewModel* students = nullptr;
    CoursesViewModel* courses = nullptr;
    AttendanceViewModel* attendance = nullptr;
    GradesViewModel* grades = nullptr;
    TeachersViewModel* teachers = nullptr;
    ScheduleViewModel* schedule = nullptr;
    YearService* years = nullptr;
    ActiveOptions* options = nullptr;
    EditAccess* access = nullptr;
    Settings* settings = nullptr;
    ShareCenter* center = nullptr;
    QueueSource queue;
    // The search text of the window's list column at the moment of asking.
    std::function<QString()> currentSearch;

    QString searchText() const { return currentSearch ? currentSearch() : QString(); }

    // The viewed year's id, else the active year's, else "".
    QString yearId() const;
    // The viewed year's label, else "".
    QString yearLabel() const;
    // The options shown on this computer, for every read of an export.
    OptionFilter optionFilter() const;
};

// The pieces every provider of the main window shares.
namespace MainShare {

inline const QString kIncludeComments = QStringLiteral("preferences.export.includeComments");

// A one-sheet workbook ("Feuille1") of the table, as UTF-8 bytes.
QByteArray workbookBytes(const ShareTable& table);
// The document of a table in the format: CSV with its byte-order mark, the workbook,
// or `pdf` for a PDF.
ExportDocument document(ExportFormat format, const ShareTable& table, const QByteArray& pdf);
// "étudiant" below 2, else "étudiants" (and the like).
QString counted(int count, const QString& one, const QString& many);
// The description of an exception thrown by a read or a writer.
QString describe(const std::exception& error);
// Pdf, Xlsx, Csv.
QList<ExportFormat> formats();
// The scopes of a list screen with `chosen` of its `total` rows selected: the one row
// (`oneId`, `oneLabel`), the selection, then the whole list when it holds more; the
// provider's default is the first, and a single scope is no choice (none kept).
void setListScopes(ShareProvider& provider, const QString& oneId, const QString& oneLabel, int chosen, int total);

} // namespace MainShare
