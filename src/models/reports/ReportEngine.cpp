#include "models/reports/ReportEngine.h"

#include <algorithm>
#include <cmath>

#include "db/Database.h"
#include "models/reports/ReportFragments.h"
#include "models/reports/ReportPerStudent.h"
#include "models/reports/ReportRows.h"

namespace {

using namespace ReportFragments;
using namespace ReportRows;
using MetricRegistry::ReportPath;
using ReportPerStudent::GradeAggregate;
using ReportPerStudent::SplitConditions;

// The join of the enrolments, restricted to the report's enrolment year when it has one.
// With the year, the students are read first and each one's enrolment of the year found
// by the unique (student, year) index: the conditions on the student (option, archived)
// then leave most students out before any enrolment is read, where starting from the
// year's enrolments would read every student of the year.
QString enrollmentJoin(const QString& enrollmentYear)
{
    if (enrollmentYear.isEmpty()) {
        return QStringLiteral(" FROM students s JOIN student_enrollments se ON se.student_id = s.id");
    }
    return QStringLiteral(
        " FROM students s CROSS JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ?");
}

// The enrolments joined after the grades or records of their student.
QString enrollmentOf(const QString& enrollmentYear)
{
    QString join = QStringLiteral(" CROSS JOIN student_enrollments se ON se.student_id = s.id");
    if (!enrollmentYear.isEmpty()) {
        join += QStringLiteral(" AND se.year_id = ?");
    }
    return join;
}

QVariantList baseArguments(const QString& enrollmentYear)
{
    return enrollmentYear.isEmpty() ? QVariantList {} : QVariantList { enrollmentYear };
}

QList<ReportFragment> optionFragments(const OptionFilter& options, bool withCourse)
{
    QList<ReportFragment> out { ReportFragment { options.studentClause(QStringLiteral("s")), {}, false, true } };
    if (withCourse) {
        out.append(ReportFragment { options.courseClause(QStringLiteral("c.id")), {}, true, false });
    }
    return out;
}

// The joins and conditions shared by the grade metrics: the FROM clause and the WHERE
// clause, with their arguments.
struct GradeQuery
{
    QString from;
    QString where;
    QVariantList arguments;
};

GradeQuery gradeQuery(const QList<ReportCriterion>& criteria,
    const ReportMetricParams& params,
    const QString& reportYearId,
    const OptionFilter& options,
    bool scoredOnly)
{
    const QString year = enrollmentYearId(criteria);
    QList<ReportFragment> fragments = optionFragments(options, true);
    fragments.append(gradeFragments(criteria, reportYearId));
    GradeQuery q;
    // Driven from the evaluations: their grades come in the order of the index on
    // (evaluation, student, score), which holds every column the aggregates read.
    q.from = QStringLiteral(" FROM evaluations e CROSS JOIN grades g ON g.evaluation_id = e.id"
                            " CROSS JOIN students s ON s.id = g.student_id")
        + enrollmentOf(year) + QStringLiteral(" JOIN courses c ON c.id = e.course_id");
    q.where = QStringLiteral(" WHERE 1=1") + evalTypeClause(params.evalTypeFilter);
    if (scoredOnly) {
        // An evaluation whose maximum is not above 0 has no scale to average on.
        q.where += QStringLiteral(" AND e.max_score > 0");
    }
    q.where += whereSQL(fragments);
    q.arguments = makeArguments(baseArguments(year), fragments);
    return q;
}

// The conditions of a grade metric over the enrolment year `year`, parted by level.
std::optional<SplitConditions> gradeConditionsOfYear(const QList<ReportCriterion>& criteria,
    const QString& reportYearId,
    const OptionFilter& options,
    const QString& year)
{
    QList<ReportFragment> fragments = optionFragments(options, true);
    fragments.append(gradeFragments(criteria, reportYearId, year));
    return ReportPerStudent::splitByLevel(fragments);
}

QList<ReportRow> gradeAggregate(const QList<ReportCriterion>& criteria,
    const ReportMetricParams& params,
    const QString& reportYearId,
    const OptionFilter& options,
    Database& db,
    const QString& aggregate,
    ReportPath path)
{
    const bool average = aggregate == QLatin1String("AVG");
    const QString year = enrollmentYearId(criteria);
    if (!year.isEmpty() && path == ReportPath::Fastest) {
        if (const std::optional<SplitConditions> split = gradeConditionsOfYear(criteria, reportYearId, options, year)) {
            // Each student's grades are aggregated as they come, the student and the one
            // enrolment of the year read once per student instead of once per grade.
            const GradeAggregate kind = average     ? GradeAggregate::Average
                : aggregate == QLatin1String("MAX") ? GradeAggregate::Highest
                                                    : GradeAggregate::Lowest;
            return ReportPerStudent::grades(*split, params, year, kind, db);
        }
    }
    const GradeQuery q = gradeQuery(criteria, params, reportYearId, options, average);
    QString sql;
    if (!enrollmentYearId(criteria).isEmpty()) {
        // One enrolment per student and year: every grade is joined once.
        sql = QStringLiteral("SELECT ") + studentColumns + QStringLiteral(", se.class_group AS class_group, ")
            + aggregate + QStringLiteral("(g.score) AS value, COUNT(*) AS data_points") + q.from + q.where
            + QStringLiteral(" GROUP BY s.id HAVING data_points > 0");
    } else {
        // Several enrolments can be joined per student: each grade counts once.
        sql = QStringLiteral("SELECT ") + studentColumns + QStringLiteral(", x.class_group AS class_group, ")
            + aggregate
            + QStringLiteral("(x.score) AS value, COUNT(*) AS data_points FROM (SELECT s.id AS sid, g.score AS score, "
                             "MAX(se.class_group) AS class_group")
            + q.from + q.where
            + QStringLiteral(" GROUP BY s.id, g.id) x JOIN students s ON s.id = x.sid GROUP BY x.sid"
                             " HAVING data_points > 0");
    }
    return fetchRows(db, sql, q.arguments);
}

QList<ReportRow> progression(const QList<ReportCriterion>& criteria,
    const ReportMetricParams& params,
    const QString& reportYearId,
    const OptionFilter& options,
    Database& db,
    ReportPath path)
{
    const QString year = enrollmentYearId(criteria);
    if (!year.isEmpty() && path == ReportPath::Fastest) {
        if (const std::optional<SplitConditions> split = gradeConditionsOfYear(criteria, reportYearId, options, year)) {
            if (std::optional<QList<ReportRow>> rows = ReportPerStudent::progression(*split, params, year, db)) {
                return std::move(*rows);
            }
        }
    }
    const GradeQuery q = gradeQuery(criteria, params, reportYearId, options, false);
    const QString sql = QStringLiteral("SELECT ") + studentColumns
        + QStringLiteral(", se.class_group AS class_group, g.id AS grade_id, g.score AS score, e.date AS eval_date")
        + q.from + q.where + QStringLiteral(" ORDER BY s.id, e.date, g.id");

    // The rows come student by student, each student's grades in order, and the copies
    // of one grade (one per enrolment joined) next to each other.
    struct Entry
    {
        ReportRow row;
        double first = 0;
        double last = 0;
        int grades = 0;
        QString lastGrade;
    };
    QList<ReportRow> out;
    std::optional<Entry> current;
    const auto flush = [&out, &current]() {
        if (current && current->grades >= 2) {
            current->row.value = current->last - current->first;
            current->row.dataPointCount = current->grades;
            out.append(std::move(current->row));
        }
        current.reset();
    };
    std::optional<Columns> columns;
    int gradeColumn = -1;
    int scoreColumn = -1;
    db.visitRows(sql, q.arguments, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
            gradeColumn = int(row.names().indexOf(QStringLiteral("grade_id")));
            scoreColumn = int(row.names().indexOf(QStringLiteral("score")));
        }
        if (!current || !QAnyStringView::equal(current->row.id, row.textViewAt(columns->id))) {
            flush();
            current.emplace();
            current->row = studentRow(row, *columns);
        }
        QString grade = textAt(row, gradeColumn);
        if (current->grades > 0 && grade == current->lastGrade) {
            return true;
        }
        const double score = realAt(row, scoreColumn);
        if (current->grades == 0) {
            current->first = score;
        }
        current->last = score;
        ++current->grades;
        current->lastGrade = std::move(grade);
        return true;
    });
    flush();
    return out;
}

QList<ReportRow> attendanceRate(const QList<ReportCriterion>& criteria,
    const QString& reportYearId,
    const OptionFilter& options,
    Database& db,
    ReportPath path)
{
    const QString year = enrollmentYearId(criteria);
    std::optional<SplitConditions> split;
    if (!year.isEmpty() && path == ReportPath::Fastest) {
        QList<ReportFragment> bound = optionFragments(options, true);
        bound.append(attendanceFragments(criteria, reportYearId, year));
        split = ReportPerStudent::splitByLevel(bound);
    }
    if (split) {
        // As for the grades: each student's records are counted first, then the student
        // and the enrolment of the year are read once.
        return ReportPerStudent::attendance(*split, year, db);
    }
    QList<ReportFragment> fragments = optionFragments(options, true);
    fragments.append(attendanceFragments(criteria, reportYearId));
    // Joined once per record when the enrolment year is fixed; else each record counts once.
    const QString attended = year.isEmpty()
        ? QStringLiteral("COUNT(DISTINCT CASE WHEN ar.status IN ('present', 'late') THEN ar.id END)")
        : QStringLiteral("SUM(ar.status IN ('present', 'late'))");
    const QString counted = year.isEmpty()
        ? QStringLiteral("COUNT(DISTINCT CASE WHEN ar.status <> 'excused' THEN ar.id END)")
        : QStringLiteral("SUM(ar.status <> 'excused')");
    const QString sql = QStringLiteral("SELECT ") + studentColumns
        + QStringLiteral(", se.class_group AS class_group, 100.0 * ") + attended + QStringLiteral(" / NULLIF(")
        + counted + QStringLiteral(", 0) AS value, ") + counted
        + QStringLiteral(" AS data_points FROM attendance_sessions sess"
                         " CROSS JOIN attendance_records ar ON ar.session_id = sess.id"
                         " CROSS JOIN students s ON s.id = ar.student_id")
        + enrollmentOf(year) + QStringLiteral(" JOIN courses c ON c.id = sess.course_id WHERE 1=1")
        + whereSQL(fragments) + QStringLiteral(" GROUP BY s.id HAVING data_points > 0");
    return fetchRows(db, sql, makeArguments(baseArguments(year), fragments));
}

QList<ReportRow> studentList(const QList<ReportCriterion>& criteria, const OptionFilter& options, Database& db)
{
    const QString year = enrollmentYearId(criteria);
    QList<ReportFragment> fragments = optionFragments(options, false);
    fragments.append(studentListFragments(criteria));
    const QString sql = QStringLiteral("SELECT ") + studentColumns
        + QStringLiteral(", se.class_group AS class_group, 0.0 AS value, 0 AS data_points") + enrollmentJoin(year)
        + QStringLiteral(" WHERE s.is_archived = 0")
        + whereSQL(fragments)
        // One enrolment per student and year: with the year, a student is on one row already.
        + (year.isEmpty() ? QStringLiteral(" GROUP BY s.id") : QString())
        + QStringLiteral(" ORDER BY se.class_group, s.last_name, first_name");
    return fetchRows(db, sql, makeArguments(baseArguments(year), fragments));
}

bool passes(double value, CriterionOperator op, double bound)
{
    switch (op) {
    case CriterionOperator::Is:
        return value == bound;
    case CriterionOperator::IsNot:
        return value != bound;
    case CriterionOperator::LessThan:
        return value < bound;
    case CriterionOperator::LessThanOrEqual:
        return value <= bound;
    case CriterionOperator::GreaterThan:
        return value > bound;
    case CriterionOperator::GreaterThanOrEqual:
        break;
    }
    return value >= bound;
}

} // namespace

namespace MetricRegistry {

QList<ReportRow> computeRows(const QList<ReportCriterion>& criteria,
    const ReportMetricParams& params,
    ReportMetricType metric,
    const QString& reportYearId,
    const OptionFilter& options,
    Database& db,
    ReportPath path)
{
    switch (metric) {
    case ReportMetricType::StudentList:
        return studentList(criteria, options, db);
    case ReportMetricType::AverageScore:
        return gradeAggregate(criteria, params, reportYearId, options, db, QStringLiteral("AVG"), path);
    case ReportMetricType::MaxScore:
        return gradeAggregate(criteria, params, reportYearId, options, db, QStringLiteral("MAX"), path);
    case ReportMetricType::MinScore:
        return gradeAggregate(criteria, params, reportYearId, options, db, QStringLiteral("MIN"), path);
    case ReportMetricType::Progression:
        return progression(criteria, params, reportYearId, options, db, path);
    case ReportMetricType::AttendanceRate:
        break;
    }
    return attendanceRate(criteria, reportYearId, options, db, path);
}

QList<ReportRow> run(const Report& report, const OptionFilter& options, Database& db)
{
    const QList<ReportCriterion> criteria = report.criteria();
    QList<ReportRow> rows = computeRows(criteria, report.metricParams(), report.metricType, report.yearId, options, db);
    if (report.metricType != ReportMetricType::StudentList) {
        rows = applyValueFilters(std::move(rows), criteria);
    }
    return applyTopN(std::move(rows), report.topN, report.topOrder);
}

QList<ReportRow> applyValueFilters(QList<ReportRow> rows, const QList<ReportCriterion>& criteria)
{
    QList<ReportCriterion> bounds;
    for (const ReportCriterion& c : criteria) {
        if (c.attribute == CriterionAttribute::MetricValue && c.value.is(CriterionValue::Tag::Number)) {
            bounds.append(c);
        }
    }
    if (bounds.isEmpty()) {
        return rows;
    }
    rows.removeIf([&bounds](const ReportRow& row) {
        return !std::all_of(bounds.begin(), bounds.end(), [&row](const ReportCriterion& c) {
            return passes(row.value, c.op, c.value.numberValue());
        });
    });
    return rows;
}

QList<ReportRow> applyTopN(QList<ReportRow> rows, std::optional<int> topN, TopOrder order)
{
    if (order == TopOrder::Best) {
        std::stable_sort(
            rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) { return a.value > b.value; });
    } else {
        std::stable_sort(
            rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) { return a.value < b.value; });
    }
    if (topN) {
        const qsizetype keep = std::clamp<qsizetype>(*topN, 0, rows.size());
        rows.resize(keep);
    }
    return rows;
}

} // namespace MetricRegistry

namespace ReportValues {

QString formattedValue(double value, ReportMetricType metric)
{
    if (metric == ReportMetricType::AttendanceRate) {
        return QString::asprintf("%.1f", value);
    }
    constexpr double lower = -9223372036854775808.0;
    if (std::isfinite(value) && value == std::trunc(value) && value >= lower && value < -lower) {
        return QString::number(qint64(value));
    }
    return QString::asprintf("%.2f", value);
}

} // namespace ReportValues
