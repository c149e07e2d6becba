// The dashboard's statistics of the active year on the benchmark school as generated,
// through the dashboard's own load (one read on the database queue), against the same
// figures asked of SQLite by hand on a connection prepared as the application's: the
// periods of the year, the students enrolled, the courses, the evaluations of the
// year's window, the averages per course name, the attendance per status and the five
// latest evaluations. Once with every option shown, once with two of the six: every
// course then passes the option rule of the courses, and every enrolment, mark and
// record the option rule of its student. Goal: the store within 1.5 times its reference.
//
// Reference forms tried for the averages, the largest read (EXPLAIN QUERY PLAN and time on
// the 1x school): the year's evaluations scanned, each joined to its course by primary key
// and to its marks through the covering index grades(evaluation_id, student_id, score),
// summed per evaluation before the sum per course name, is the one kept; every mark summed
// per evaluation first (the same covering index, whole) and then joined to the year's
// evaluations reads the other years' marks too and took about a quarter more processor
// time. The shown students are materialised once before their marks and records are
// joined to them. Narrower covering indexes, grades(evaluation_id, score) and
// attendance_records(session_id, status), halved each total's time on the 1x school but
// would cost every written mark and record one more index entry, so neither side has
// them. The store reads its two totals in parts at the same time on the queue's helper
// connections (split by the evaluations' and sessions' row numbers); the reference stays
// one plain read on one connection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include <sqlite3.h>

#include <QStringList>

#include "db/Database.h"
#include "models/common/FrenchCollation.h"
#include "services/core/QueueSource.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

// The figures compared: everything the dashboard shows, the bars' names and colours
// and the latest evaluations' rows included. Averages agree to a billionth.
struct Figures
{
    struct Average
    {
        QString name;
        QString colour;
        double value = 0;
    };
    struct Latest
    {
        QString id;
        QString name;
        QString courseName;
        QString date;
        QString type;
        friend bool operator==(const Latest&, const Latest&) = default;
    };

    QStringList periods;
    QString windowStart;
    QString windowEnd;
    qint64 students = 0;
    qint64 courses = 0;
    qint64 evaluations = 0;
    std::optional<double> global;
    QList<std::pair<QString, qint64>> attendance;
    QList<Average> averages;
    QList<Latest> latest;

    static bool close(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); }

    friend bool operator==(const Figures& a, const Figures& b)
    {
        if (a.periods != b.periods || a.windowStart != b.windowStart || a.windowEnd != b.windowEnd
            || a.students != b.students || a.courses != b.courses || a.evaluations != b.evaluations
            || a.global.has_value() != b.global.has_value() || (a.global && !close(*a.global, *b.global))
            || a.attendance != b.attendance || a.latest != b.latest || a.averages.size() != b.averages.size()) {
            return false;
        }
        for (qsizetype i = 0; i < a.averages.size(); ++i) {
            const Average& x = a.averages.at(i);
            const Average& y = b.averages.at(i);
            if (x.name != y.name || x.colour != y.colour || !close(x.value, y.value)) {
                return false;
            }
        }
        return true;
    }
};

QString describe(const Figures& f)
{
    QStringList averages;
    for (const Figures::Average& a : f.averages) {
        averages << QStringLiteral("%1 %2").arg(a.name).arg(a.value, 0, 'g', 12);
    }
    QStringList attendance;
    for (const auto& [status, n] : f.attendance) {
        attendance << QStringLiteral("%1 %2").arg(status).arg(n);
    }
    QStringList latest;
    for (const Figures::Latest& l : f.latest) {
        latest << l.id;
    }
    return QStringLiteral("[%1…%2, %3 students, %4 courses, %5 evaluations, average %6, %7, %8, latest %9]")
        .arg(f.windowStart, f.windowEnd)
        .arg(f.students)
        .arg(f.courses)
        .arg(f.evaluations)
        .arg(f.global ? QString::number(*f.global, 'g', 12) : QStringLiteral("none"),
            attendance.join(QStringLiteral(", ")),
            averages.join(QStringLiteral(", ")),
            latest.join(QStringLiteral(", ")));
}

Figures fromStore(const DashboardStats& stats)
{
    Figures f;
    for (const AcademicPeriod& period : stats.periods) {
        f.periods << period.id;
    }
    f.windowStart = stats.windowStart.value_or(QString());
    f.windowEnd = stats.windowEnd.value_or(QString());
    f.students = stats.studentCount;
    f.courses = stats.courseCount;
    f.evaluations = stats.evaluationCount;
    f.global = stats.globalAverage;
    for (const AttendanceSlice& slice : stats.attendanceTotals) {
        f.attendance.append({ enumText(slice.status), slice.count });
    }
    for (const CourseAvg& average : stats.courseAverages) {
        f.averages.append({ average.courseName, average.courseColor, average.average });
    }
    for (const RecentEval& recent : stats.recentEvaluations) {
        f.latest.append(
            { recent.id, recent.name, recent.courseName, recent.date.value_or(QString()), enumText(recent.evalType) });
    }
    return f;
}

// One statement on the plain connection, its arguments bound as text.
class Statement
{
public:
    Statement(sqlite3* db, const QByteArray& sql, const QList<QByteArray>& args = {})
    {
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr);
        for (int i = 0; i < args.size(); ++i) {
            sqlite3_bind_text(m_stmt, i + 1, args.at(i).constData(), int(args.at(i).size()), SQLITE_TRANSIENT);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool next() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray bytes(int column) const
    {
        return QByteArray(
            reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The option rules written out for the shown options: a course passes when it is given
// in one of them, or is given in none and its unit belongs to no other option; a
// student passes without an option or in one of them.
struct Rules
{
    QByteArray course; // on the course id "c.id"
    QByteArray student; // on the student "st"
};

Rules rulesFor(const QList<int>& options)
{
    if (options.isEmpty()) {
        return { "1", "1" };
    }
    QStringList numbers;
    for (int n : options) {
        numbers << QString::number(n);
    }
    const QByteArray list = numbers.join(QStringLiteral(", ")).toUtf8();
    return { "(EXISTS (SELECT 1 FROM course_branches cb WHERE cb.course_id = c.id AND cb.branch_id IN (" + list
            + ")) OR (NOT EXISTS (SELECT 1 FROM course_branches cb WHERE cb.course_id = c.id) AND NOT EXISTS "
              "(SELECT 1 FROM teaching_units u WHERE u.id = c.teaching_unit_id AND u.branch IS NOT NULL AND u.branch "
              "NOT IN ("
            + list + "))))",
        "(st.branch IS NULL OR st.branch IN (" + list + "))" };
}

// The figures by hand, in one read transaction as the store's.
Figures plainFigures(sqlite3* db, const QByteArray& year, const QList<int>& options)
{
    const Rules rules = rulesFor(options);
    const bool everyone = options.isEmpty();
    Figures f;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        Statement periods(db, "SELECT id FROM academic_periods WHERE year_id = ? ORDER BY start_date", { year });
        while (periods.next()) {
            f.periods << periods.text(0);
        }
    }
    QByteArray from = "0001-01-01";
    QByteArray to = "9999-12-31";
    {
        Statement span(db, "SELECT MIN(start_date), MAX(end_date) FROM academic_periods WHERE year_id = ?", { year });
        if (span.next() && !span.isNull(0)) {
            from = span.bytes(0);
            to = span.bytes(1);
            f.windowStart = span.text(0);
            f.windowEnd = span.text(1);
        }
    }
    {
        // Enrolments are unique per student and year: no DISTINCT needed.
        Statement students(db,
            everyone ? QByteArray("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ?")
                     : "SELECT COUNT(*) FROM student_enrollments se JOIN students st ON st.id = se.student_id "
                       "WHERE se.year_id = ? AND "
                    + rules.student,
            { year });
        f.students = students.next() ? students.integer(0) : 0;
    }
    {
        Statement courses(db, "SELECT COUNT(*) FROM courses c WHERE " + rules.course);
        f.courses = courses.next() ? courses.integer(0) : 0;
    }
    {
        Statement evaluations(db,
            "SELECT COUNT(*) FROM evaluations e JOIN courses c ON c.id = e.course_id WHERE e.date BETWEEN ? AND ? "
            "AND "
                + rules.course,
            { from, to });
        f.evaluations = evaluations.next() ? evaluations.integer(0) : 0;
    }
    // With options, the students shown are listed once and each mark or record is
    // looked up in that list.
    const QByteArray shown = everyone
        ? QByteArray()
        : "WITH shown(id) AS MATERIALIZED (SELECT st.id FROM students st WHERE " + rules.student + ") ";
    const QByteArray shownMarks = everyone ? QByteArray() : "CROSS JOIN shown v ON v.id = g.student_id ";
    const QByteArray shownRecords = everyone ? QByteArray() : "CROSS JOIN shown v ON v.id = ar.student_id ";
    {
        // Each evaluation's points are summed and brought to 20 once, then summed per
        // course name; an evaluation out of zero counts nowhere.
        Statement averages(db,
            shown
                + "SELECT name, MAX(color), SUM(points * 20.0 / max_score), "
                  "SUM(CASE WHEN max_score <> 0 THEN marks ELSE 0 END) FROM ("
                  "SELECT c.name AS name, c.color AS color, e.max_score AS max_score, SUM(g.score) AS points, "
                  "COUNT(*) AS marks FROM evaluations e CROSS JOIN courses c ON c.id = e.course_id "
                  "CROSS JOIN grades g ON g.evaluation_id = e.id "
                + shownMarks + "WHERE e.date BETWEEN ? AND ? AND " + rules.course
                + " GROUP BY e.rowid) GROUP BY name ORDER BY name",
            { from, to });
        double total = 0;
        qint64 marks = 0;
        while (averages.next()) {
            const qint64 count = averages.integer(3);
            if (count <= 0 || averages.isNull(2)) {
                continue;
            }
            total += averages.real(2);
            marks += count;
            f.averages.append({ averages.text(0), averages.text(1), averages.real(2) / double(count) });
        }
        if (marks > 0) {
            f.global = total / double(marks);
        }
        // The chart lists the courses in the French order of their names.
        FrenchCollation::sortBy(f.averages, [](const Figures::Average& a) { return QStringList { a.name }; });
    }
    {
        Statement attendance(db,
            shown
                + "SELECT status, SUM(n) FROM (SELECT ar.status AS status, COUNT(*) AS n FROM attendance_sessions s "
                  "CROSS JOIN courses c ON c.id = s.course_id CROSS JOIN attendance_records ar ON ar.session_id = s.id "
                + shownRecords + "WHERE s.date BETWEEN ? AND ? AND " + rules.course
                + " GROUP BY s.rowid, ar.status) GROUP BY status",
            { from, to });
        while (attendance.next()) {
            f.attendance.append({ attendance.text(0), attendance.integer(1) });
        }
    }
    {
        Statement latest(db,
            "SELECT e.id, e.name, c.name, e.date, e.eval_type FROM evaluations e JOIN courses c ON c.id = e.course_id "
            "WHERE e.date BETWEEN ? AND ? AND "
                + rules.course + " ORDER BY e.date DESC LIMIT 5",
            { from, to });
        while (latest.next()) {
            f.latest.append({ latest.text(0), latest.text(1), latest.text(2), latest.text(3), latest.text(4) });
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return f;
}

// A copy of the school at one scale, the application's services over it, the loader
// and the reference's own connection.
struct Fixture
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<DashboardStatsLoader> loader;
    std::unique_ptr<Database> plain;
    QString yearId;

    explicit Fixture(int scale)
        : school(LargeSchool::largeFile({ double(scale) }), QStringLiteral("dashboard.db"))
    {
        school.openDatabase(BenchSchool::benchMigrators());
        loader = std::make_unique<DashboardStatsLoader>(fixedQueue(school.database->queue()));
        plain = Reference::open(school.path);
        yearId = plain->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
    }
};

void compareFigures(benchmark::State& state, const QList<int>& options)
{
    Fixture& f = Reference::atScale<Fixture>(int(state.range(0)));
    const OptionFilter filter(QSet<int>(options.begin(), options.end()));
    const QByteArray year = f.yearId.toUtf8();
    // A loader of its own each time: loaders keep the figures of an unchanged file, and
    // what is timed is the read the dashboard makes after any change.
    const auto store = [&]() {
        f.loader = std::make_unique<DashboardStatsLoader>(fixedQueue(f.school.database->queue()));
        BenchSchool::waitInLoop(f.loader->load(f.yearId, QStringLiteral("year"), std::nullopt, filter));
        return fromStore(f.loader->stats());
    };
    const auto reference = [&]() {
        return Reference::onQueueThread(
            f.school.database->queue(), [&]() { return plainFigures(f.plain->handle(), year, options); });
    };
    // Once each before timing, so that neither reads the file into the system's cache
    // for the other: both start from their own warm connection.
    store();
    reference();
    Reference::compare(state, store, reference, describe);
    state.counters["students"] = double(f.loader->stats().studentCount);
    state.counters["evaluations"] = double(f.loader->stats().evaluationCount);
}

void BM_DashboardStats(benchmark::State& state)
{
    compareFigures(state, {});
}
// Five iterations at every scale: left to itself, the library ran a 2x or 4x read once or
// twice, and a median of one is any load's figure.
BENCHMARK(BM_DashboardStats)->Apply(Reference::atScales)->Iterations(5);

void BM_DashboardStatsWithOptions(benchmark::State& state)
{
    compareFigures(state, { 3, 4 });
}
BENCHMARK(BM_DashboardStatsWithOptions)->Apply(Reference::atScales)->Iterations(5);

} // namespace
