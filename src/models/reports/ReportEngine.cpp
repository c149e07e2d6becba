#include "models/reports/ReportEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QHash>

#include "db/Database.h"
#include "models/reports/ReportFragments.h"

namespace {

using namespace ReportFragments;
using MetricRegistry::ReportPath;

const QString studentColumns
    = QStringLiteral("s.id AS id, s.last_name AS last_name, COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), "
                     "s.first_name) AS first_name, "
                     "s.internal_code AS internal_code, s.branch AS branch");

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

// The named columns of one result row, looked up once per query.
struct Columns
{
    int id = -1, lastName = -1, firstName = -1, code = -1, branch = -1, group = -1, value = -1, points = -1;

    explicit Columns(const QStringList& names)
        : id(int(names.indexOf(QStringLiteral("id"))))
        , lastName(int(names.indexOf(QStringLiteral("last_name"))))
        , firstName(int(names.indexOf(QStringLiteral("first_name"))))
        , code(int(names.indexOf(QStringLiteral("internal_code"))))
        , branch(int(names.indexOf(QStringLiteral("branch"))))
        , group(int(names.indexOf(QStringLiteral("class_group"))))
        , value(int(names.indexOf(QStringLiteral("value"))))
        , points(int(names.indexOf(QStringLiteral("data_points"))))
    {
    }
};

QString textAt(const RowValues& row, int index)
{
    if (index < 0) {
        return {};
    }
    switch (row.kindAt(index)) {
    case ValueKind::Null:
        return {};
    case ValueKind::Integer:
        return QString::number(row.integerAt(index));
    case ValueKind::Real:
        return QString::number(row.realAt(index));
    default:
        return row.textAt(index);
    }
}

double realAt(const RowValues& row, int index)
{
    if (index < 0) {
        return 0;
    }
    const ValueKind kind = row.kindAt(index);
    return kind == ValueKind::Integer || kind == ValueKind::Real ? row.realAt(index) : 0;
}

ReportRow studentRow(const RowValues& row, const Columns& c)
{
    ReportRow out;
    out.id = textAt(row, c.id);
    out.lastName = textAt(row, c.lastName);
    out.firstName = textAt(row, c.firstName);
    out.internalCode = textAt(row, c.code);
    if (c.branch >= 0 && row.kindAt(c.branch) == ValueKind::Integer && row.integerAt(c.branch) >= 1
        && row.integerAt(c.branch) <= std::numeric_limits<int>::max()) {
        out.branch = Branch { int(row.integerAt(c.branch)) };
    }
    if (c.group >= 0 && row.kindAt(c.group) != ValueKind::Null) {
        out.classGroup = textAt(row, c.group);
    }
    return out;
}

QList<ReportRow> fetchRows(Database& db, const QString& sql, const QVariantList& args)
{
    QList<ReportRow> rows;
    std::optional<Columns> columns;
    db.visitRows(sql, args, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        ReportRow r = studentRow(row, *columns);
        r.value = realAt(row, columns->value);
        r.dataPointCount = int(realAt(row, columns->points));
        rows.append(std::move(r));
        return true;
    });
    return rows;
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

// The conditions of an aggregate over one enrolment year, parted into those on the
// aggregated record (a grade: evaluation, course; an attendance record: session,
// course) and those on the student (student, enrolment), the year compared with
// bound in place of the enrolment's column.
struct SplitConditions
{
    QList<ReportFragment> perRecord;
    QList<ReportFragment> perStudent;
};

// None when a condition reads both sides.
std::optional<SplitConditions> splitByLevel(const QList<ReportFragment>& fragments)
{
    SplitConditions out;
    for (const ReportFragment& fragment : fragments) {
        if (fragment.readsRecord && fragment.readsStudent) {
            return std::nullopt;
        }
        (fragment.readsStudent ? out.perStudent : out.perRecord).append(fragment);
    }
    return out;
}

// The conditions of a grade metric over the enrolment year `year`, parted by level.
std::optional<SplitConditions> gradeConditionsOfYear(const QList<ReportCriterion>& criteria,
    const QString& reportYearId,
    const OptionFilter& options,
    const QString& year)
{
    QList<ReportFragment> fragments = optionFragments(options, true);
    fragments.append(gradeFragments(criteria, reportYearId, year));
    return splitByLevel(fragments);
}

// The rows of an aggregate computed per student first: `perRecord` (its WHERE open, its
// per-record conditions appended) grouped by `studentColumn` as "x", then each student
// and the enrolment of `year` read once, kept where `kept` holds and the per-student
// conditions do, with `values` read from "x".
QList<ReportRow> fetchPerStudent(Database& db,
    const QString& values,
    const QString& perRecord,
    const QString& studentColumn,
    const QString& kept,
    const SplitConditions& split,
    const QString& year)
{
    const QString sql = QStringLiteral("SELECT ") + studentColumns + QStringLiteral(", se.class_group AS class_group, ")
        + values + QStringLiteral(" FROM (") + perRecord + whereSQL(split.perRecord) + QStringLiteral(" GROUP BY ")
        + studentColumn
        + QStringLiteral(") x CROSS JOIN students s ON s.id = x.sid"
                         " CROSS JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? WHERE ")
        + kept + whereSQL(split.perStudent) + QStringLiteral(" ORDER BY s.id");
    return fetchRows(db, sql, makeArguments({}, split.perRecord, makeArguments({ year }, split.perStudent)));
}

enum class GradeAggregate { Average, Highest, Lowest };

// The grade aggregate over one enrolment year with conditions parted by level: the
// grades of the evaluations kept are read once, in the order of the index by
// evaluation, without their students, each student's aggregate kept as they come
// (summed in the order read); then the students of the year are read once.
// The year's enrolled students that pass the conditions on the student, by id; the
// year is the query's first argument.
QString yearStudents(const SplitConditions& split)
{
    return QStringLiteral("SELECT ") + studentColumns
        + QStringLiteral(", se.class_group AS class_group, 0.0 AS value, 0 AS data_points FROM students s"
                         " CROSS JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? WHERE 1=1")
        + whereSQL(split.perStudent) + QStringLiteral(" ORDER BY s.id");
}

QList<ReportRow> gradeAggregatePerStudent(const SplitConditions& split,
    const ReportMetricParams& params,
    const QString& year,
    GradeAggregate aggregate,
    Database& db)
{
    struct Totals
    {
        double sum = 0;
        double lowest = 0;
        double highest = 0;
        int grades = 0;
    };
    QHash<QByteArray, Totals> totals;
    const QString grades = QStringLiteral("SELECT g.student_id, g.score FROM evaluations e"
                                          " CROSS JOIN grades g ON g.evaluation_id = e.id"
                                          " JOIN courses c ON c.id = e.course_id WHERE 1=1")
        + evalTypeClause(params.evalTypeFilter)
        + (aggregate == GradeAggregate::Average ? QStringLiteral(" AND e.max_score > 0") : QString())
        + whereSQL(split.perRecord);
    db.visitRows(grades, makeArguments({}, split.perRecord), [&](const RowValues& row) {
        const QAnyStringView student = row.textViewAt(0);
        const QByteArray seen = QByteArray::fromRawData(static_cast<const char*>(student.data()), student.size_bytes());
        auto found = totals.find(seen);
        if (found == totals.end()) {
            found = totals.insert(QByteArray(seen.constData(), seen.size()), Totals {});
        }
        Totals& t = *found;
        const double score = realAt(row, 1);
        if (t.grades == 0) {
            t.lowest = score;
            t.highest = score;
        } else {
            t.lowest = std::min(t.lowest, score);
            t.highest = std::max(t.highest, score);
        }
        t.sum += score;
        ++t.grades;
        return true;
    });
    QList<ReportRow> out;
    const QString students = yearStudents(split);
    std::optional<Columns> columns;
    db.visitRows(students, makeArguments({ year }, split.perStudent), [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        const QAnyStringView id = row.textViewAt(columns->id);
        const auto t = totals.constFind(QByteArray::fromRawData(static_cast<const char*>(id.data()), id.size_bytes()));
        if (t != totals.constEnd()) {
            ReportRow r = studentRow(row, *columns);
            switch (aggregate) {
            case GradeAggregate::Average:
                r.value = t->sum / t->grades;
                break;
            case GradeAggregate::Highest:
                r.value = t->highest;
                break;
            case GradeAggregate::Lowest:
                r.value = t->lowest;
                break;
            }
            r.dataPointCount = t->grades;
            out.append(std::move(r));
        }
        return true;
    });
    return out;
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
            return gradeAggregatePerStudent(*split, params, year, kind, db);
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

// The progression over one enrolment year with conditions parted by level: the grades
// are read once without the students, each student's first and last grade kept as they
// come (earliest date first, an undated evaluation before every date, then the grade's
// id), then the students of the year are read once. None when a date is neither text
// nor empty, which the ordering of the general query alone handles.
std::optional<QList<ReportRow>> progressionPerStudent(
    const SplitConditions& split, const ReportMetricParams& params, const QString& year, Database& db)
{
    struct Key
    {
        std::optional<QString> date;
        QString grade;
    };
    struct Span
    {
        Key firstKey;
        Key lastKey;
        double first = 0;
        double last = 0;
        int grades = 0;
    };
    // Whether the grade (date, id) comes before `key`.
    const auto before = [](const RowValues& row, const Key& key) {
        const bool undated = row.kindAt(2) == ValueKind::Null;
        if (undated != !key.date) {
            return undated;
        }
        if (!undated) {
            const int byDate = QAnyStringView::compare(row.textViewAt(2), *key.date);
            if (byDate != 0) {
                return byDate < 0;
            }
        }
        return QAnyStringView::compare(row.textViewAt(1), key.grade) < 0;
    };
    const auto keyOf = [](const RowValues& row) {
        return Key { row.kindAt(2) == ValueKind::Null ? std::nullopt : std::optional<QString>(row.textAt(2)),
            row.textAt(1) };
    };
    QHash<QString, Span> spans;
    bool ordered = true;
    const QString grades = QStringLiteral("SELECT g.student_id, g.id, e.date, g.score FROM evaluations e"
                                          " CROSS JOIN grades g ON g.evaluation_id = e.id"
                                          " JOIN courses c ON c.id = e.course_id WHERE 1=1")
        + evalTypeClause(params.evalTypeFilter) + whereSQL(split.perRecord);
    db.visitRows(grades, makeArguments({}, split.perRecord), [&](const RowValues& row) {
        const ValueKind dateKind = row.kindAt(2);
        if ((dateKind != ValueKind::Null && dateKind != ValueKind::Text) || row.kindAt(1) != ValueKind::Text) {
            ordered = false;
            return false;
        }
        Span& span = spans[row.textAt(0)];
        const double score = realAt(row, 3);
        if (span.grades == 0 || before(row, span.firstKey)) {
            span.firstKey = keyOf(row);
            span.first = score;
        }
        if (span.grades == 0 || !before(row, span.lastKey)) {
            span.lastKey = keyOf(row);
            span.last = score;
        }
        ++span.grades;
        return true;
    });
    if (!ordered) {
        return std::nullopt;
    }
    QList<ReportRow> out;
    const QString students = yearStudents(split);
    std::optional<Columns> columns;
    db.visitRows(students, makeArguments({ year }, split.perStudent), [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        const auto span = spans.constFind(row.textAt(columns->id));
        if (span != spans.constEnd() && span->grades >= 2) {
            ReportRow r = studentRow(row, *columns);
            r.value = span->last - span->first;
            r.dataPointCount = span->grades;
            out.append(std::move(r));
        }
        return true;
    });
    return out;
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
            if (std::optional<QList<ReportRow>> rows = progressionPerStudent(*split, params, year, db)) {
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
        split = splitByLevel(bound);
    }
    if (split) {
        // As for the grades: each student's records are counted first, then the student
        // and the enrolment of the year are read once.
        return fetchPerStudent(db,
            QStringLiteral("100.0 * x.attended / NULLIF(x.counted, 0) AS value, x.counted AS data_points"),
            QStringLiteral("SELECT ar.student_id AS sid, SUM(ar.status IN ('present', 'late')) AS attended,"
                           " SUM(ar.status <> 'excused') AS counted FROM attendance_sessions sess"
                           " CROSS JOIN attendance_records ar ON ar.session_id = sess.id"
                           " JOIN courses c ON c.id = sess.course_id WHERE 1=1"),
            QStringLiteral("ar.student_id"),
            QStringLiteral("x.counted > 0"),
            *split,
            year);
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
