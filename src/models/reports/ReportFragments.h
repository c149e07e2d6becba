#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QVariantList>

#include "models/reports/Report.h"

// One boolean SQL condition of a report query and the values of its "?" placeholders,
// in the order they occur. The text is fixed by the program: condition values travel
// only as arguments. The builder also records which rows the condition reads, so that
// a query may test it where those rows are read.
struct ReportFragment
{
    QString sql;
    QVariantList arguments;
    // The aggregated record: a grade's evaluation and course, or an attendance record's
    // session and course.
    bool readsRecord = false;
    // The student or the enrolment joined.
    bool readsStudent = false;

    bool operator==(const ReportFragment& other) const = default;
};

// The enrolment year the conditions compare with: the joined enrolment's column
// ("se.year_id") when none is given, else that year bound as a value, for a query that
// reads the records without their enrolment.
using BoundYear = std::optional<QString>;

// The pieces of the report queries built from a definition's conditions. Aliases the
// queries set: s students, se student_enrollments, c courses, e evaluations (grade
// metrics), sess attendance_sessions (attendance rate). Pure functions.
namespace ReportFragments {

// The enrolment year of the report: the value of the first "year is" condition when it
// is a year id (possibly empty), else "".
QString enrollmentYearId(const QList<ReportCriterion>& criteria);

// A year condition on the dates of `alias` ("e" or "sess"); none without a year id.
std::optional<ReportFragment> yearFragment(
    const ReportCriterion& criterion, const QString& alias, const BoundYear& enrolmentYear = std::nullopt);
// A period or custom date-range condition on the dates of `alias`; none when incomplete.
std::optional<ReportFragment> periodFragment(
    const ReportCriterion& criterion, const QString& alias, const BoundYear& enrolmentYear = std::nullopt);

std::optional<ReportFragment> gradeFragment(
    const ReportCriterion& criterion, const QString& reportYearId, const BoundYear& enrolmentYear = std::nullopt);
QList<ReportFragment> gradeFragments(
    const QList<ReportCriterion>& criteria, const QString& reportYearId, const BoundYear& enrolmentYear = std::nullopt);
QList<ReportFragment> attendanceFragments(
    const QList<ReportCriterion>& criteria, const QString& reportYearId, const BoundYear& enrolmentYear = std::nullopt);
QList<ReportFragment> studentListFragments(const QList<ReportCriterion>& criteria);

// Appended right after the first term of a grade query's WHERE: "" for all, else
// " AND e.eval_type = 'formal'" (or 'informal'), the word chosen by the program.
QString evalTypeClause(EvalTypeFilter filter);
// " AND " and the fragments joined by " AND "; "" for none.
QString whereSQL(const QList<ReportFragment>& fragments);
// The base values, then each fragment's arguments in order, then the extra values.
QVariantList makeArguments(
    const QVariantList& base, const QList<ReportFragment>& fragments, const QVariantList& extra = {});

} // namespace ReportFragments

namespace ReportPeriodSQL {

// The dates of `alias` lie between date(?) and date(?) (first day, last day) and the
// enrolment is of the year in which the date falls: `enrolmentYear` is the SQL of that
// year (the enrolment's column, or "?" for a bound year placed after the two days).
QString rangeClause(const QString& alias, const QString& enrolmentYear = QStringLiteral("se.year_id"));

} // namespace ReportPeriodSQL
