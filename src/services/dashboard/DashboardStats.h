#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "models/attendance/AttendanceRecord.h"
#include "models/grades/Evaluation.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"

class Database;

// Attendance records of the covered days counted by status.
struct AttendanceSlice
{
    AttendanceStatus status = AttendanceStatus::Present;
    int count = 0;
    friend bool operator==(const AttendanceSlice&, const AttendanceSlice&) = default;
};

// The mean grade on 20 of the courses sharing one name; `id` only names the bar.
struct CourseAvg
{
    QString id;
    QString courseName;
    QString courseColor;
    double average = 0;
};

// One of the latest evaluations of the year.
struct RecentEval
{
    QString id;
    QString name;
    QString courseName;
    std::optional<QString> date;
    EvalType evalType = EvalType::Formal;
};

// The figures of the dashboard for one year and one covered window. The empty value
// (zero counts, no average, no rows, no window) is shown before the first load and
// after a failed one.
struct DashboardStats
{
    int studentCount = 0;
    int courseCount = 0;
    int evaluationCount = 0;
    std::optional<double> globalAverage;
    QList<AttendanceSlice> attendanceTotals;
    QList<CourseAvg> courseAverages;
    QList<RecentEval> recentEvaluations;
    QList<AcademicPeriod> periods;
    std::optional<QString> windowStart;
    std::optional<QString> windowEnd;

    // Present and late over every non-excused record, as a percentage; none without records.
    std::optional<double> presentRate() const;
};

// A custom range as picked: `from` may lie after `to`.
struct DashboardRange
{
    QString from;
    QString to;
    friend bool operator==(const DashboardRange&, const DashboardRange&) = default;
};

namespace DashboardStatsRead {

// The setting that keeps the chosen period: "year", "Q1" or "Q2".
QString periodKey(); // "preferences.dashboard.statsPeriod"

// The range with its ends in chronological (text) order.
DashboardRange ordered(const DashboardRange& range);

// "custom" with a range, else the stored period when the periods hold one of that
// type, else "year".
QString effectivePeriod(
    const QString& statsPeriod, const std::optional<DashboardRange>& range, const QList<AcademicPeriod>& periods);

// The key of the load: year id, sorted option numbers "[1, 2]", period and range "from…to".
QString loadKey(const std::optional<QString>& yearId,
    const QSet<int>& options,
    const QString& statsPeriod,
    const std::optional<DashboardRange>& range);

// Every figure of the year in one read. Outside a transaction the totals of the marks
// and of the attendance records are read in parts at the same time on the connection's
// helpers (`Database::runTogether`), so only a read job of the queue, in which nothing
// writes, may call it there; inside one every part is read in turn. `range` is used
// ordered. Throws the database's error when a statement fails.
DashboardStats read(Database& db,
    const QString& yearId,
    const QString& statsPeriod,
    const std::optional<DashboardRange>& range,
    const OptionFilter& filter);

} // namespace DashboardStatsRead
