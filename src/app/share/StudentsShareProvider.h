#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/share/MainShareContext.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

// The students section's offer: the list as filtered and searched, and, while the
// record of the one selected student is open, that student's attendance and grade
// sheets of the year chosen in the record.
namespace StudentsShareProvider {

using Pane = StudentExportChoice::Pane;

ShareProvider make(const MainShareContext& context, const MainShareState& state);

// The sheets of the pane's student and year, through the options shown; the grade
// sheet keeps only the user's courses when "studentDetail.myCoursesOnly" is on and
// the user's teacher is known. Database errors reach the caller.
QCoro::Task<StudentAttendanceSheet> attendanceSheet(MainShareContext context, Pane pane);
QCoro::Task<StudentGradeSheet> gradeSheet(MainShareContext context, Pane pane);
// Whether the pane's grade sheet carries a comment; false when the read fails.
QCoro::Task<bool> hasComments(MainShareContext context, Pane pane);

} // namespace StudentsShareProvider
