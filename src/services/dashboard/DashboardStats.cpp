#include "services/dashboard/DashboardStats.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "platform/Uuid.h"

namespace {

const QString kFirstDay = QStringLiteral("0001-01-01");
const QString kLastDay = QStringLiteral("9999-12-31");

std::optional<QString> optionalText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

int countOf(Database& db, const QString& sql, const QVariantList& args)
{
    const QVariant value = db.fetchValue(sql, args);
    return value.isValid() && !value.isNull() ? int(value.toLongLong()) : 0;
}

bool isNull(const RowValues& row, int column)
{
    return row.kindAt(column) == ValueKind::Null;
}

// The marks of one course name in part of the window's evaluations: the sum of the
// evaluations' points brought to 20 (none when no evaluation of the name counts), the
// marks of the evaluations that count, and the greatest colour text of its courses.
struct NameSums
{
    std::optional<double> total;
    qint64 marks = 0;
    std::optional<QByteArray> colour;
};

// By course name, in the byte order of the names' UTF-8 text, as SQLite orders them.
using MarkSums = std::map<QByteArray, NameSums>;
// Attendance records by status text, in SQLite's order of the texts.
using StatusCounts = std::map<QByteArray, qint64>;

using ShownJoin = std::function<QString(const QString&)>;

// The evaluations whose row number leaves `part` divided by `parts`, from one pass over
// their grades. Each evaluation's points are summed and brought to 20 once (an
// evaluation out of zero counts nowhere), then summed per course name. The joins run in
// the order written: the evaluations in table order, each with its course, then its
// grades from the covering index. The grades thus come grouped by evaluation and are
// summed as they come, never sorted; grouping on the evaluation's row number alone keeps
// the per-grade work to one integer compare.
MarkSums readMarkSums(Database& db,
    const QString& shownStudents,
    const ShownJoin& shownJoin,
    const QString& courses,
    const QVariantList& window,
    int part,
    int parts)
{
    MarkSums sums;
    db.visitRows(shownStudents
            + QStringLiteral(
                "SELECT name, MAX(color) AS color, SUM(points * 20.0 / max_score) AS total,\n"
                "  SUM(CASE WHEN points * 20.0 / max_score IS NULL THEN 0 ELSE marks END) AS marks\nFROM (\n"
                "  SELECT c.name AS name, c.color AS color, e.max_score AS max_score, SUM(g.score) AS points,\n"
                "    COUNT(*) AS marks\n"
                "  FROM evaluations e\n  CROSS JOIN courses c ON c.id = e.course_id\n"
                "  CROSS JOIN grades g ON g.evaluation_id = e.id\n")
            + shownJoin(QStringLiteral("g"))
            + QStringLiteral("  WHERE e.date BETWEEN ? AND ? AND e.rowid % ? = ?\n    AND ") + courses
            + QStringLiteral("\n  GROUP BY e.rowid\n)\nGROUP BY name"),
        window + QVariantList { parts, part },
        [&sums](const RowValues& row) {
            // Course names are required: a row without one would count nowhere.
            if (isNull(row, 0)) {
                return true;
            }
            NameSums& name = sums[row.bytesAt(0)];
            if (!isNull(row, 1)) {
                name.colour = row.bytesAt(1);
            }
            if (!isNull(row, 2)) {
                name.total = row.realAt(2);
            }
            name.marks = isNull(row, 3) ? 0 : row.integerAt(3);
            return true;
        });
    return sums;
}

// The window's attendance records of the sessions whose row number leaves `part`
// divided by `parts`: the sessions in table order, each with its course, then its
// records from the index ordered by session and status, counted per session and status
// as they come; only those few counts are then summed by status.
StatusCounts readStatusCounts(Database& db,
    const QString& shownStudents,
    const ShownJoin& shownJoin,
    const QString& courses,
    const QVariantList& window,
    int part,
    int parts)
{
    StatusCounts counts;
    db.visitRows(shownStudents
            + QStringLiteral("SELECT status, SUM(n) as cnt\nFROM (\n"
                             "  SELECT ar.status AS status, COUNT(*) AS n\n  FROM attendance_sessions s\n"
                             "  CROSS JOIN courses c ON c.id = s.course_id\n"
                             "  CROSS JOIN attendance_records ar ON ar.session_id = s.id\n")
            + shownJoin(QStringLiteral("ar"))
            + QStringLiteral("  WHERE s.date BETWEEN ? AND ? AND s.rowid % ? = ?\n    AND ") + courses
            + QStringLiteral("\n  GROUP BY s.rowid, ar.status\n)\nGROUP BY status"),
        window + QVariantList { parts, part },
        [&counts](const RowValues& row) {
            if (!isNull(row, 0) && !isNull(row, 1)) {
                counts[row.bytesAt(0)] += row.integerAt(1);
            }
            return true;
        });
    return counts;
}

// The parts' sums per course name added up: the courses' averages in the French order
// of their names (names equal in that order keep SQLite's) and the global average over
// the same marks. A name without counted marks shows no bar.
void addMarkSums(DashboardStats& stats, const std::vector<MarkSums>& parts)
{
    MarkSums sums;
    for (const MarkSums& part : parts) {
        for (const auto& [name, partSums] : part) {
            NameSums& into = sums[name];
            if (partSums.total) {
                into.total = into.total.value_or(0.0) + *partSums.total;
            }
            into.marks += partSums.marks;
            if (partSums.colour && (!into.colour || *into.colour < *partSums.colour)) {
                into.colour = partSums.colour;
            }
        }
    }
    double total = 0;
    qint64 marks = 0;
    for (const auto& [name, nameSums] : sums) {
        if (nameSums.marks <= 0 || !nameSums.total) {
            continue;
        }
        total += *nameSums.total;
        marks += nameSums.marks;
        const QString colour = nameSums.colour ? QString::fromUtf8(*nameSums.colour) : QStringLiteral("#007AFF");
        stats.courseAverages.append(
            { Uuid::generate(), QString::fromUtf8(name), colour, *nameSums.total / double(nameSums.marks) });
    }
    if (marks > 0) {
        stats.globalAverage = total / double(marks);
    }
    FrenchCollation::sortBy(stats.courseAverages, [](const CourseAvg& a) { return QStringList { a.courseName }; });
}

// The parts' counts added up by status, in the statuses' text order.
void addStatusCounts(DashboardStats& stats, const std::vector<StatusCounts>& parts)
{
    StatusCounts counts;
    for (const StatusCounts& part : parts) {
        for (const auto& [status, count] : part) {
            counts[status] += count;
        }
    }
    for (const auto& [text, count] : counts) {
        if (const std::optional<AttendanceStatus> status = enumFromText<AttendanceStatus>(QString::fromUtf8(text))) {
            stats.attendanceTotals.append({ *status, int(count) });
        }
    }
}

} // namespace

std::optional<double> DashboardStats::presentRate() const
{
    int counted = 0;
    int attended = 0;
    for (const AttendanceSlice& slice : attendanceTotals) {
        if (slice.status == AttendanceStatus::Excused) {
            continue;
        }
        counted += slice.count;
        if (slice.status == AttendanceStatus::Present || slice.status == AttendanceStatus::Late) {
            attended += slice.count;
        }
    }
    if (counted <= 0) {
        return std::nullopt;
    }
    return double(attended) / double(counted) * 100.0;
}

namespace DashboardStatsRead {

QString periodKey()
{
    return QStringLiteral("preferences.dashboard.statsPeriod");
}

DashboardRange ordered(const DashboardRange& range)
{
    if (range.to < range.from) {
        return { range.to, range.from };
    }
    return range;
}

QString effectivePeriod(
    const QString& statsPeriod, const std::optional<DashboardRange>& range, const QList<AcademicPeriod>& periods)
{
    if (range) {
        return QStringLiteral("custom");
    }
    const bool known = std::any_of(periods.begin(), periods.end(), [&](const AcademicPeriod& period) {
        return enumText(period.type) == statsPeriod;
    });
    return known ? statsPeriod : QStringLiteral("year");
}

QString loadKey(const std::optional<QString>& yearId,
    const QSet<int>& options,
    const QString& statsPeriod,
    const std::optional<DashboardRange>& range)
{
    QList<int> numbers(options.begin(), options.end());
    std::sort(numbers.begin(), numbers.end());
    QStringList written;
    for (int number : numbers) {
        written << QString::number(number);
    }
    const QString rangeText = range ? range->from + QChar(0x2026) + range->to : QString(QChar(0x2026));
    return yearId.value_or(QString()) + QLatin1Char('|') + QLatin1Char('[') + written.join(QStringLiteral(", "))
        + QLatin1Char(']') + QLatin1Char('|') + statsPeriod + QLatin1Char('|') + rangeText;
}

DashboardStats read(Database& db,
    const QString& yearId,
    const QString& statsPeriod,
    const std::optional<DashboardRange>& range,
    const OptionFilter& filter)
{
    DashboardStats stats;
    stats.periods = Records::fetchAll<AcademicPeriod>(
        db, QStringLiteral("SELECT * FROM academic_periods WHERE year_id = ? ORDER BY start_date ASC"), { yearId });

    const std::optional<Row> span = db.fetchOne(
        QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
        { yearId });
    const std::optional<QString> spanStart = span ? optionalText(span->value(QStringLiteral("s"))) : std::nullopt;
    const std::optional<QString> spanEnd = span ? optionalText(span->value(QStringLiteral("e"))) : std::nullopt;

    if (range) {
        const DashboardRange ends = ordered(*range);
        stats.windowStart = ends.from;
        stats.windowEnd = ends.to;
    } else {
        const auto period = std::find_if(stats.periods.begin(), stats.periods.end(), [&](const AcademicPeriod& p) {
            return enumText(p.type) == statsPeriod;
        });
        if (period != stats.periods.end()) {
            stats.windowStart = period->startDate;
            stats.windowEnd = period->endDate;
        } else {
            stats.windowStart = spanStart;
            stats.windowEnd = spanEnd;
        }
    }
    const QVariantList window { stats.windowStart.value_or(kFirstDay), stats.windowEnd.value_or(kLastDay) };
    const QVariantList yearSpan { spanStart.value_or(kFirstDay), spanEnd.value_or(kLastDay) };
    const QString courses = filter.courseClause(QStringLiteral("c.id"));
    // The enrolments, the marks and the attendance records join their student only to
    // test the student's option. Without options that join would keep every row: the
    // foreign keys, enforced on every connection and checked after every migration,
    // remove a student's enrolments, grades and records with the student. It is left
    // out then, as its look-up per row is most of the reading.
    const bool everyStudent = filter.active().isEmpty();
    const auto studentJoin = [everyStudent](const QString& alias, const QString& rows) {
        return everyStudent ? QString()
                            : QStringLiteral("CROSS JOIN students %1 ON %1.id = %2.student_id\n").arg(alias, rows);
    };
    // With options, the many marks and records are kept through the list of the shown
    // students, made once per statement and searched in memory, rather than through a
    // look-up of each row's student in the table.
    const QString shownStudents = everyStudent
        ? QString()
        : QStringLiteral("WITH shown(id) AS MATERIALIZED (\n  SELECT st.id FROM students st WHERE ")
            + filter.studentClause(QStringLiteral("st")) + QStringLiteral("\n)\n");
    const auto shownJoin = [everyStudent](const QString& rows) {
        return everyStudent ? QString() : QStringLiteral("  CROSS JOIN shown v ON v.id = %1.student_id\n").arg(rows);
    };

    stats.studentCount = countOf(db,
        QStringLiteral("SELECT COUNT(DISTINCT se.student_id) as cnt\nFROM student_enrollments se\n")
            + studentJoin(QStringLiteral("s"), QStringLiteral("se")) + QStringLiteral("WHERE se.year_id = ? AND ")
            + filter.studentClause(QStringLiteral("s")),
        { yearId });
    stats.courseCount = countOf(db, QStringLiteral("SELECT COUNT(*) as cnt FROM courses c\nWHERE ") + courses, {});
    stats.evaluationCount = countOf(db,
        QStringLiteral("SELECT COUNT(*) as cnt FROM evaluations e\nJOIN courses c ON e.course_id = c.id\n"
                       "WHERE e.date BETWEEN ? AND ?\n  AND ")
            + courses,
        window);

    // The two totals walk every mark and every attendance record of the window, which
    // makes them most of the read: each is split by evaluation or session into parts
    // read at the same time (one each where the connection has no helpers), whose
    // partial sums are added here.
    const int partsAtOnce = db.partsAtOnce();
    const int markParts = std::max(1, partsAtOnce / 2);
    const int recordParts = std::max(1, partsAtOnce - markParts);
    std::vector<MarkSums> marks(static_cast<std::size_t>(markParts));
    std::vector<StatusCounts> records(static_cast<std::size_t>(recordParts));
    std::vector<std::function<void(Database&)>> parts;
    for (int part = 0; part < markParts; ++part) {
        parts.push_back([&, part](Database& on) {
            marks[std::size_t(part)] = readMarkSums(on, shownStudents, shownJoin, courses, window, part, markParts);
        });
    }
    for (int part = 0; part < recordParts; ++part) {
        parts.push_back([&, part](Database& on) {
            records[std::size_t(part)]
                = readStatusCounts(on, shownStudents, shownJoin, courses, window, part, recordParts);
        });
    }
    db.runTogether(parts);
    addMarkSums(stats, marks);
    addStatusCounts(stats, records);

    const QList<Row> recent = db.fetchAll(
        QStringLiteral("SELECT e.id, e.name, e.date, e.eval_type, c.name as course_name\nFROM evaluations e\n"
                       "JOIN courses c ON e.course_id = c.id\nWHERE e.date BETWEEN ? AND ?\n  AND ")
            + courses + QStringLiteral("\nORDER BY e.date DESC LIMIT 5"),
        yearSpan);
    for (const Row& row : recent) {
        const std::optional<QString> id = optionalText(row.value(QStringLiteral("id")));
        const std::optional<QString> name = optionalText(row.value(QStringLiteral("name")));
        const std::optional<QString> typeText = optionalText(row.value(QStringLiteral("eval_type")));
        const std::optional<EvalType> type = typeText ? enumFromText<EvalType>(*typeText) : std::optional<EvalType>();
        if (!id || !name || !type) {
            continue;
        }
        stats.recentEvaluations.append({ *id,
            *name,
            optionalText(row.value(QStringLiteral("course_name"))).value_or(QString()),
            optionalText(row.value(QStringLiteral("date"))),
            *type });
    }
    return stats;
}

} // namespace DashboardStatsRead
