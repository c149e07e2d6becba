#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include "app/share/MainShareContext.h"
#include "models/courses/Course.h"
#include "platform/AppError.h"
#include "services/courses/CourseShareReads.h"
#include "services/exports/ShareTables.h"

struct CourseSheetPage;

// The courses section's offer: the courses list as filtered and searched, or the
// courses selected in it; the PDF of one course alone is its course sheet.
namespace CoursesShareProvider {

// "La fiche du cours n'a pas pu être dessinée."
class SheetFailure : public AppError
{
public:
    SheetFailure();
};

ShareProvider make(const MainShareContext& context, const MainShareState& state);

// The course list: the visible courses grouped by level, groups concatenated.
QList<Course> listCourses(const MainShareContext& context, const QString& searchText);
// The audience of a course: its options (else its unit's) by label with the unit's level.
QString audience(const MainShareContext& context, const Course& course);
// The line of a course with its team of the year.
CourseLine line(const MainShareContext& context, const Course& course, const QList<CourseTeamEntry>& team);
// The printable sheet of one course of the viewed year.
QCoro::Task<CourseSheetPage> sheetPage(MainShareContext context, Course course, CourseLine line, QString yearLabel);

} // namespace CoursesShareProvider
