// Saved reports on the benchmark school's active year: each metric run through the
// reports store (one read on the queue, the engine's query), with the year alone and
// with three more conditions, against one hand-written SQL query giving the same rows.
// Goals: at most 1.5 times the reference, and under 300 ms on the 1x school.
//
// The references, forms tried (the plain query alone, medians of 3-5 on a busy machine,
// 1x / 4x; "year" is the year alone, "three" the year and three more conditions):
// - the grade metrics (average; the maximum alike): every grade joined to its student
//   and enrolment, then grouped (the form first written), year 1115 ms / -, three 393 /
//   - ms; aggregated per student first (grades by the evaluation index, grouped, then
//   joined to the student and the enrolment of the year), year 560 / 2346, three 128 /
//   956 ms; per student first by the student index, each grade tested against the set
//   of evaluations kept (no sort to group), year 369 / 2048, three 286 / 1482 ms.
//   Kept: the student index for the year, the evaluation index for three conditions.
// - the progression: one window over the grades joined to the students, year 3764 /
//   20645, three 1223 / 5703 ms; the window over the grades alone, then joined, year
//   2437 / 10030, three 592 / - ms: kept.
// - the attendance rate: every record joined, then grouped, year 1194 / 6251, three 166
//   / - ms; per student first by the session index, year 218 / 1075, three 57 / - ms:
//   kept; per student by the student index, year 239 / 949, three 153 / - ms.
// - the student list (the plain query alone, medians, 1x / 4x):
// - year alone: the year's enrolments by their year index, each student by its key,
//   9.9 / 44.6 ms; the students scanned, each one's enrolment of the year by the unique
//   (student, year) index, 8.1 / 45.8 ms; the same from the index of archived students,
//   7.7 / 46.6 ms. Even: the enrolments first is kept.
// - three conditions (option 1, not group BAC1A, not last year; about 500 rows at every
//   size): the year's enrolments first, 2.4 / 15.3 ms, reads every student of the year
//   (EXPLAIN QUERY PLAN: SEARCH se USING INDEX idx_enrollments_year, SEARCH s USING
//   INDEX sqlite_autoindex_students_1), its time growing with the school; the students
//   first from the index of archived students, 1.5 / 5.7 ms; the students scanned (NOT
//   INDEXED: most students are not archived) then the enrolment of the year by the
//   unique index, 1.3 / 4.2 ms: the one kept; the option's students materialised first,
//   2.0 ms at 1x.
#include <algorithm>
#include <cmath>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "db/Database.h"
#include "models/reports/ReportDraft.h"
#include "platform/MemoryTuning.h"
#include "services/reports/ReportsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using BenchSchool::waitInLoop;
using A = CriterionAttribute;
using O = CriterionOperator;
using M = ReportMetricType;

struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<ReportsViewModel> store;
    std::unique_ptr<Database> reference;
    QString yearId;
    QString previousYearId;
    QString periodId; // the active year's Q1

    explicit Bench(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        openDatabase();
        ReportsViewModel::Inputs inputs;
        inputs.queue = fixedQueue(database->queue());
        inputs.options = []() { return OptionFilter(); };
        inputs.yearId = [this]() { return std::optional<QString>(yearId); };
        store = std::make_unique<ReportsViewModel>(*database, inputs, nullptr, loads);
        reference = Reference::open(path);
        yearId = reference->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        previousYearId = reference
                             ->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 0 "
                                                         "ORDER BY label DESC LIMIT 1"))
                             .toString();
        periodId = reference
                       ->fetchValue(QStringLiteral("SELECT id FROM academic_periods WHERE year_id = ? AND type = 'Q1'"),
                           { yearId })
                       .toString();
    }
};

// One row as both sides give it, the value to a millionth (sums taken in another
// order may differ in the last bits).
struct Line
{
    QString id, lastName, firstName, code, group;
    int branch = 0;
    qint64 value = 0;
    int points = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

QList<Line> sorted(QList<Line> lines)
{
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.id < b.id; });
    return lines;
}

qint64 millionths(double value)
{
    return qint64(std::llround(value * 1e6));
}

QCoro::Task<> runInto(ReportsViewModel* store, Report report, QList<ReportRow>* out)
{
    *out = co_await store->run(std::move(report));
}

QList<Line> storeLines(Bench& b, const Report& report)
{
    QList<ReportRow> rows;
    waitInLoop(runInto(b.store.get(), report, &rows));
    QList<Line> out;
    out.reserve(rows.size());
    for (const ReportRow& r : rows) {
        out.append(Line { r.id,
            r.lastName,
            r.firstName,
            r.internalCode,
            r.classGroup.value_or(QStringLiteral("-")),
            r.branch ? r.branch->number : 0,
            millionths(r.value),
            r.dataPointCount });
    }
    return sorted(out);
}

QList<Line> referenceLines(Bench& b, const QString& sql, const QVariantList& args)
{
    QList<Line> out;
    b.reference->visitRows(sql, args, [&out](const RowValues& row) {
        Line l;
        l.id = row.textAt(0);
        l.lastName = row.textAt(1);
        l.firstName = row.textAt(2);
        l.code = row.textAt(3);
        l.branch = row.kindAt(4) == ValueKind::Integer ? int(row.integerAt(4)) : 0;
        l.group = row.kindAt(5) == ValueKind::Null ? QStringLiteral("-") : row.textAt(5);
        l.value = row.kindAt(6) == ValueKind::Null ? 0 : millionths(row.realAt(6));
        l.points = int(row.integerAt(7));
        out.append(l);
        return true;
    });
    return sorted(out);
}

QString describe(const QList<Line>& lines)
{
    qint64 sum = 0;
    qint64 points = 0;
    for (const Line& l : lines) {
        sum += l.value;
        points += l.points;
    }
    return QStringLiteral("%1 rows, values %2, points %3").arg(lines.size()).arg(sum).arg(points);
}

ReportCriterion condition(CriterionAttribute attribute, CriterionOperator op, CriterionValue value)
{
    ReportCriterion c = ReportCriterion::makeDefault(attribute);
    c.op = op;
    c.value = std::move(value);
    return c;
}

// The year alone, or the year and three more conditions.
Report makeReport(const Bench& b, M metric, bool filtered)
{
    ReportDraft draft = ReportDraft::makeNew(b.yearId);
    draft.name = QStringLiteral("Banc");
    draft.metricType = metric;
    if (filtered && metric == M::StudentList) {
        draft.criteria.append(condition(A::Branch, O::Is, CriterionValue::branchId(1)));
        draft.criteria.append(condition(A::ClassGroup, O::IsNot, CriterionValue::groupName("BAC1A")));
        draft.criteria.append(condition(A::Year, O::IsNot, CriterionValue::yearId(b.previousYearId)));
    } else if (filtered) {
        draft.criteria.append(condition(A::Period, O::Is, CriterionValue::periodId(b.periodId)));
        draft.criteria.append(condition(A::ClassGroup, O::IsNot, CriterionValue::groupName("BAC1A")));
        draft.criteria.append(condition(A::MetricValue, O::GreaterThanOrEqual, CriterionValue::number(10)));
    }
    return draft.toReport(QStringLiteral("2025-10-01T08:00:00Z"));
}

const QString columns = QStringLiteral(
    "s.id, s.last_name, COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name), s.internal_code, s.branch, "
    "se.class_group");

// The grades or sessions (date column `day`) the year keeps: dated in its span or in no
// period at all; with the period, dated in the period.
QString dated(const QString& day, bool filtered)
{
    if (filtered) {
        return QStringLiteral(" AND date(%1) BETWEEN (SELECT date(start_date) FROM academic_periods WHERE id = ?2)"
                              " AND (SELECT date(end_date) FROM academic_periods WHERE id = ?2)")
            .arg(day);
    }
    return QStringLiteral(
        " AND (date(%1) BETWEEN (SELECT MIN(date(start_date)) FROM academic_periods WHERE year_id = ?1)"
        " AND (SELECT MAX(date(end_date)) FROM academic_periods WHERE year_id = ?1)"
        " OR NOT EXISTS (SELECT 1 FROM academic_periods ap WHERE date(%1) BETWEEN"
        " date(ap.start_date) AND date(ap.end_date)))")
        .arg(day);
}

// Each student's figures `perStudent` (a query giving sid, value, n) joined to the
// student and the enrolment of the year, kept under the group and value conditions.
QString joinedToStudents(const QString& perStudent, bool filtered)
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(", x.value, x.n FROM (") + perStudent
        + QStringLiteral(") x CROSS JOIN students s ON s.id = x.sid"
                         " CROSS JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ?1 WHERE x.n > 0")
        + (filtered ? QStringLiteral(" AND se.class_group <> 'BAC1A' AND x.value >= 10") : QString());
}

QString referenceSQL(M metric, bool filtered)
{
    switch (metric) {
    case M::StudentList:
        if (filtered) {
            return QStringLiteral("SELECT ") + columns
                + QStringLiteral(", 0.0, 0 FROM students s NOT INDEXED CROSS JOIN student_enrollments se"
                                 " ON se.student_id = s.id AND se.year_id = ?1"
                                 " WHERE s.is_archived = 0 AND s.branch = 1 AND se.class_group <> 'BAC1A'"
                                 " AND se.year_id <> ?2 ORDER BY se.class_group, s.last_name, 3");
        }
        return QStringLiteral("SELECT ") + columns
            + QStringLiteral(", 0.0, 0 FROM student_enrollments se JOIN students s ON s.id = se.student_id"
                             " WHERE se.year_id = ?1 AND s.is_archived = 0 ORDER BY se.class_group, s.last_name, 3");
    case M::AverageScore:
    case M::MaxScore:
    case M::MinScore: {
        const QString aggregate = metric == M::AverageScore ? QStringLiteral("AVG")
            : metric == M::MaxScore                         ? QStringLiteral("MAX")
                                                            : QStringLiteral("MIN");
        const QString scored = metric == M::AverageScore ? QStringLiteral(" AND e.max_score > 0") : QString();
        const QString perStudent = QStringLiteral("SELECT g.student_id AS sid, ") + aggregate
            + QStringLiteral("(g.score) AS value, COUNT(*) AS n");
        if (filtered) {
            // The period's evaluations by the date, their grades by the evaluation index.
            return joinedToStudents(perStudent
                    + QStringLiteral(" FROM evaluations e CROSS JOIN grades g ON g.evaluation_id = e.id WHERE 1")
                    + scored + dated(QStringLiteral("e.date"), true) + QStringLiteral(" GROUP BY g.student_id"),
                true);
        }
        // Most evaluations are kept: the grades in student order by the student index, each
        // tested against the set of evaluations kept, so that no sort is needed to group.
        return joinedToStudents(perStudent
                + QStringLiteral(" FROM grades g INDEXED BY idx_grades_student_evaluation_score WHERE g.evaluation_id"
                                 " IN (SELECT e.id FROM evaluations e WHERE 1")
                + scored + dated(QStringLiteral("e.date"), false) + QStringLiteral(") GROUP BY g.student_id"),
            false);
    }
    case M::Progression:
        // One window over the grades alone, so that they are sorted once for the first, the
        // last and the count, before the students are joined.
        return joinedToStudents(
            QStringLiteral("SELECT sid, ls - fs AS value, n FROM (SELECT g.student_id AS sid,"
                           " FIRST_VALUE(g.score) OVER w AS fs, LAST_VALUE(g.score) OVER w AS ls,"
                           " COUNT(*) OVER w AS n, ROW_NUMBER() OVER w AS rn"
                           " FROM evaluations e CROSS JOIN grades g ON g.evaluation_id = e.id WHERE 1")
                + dated(QStringLiteral("e.date"), filtered)
                + QStringLiteral(" WINDOW w AS (PARTITION BY g.student_id ORDER BY e.date, g.id"
                                 " ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)) WHERE rn = 1 AND n >= 2"),
            filtered);
    case M::AttendanceRate:
        break;
    }
    return joinedToStudents(
        QStringLiteral("SELECT sid, 100.0 * attended / n AS value, n FROM (SELECT ar.student_id AS sid,"
                       " SUM(ar.status IN ('present', 'late')) AS attended,"
                       " SUM(ar.status <> 'excused') AS n FROM attendance_sessions sess"
                       " CROSS JOIN attendance_records ar ON ar.session_id = sess.id WHERE 1")
            + dated(QStringLiteral("sess.date"), filtered) + QStringLiteral(" GROUP BY ar.student_id)"),
        filtered);
}

void runMetric(benchmark::State& state, M metric, bool filtered)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    const Report report = makeReport(b, metric, filtered);
    const QString sql = referenceSQL(metric, filtered);
    const QVariantList args { b.yearId, metric == M::StudentList ? b.previousYearId : b.periodId };
    const QVariantList used = sql.contains(QStringLiteral("?2")) ? args : QVariantList { b.yearId };
    // The store once before timing, so that both sides read pages already in the
    // system's cache: the reference reads the same tables. It is not run before: it takes
    // seconds, many times the store, and a run before each would double the program's time.
    storeLines(b, report);
    qsizetype rows = 0;
    Reference::compare(
        state,
        [&]() {
            auto lines = storeLines(b, report);
            rows = lines.size();
            return lines;
        },
        [&]() { return Reference::onQueueThread(b.database->queue(), [&]() { return referenceLines(b, sql, used); }); },
        describe);
    state.counters["rows"] = double(rows);
}

// The grade and attendance metrics read hundreds of thousands of rows and their
// references take seconds: three timed runs each (the counters give their medians), after
// the store's run that warms the caches.
#define QB_REPORT_BENCH(name, metric, runs)                                                                            \
    void BM_Report##name(benchmark::State& state)                                                                      \
    {                                                                                                                  \
        runMetric(state, metric, false);                                                                               \
    }                                                                                                                  \
    BENCHMARK(BM_Report##name)->Apply(Reference::atScales)->Apply(runs);                                               \
    void BM_Report##name##ThreeConditions(benchmark::State& state)                                                     \
    {                                                                                                                  \
        runMetric(state, metric, true);                                                                                \
    }                                                                                                                  \
    BENCHMARK(BM_Report##name##ThreeConditions)->Apply(Reference::atScales)->Apply(runs);

void untilSteady(benchmark::internal::Benchmark*) { }
void threeTimed(benchmark::internal::Benchmark* b)
{
    b->Iterations(3);
}

QB_REPORT_BENCH(StudentList, M::StudentList, untilSteady)
QB_REPORT_BENCH(AverageScore, M::AverageScore, threeTimed)
QB_REPORT_BENCH(Progression, M::Progression, threeTimed)
QB_REPORT_BENCH(MaxScore, M::MaxScore, threeTimed)
QB_REPORT_BENCH(MinScore, M::MinScore, threeTimed)
QB_REPORT_BENCH(AttendanceRate, M::AttendanceRate, threeTimed)

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    QCoreApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
