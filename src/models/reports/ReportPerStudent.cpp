/*
 * Builds the per-student metrics in two passes and joins them in memory. The first query reads
 * grades or attendance records without their students and folds them into a hash keyed by student
 * id; the second reads the year's enrolled students in id order and looks each one up there. The
 * conditions must therefore be parted beforehand: those on the record go into the first query,
 * those on the student into the second. A student without a matching aggregate gives no row.
 */
#include "models/reports/ReportPerStudent.h"

#include <algorithm>

#include <QHash>

#include "db/Database.h"
#include "models/reports/ReportRows.h"

namespace ReportPerStudent {

using namespace ReportFragments;
using namespace ReportRows;

namespace {

// The year's enrolled students that pass the conditions on the student, by id; the
// year is the query's first argument.
QString yearStudents(const SplitConditions& split)
{
    // The year's placeholder stands in the join, ahead of those of the WHERE, so callers pass the
    // year before the arguments of split.perStudent. "WHERE 1=1" gives whereSQL a term to append
    // its " AND ..." to. The constant value and data_points only keep the column names of the
    // report queries; callers set both from their hash.
    return QStringLiteral("SELECT ") + studentColumns
        + QStringLiteral(", se.class_group AS class_group, 0.0 AS value, 0 AS data_points FROM students s"
                         " CROSS JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? WHERE 1=1")
        + whereSQL(split.perStudent) + QStringLiteral(" ORDER BY s.id");
}

// The key of a student id read from a row, valid while the row is.
QByteArray keyOf(QAnyStringView id)
{
    // Wraps the view's bytes without copying them, so a lookup allocates no text. The key is the
    // raw bytes, whatever their encoding: an id matches only if both queries deliver it in the
    // same one.
    return QByteArray::fromRawData(static_cast<const char*>(id.data()), id.size_bytes());
}

} // namespace

std::optional<SplitConditions> splitByLevel(const QList<ReportFragment>& fragments)
{
    SplitConditions out;
    for (const ReportFragment& fragment : fragments) {
        // A condition that reads both sides can be tested in neither query alone, so the whole
        // split is given up. One that reads neither side goes with the record conditions.
        if (fragment.readsRecord && fragment.readsStudent) {
            return std::nullopt;
        }
        (fragment.readsStudent ? out.perStudent : out.perRecord).append(fragment);
    }
    return out;
}

QList<ReportRow> grades(const SplitConditions& split,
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
    // Only the average drops the evaluations whose maximum is not above 0; the highest and lowest
    // still take in their grades. The placeholders all come from split.perRecord, hence the empty
    // base in makeArguments.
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
        // The lookup borrows the row's bytes, but a stored key must outlive the row, so the
        // insertion makes a deep copy. Storing the borrowed key would leave the hash pointing at
        // bytes that are no longer valid.
        if (found == totals.end()) {
            found = totals.insert(QByteArray(seen.constData(), seen.size()), Totals {});
        }
        Totals& t = *found;
        const double score = realAt(row, 1);
        // The first score seeds both bounds. Starting from the 0 of a fresh Totals would give a
        // lowest of 0 for scores of 12 and 15.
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
        // The column positions need a row to be read from, so they are looked up on the first one
        // and kept for the rest; an empty result never needs them.
        if (!columns) {
            columns.emplace(row.names());
        }
        const QAnyStringView id = row.textViewAt(columns->id);
        const auto t = totals.constFind(QByteArray::fromRawData(static_cast<const char*>(id.data()), id.size_bytes()));
        // An entry exists only once a grade has been counted, so the average never divides by 0.
        // Scores 12, 8 and 16 give an average of 36 / 3 = 12, a highest of 16, a lowest of 8 and 3
        // data points.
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

std::optional<QList<ReportRow>> progression(
    const SplitConditions& split, const ReportMetricParams& params, const QString& year, Database& db)
{
    // The position of a grade in time: its evaluation's date, none when undated, then the grade's
    // id to settle equal dates.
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
        // When just one of the two is undated, that one comes first. Two undated grades skip the
        // date and are ordered by id.
        const bool undated = row.kindAt(2) == ValueKind::Null;
        if (undated != !key.date) {
            return undated;
        }
        if (!undated) {
            // Dates are compared as text, which agrees with time order when they are written year
            // first at a fixed width.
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
        // The comparison above only holds for text, so one date or grade id of another kind voids
        // the whole result, not just that student's.
        if ((dateKind != ValueKind::Null && dateKind != ValueKind::Text) || row.kindAt(1) != ValueKind::Text) {
            ordered = false;
            return false;
        }
        Span& span = spans[row.textAt(0)];
        const double score = realAt(row, 3);
        // The first grade read sets both ends; later ones move an end only if they fall outside
        // it, so the query needs no ORDER BY. Scores of 14 in March, 10 in January and 9 undated,
        // read in that order, leave first at 9 and last at 14: a progression of 5.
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
        // A single grade is both first and last and would show a progression of 0, so at least two
        // are required.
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

QList<ReportRow> attendance(const SplitConditions& split, const QString& year, Database& db)
{
    struct Counts
    {
        qint64 attended = 0;
        qint64 counted = 0;
    };
    QHash<QByteArray, Counts> counts;
    // Each record yields two flags, attended and counted: present and late give 1 and 1, excused
    // gives 0 and 0, and any other status gives 0 and 1.
    const QString records = QStringLiteral("SELECT ar.student_id, ar.status IN ('present', 'late'),"
                                           " ar.status <> 'excused' FROM attendance_sessions sess"
                                           " CROSS JOIN attendance_records ar ON ar.session_id = sess.id"
                                           " JOIN courses c ON c.id = sess.course_id WHERE 1=1")
        + whereSQL(split.perRecord);
    db.visitRows(records, makeArguments({}, split.perRecord), [&](const RowValues& row) {
        const QByteArray seen = keyOf(row.textViewAt(0));
        auto found = counts.find(seen);
        if (found == counts.end()) {
            found = counts.insert(QByteArray(seen.constData(), seen.size()), Counts {});
        }
        // A NULL status makes both flags NULL; it then adds 0 to either count.
        const auto flag
            = [&row](int column) { return row.kindAt(column) == ValueKind::Integer ? row.integerAt(column) : 0; };
        found->attended += flag(1);
        found->counted += flag(2);
        return true;
    });
    QList<ReportRow> out;
    std::optional<Columns> columns;
    db.visitRows(yearStudents(split), makeArguments({ year }, split.perStudent), [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        const auto c = counts.constFind(keyOf(row.textViewAt(columns->id)));
        // Students whose records are all excused have nothing to divide by and are left out. Two
        // present, one late, one absent and one excused give 3 attended of 4 counted: 75.0, with 4
        // data points.
        if (c != counts.constEnd() && c->counted > 0) {
            ReportRow r = studentRow(row, *columns);
            r.value = 100.0 * double(c->attended) / double(c->counted);
            r.dataPointCount = int(c->counted);
            out.append(std::move(r));
        }
        return true;
    });
    return out;
}

} // namespace ReportPerStudent
