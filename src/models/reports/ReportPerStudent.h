#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/reports/ReportEngine.h"
#include "models/reports/ReportFragments.h"

class Database;

// The grade and attendance metrics over one enrolment year, each student's records
// aggregated as they are read, without their students, before the year's students are
// read once. They give the rows of the general queries, ordered by student id.
namespace ReportPerStudent {

// The conditions of an aggregate over one enrolment year, parted into those on the
// aggregated record (a grade: evaluation, course; an attendance record: session,
// course) and those on the student (student, enrolment), the year compared with
// bound in place of the enrolment's column.
struct SplitConditions
{
    QList<ReportFragment> perRecord;
    QList<ReportFragment> perStudent;
};

// The conditions parted by the side they read, with the year bound in place of the
// enrolment's column (ReportFragments::BoundYear); none when a condition reads both sides.
std::optional<SplitConditions> splitByLevel(const QList<ReportFragment>& fragments);

enum class GradeAggregate { Average, Highest, Lowest };

// The grade aggregate: the grades of the evaluations kept read once, in the order of the
// index by evaluation, each student's aggregate kept as they come (summed in the order
// read). The average leaves out the evaluations whose maximum is not above 0.
QList<ReportRow> grades(const SplitConditions& split,
    const ReportMetricParams& params,
    const QString& year,
    GradeAggregate aggregate,
    Database& db);

// The progression: each student's first and last grade kept as they come (earliest date
// first, an undated evaluation before every date, then the grade's id). None when a date
// is neither text nor empty, which the ordering of the general query alone handles.
std::optional<QList<ReportRow>> progression(
    const SplitConditions& split, const ReportMetricParams& params, const QString& year, Database& db);

// The attendance rate: each student's attended (present, late) and counted (not
// excused) records; the students with none counted are left out.
QList<ReportRow> attendance(const SplitConditions& split, const QString& year, Database& db);

} // namespace ReportPerStudent
