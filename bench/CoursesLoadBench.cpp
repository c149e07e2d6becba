// The courses store on the large school: loading the courses of a year with their
// option rows, units, teams, teacher faces and level groups, beside the same rows read
// by hand-written SQL on a plain connection (goal: at most 1.5 times as long), again
// and with teams that differ from the shown ones; and re-sorting and re-filtering the
// loaded list (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"

namespace {

using BenchSchool::waitInLoop;

// The large school with course teams, in a folder of its own, and the services the
// store reads.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<CoursesViewModel> store;
    QString yearId;

    Bench()
        : SchoolServices(LargeSchool::largeFile())
    {
        openDatabase();
        yearId = years->activeYear()->id;
        // The edit rights are made but never refreshed.
        openAccess(std::nullopt, false);
        CoursesViewModel::Dependencies deps { years.get(), options.get(), access.get(), &settings, &loads, []() {
                                                 return std::optional<QString>();
                                             } };
        store = std::make_unique<CoursesViewModel>(*database, deps);
    }
};

Bench& bench()
{
    static Bench* b = new Bench();
    return *b;
}

QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)), sqlite3_column_bytes(stmt, column));
}

QList<QStringList> rows(sqlite3* db, const char* sql, const QByteArray& arg = {})
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (!arg.isEmpty()) {
        sqlite3_bind_text(stmt, 1, arg.constData(), int(arg.size()), SQLITE_TRANSIENT);
    }
    QList<QStringList> out;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            row.append(text(stmt, i));
        }
        out.append(row);
    }
    sqlite3_finalize(stmt);
    return out;
}

// The same rows by hand, as the list and its rows need them: courses, option rows,
// units by code, the local-only marks and the year's teams; then each course's option
// rows, name line and faces (initials and photo), each teacher's courses, and the
// level groups.
qsizetype plainRead(sqlite3* db, const QByteArray& year)
{
    auto courses = rows(db, "SELECT * FROM courses ORDER BY name");
    auto branches = rows(db, "SELECT * FROM course_branches");
    auto unitsByCode = rows(db, "SELECT * FROM teaching_units ORDER BY code");
    auto local = rows(db, "SELECT record_id FROM local_only WHERE entity = 'courses'");
    auto team = rows(db,
        "SELECT ct.course_id, ct.teacher_id, t.first_name, t.last_name, t.photo FROM course_teachers ct "
        "JOIN teachers t ON t.id = ct.teacher_id WHERE ct.year_id = ? ORDER BY ct.course_id, "
        "ct.role = 'suppleant', ct.start_date IS NOT NULL, ct.start_date, t.last_name",
        year);
    QHash<QString, QList<QStringList>> branchesOfCourse;
    for (const QStringList& row : branches) {
        branchesOfCourse[row.at(0)].append(row);
    }
    QHash<QString, QStringList> names;
    QHash<QString, QList<QStringList>> faces;
    QHash<QString, QSet<QString>> coursesOfTeacher;
    for (const QStringList& row : team) {
        const QString name = row.at(2) + QLatin1Char(' ') + row.at(3);
        names[row.at(0)].append(name);
        faces[row.at(0)].append({ row.at(1), name, row.at(2).left(1) + row.at(3).left(1), row.at(4), row.at(3) });
        coursesOfTeacher[row.at(1)].insert(row.at(0));
    }
    QHash<QString, QString> lines;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        lines.insert(it.key(), it.value().join(QStringLiteral(" · ")));
    }
    QHash<QString, QString> levelOfUnit;
    for (const QStringList& unit : unitsByCode) {
        levelOfUnit.insert(unit.at(0), unit.at(4));
    }
    QHash<QString, QStringList> groups;
    for (const QStringList& course : courses) {
        groups[levelOfUnit.value(course.at(9))].append(course.at(0));
    }
    benchmark::DoNotOptimize(branchesOfCourse);
    benchmark::DoNotOptimize(local);
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(faces);
    benchmark::DoNotOptimize(coursesOfTeacher);
    benchmark::DoNotOptimize(groups);
    return courses.size();
}

void BM_CoursesPlainQuery(benchmark::State& state)
{
    Bench& b = bench();
    sqlite3* db = nullptr;
    sqlite3_open_v2(b.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray year = b.yearId.toUtf8();
    for (auto _ : state) {
        state.counters["courses"] = double(plainRead(db, year));
    }
    sqlite3_close(db);
}
BENCHMARK(BM_CoursesPlainQuery)->Unit(benchmark::kMillisecond);

// The store's load; "ratio" is its mean time over the plain reader's (goal: 1.5 at most).
// The hand-written read of the same year on a plain connection, in nanoseconds per
// read (the mean of 50).
double plainReadNs(const Bench& b)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(b.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray year = b.yearId.toUtf8();
    QElapsedTimer clock;
    clock.start();
    const int rounds = 50;
    for (int i = 0; i < rounds; ++i) {
        plainRead(db, year);
    }
    const double plainNs = double(clock.nsecsElapsed()) / rounds;
    sqlite3_close(db);
    return plainNs;
}

void BM_CoursesLoad(benchmark::State& state)
{
    Bench& b = bench();
    QElapsedTimer clock;
    qint64 loadNs = 0;
    for (auto _ : state) {
        clock.start();
        waitInLoop(b.store->loadCourses());
        auto groups = b.store->groupedByLevel(b.store->courses());
        benchmark::DoNotOptimize(groups);
        loadNs += clock.nsecsElapsed();
        state.counters["courses"] = double(b.store->courses().size());
    }
    const double plainNs = plainReadNs(b);
    state.counters["ratio"] = state.iterations() ? double(loadNs) / double(state.iterations()) / plainNs : 0.0;
}
BENCHMARK(BM_CoursesLoad)->Unit(benchmark::kMillisecond);

// The same load when the teams differ from the shown ones every time (the name order
// setting turned over between loads), so that every load builds, compares and
// publishes its maps anew; "ratio" as above.
void BM_CoursesLoadChangedTeams(benchmark::State& state)
{
    Bench& b = bench();
    QElapsedTimer clock;
    qint64 loadNs = 0;
    bool lastNameFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        lastNameFirst = !lastNameFirst;
        b.settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), lastNameFirst);
        state.ResumeTiming();
        clock.start();
        waitInLoop(b.store->loadCourses());
        auto groups = b.store->groupedByLevel(b.store->courses());
        benchmark::DoNotOptimize(groups);
        loadNs += clock.nsecsElapsed();
    }
    b.settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), false);
    const double plainNs = plainReadNs(b);
    state.counters["ratio"] = state.iterations() ? double(loadNs) / double(state.iterations()) / plainNs : 0.0;
}
BENCHMARK(BM_CoursesLoadChangedTeams)->Unit(benchmark::kMillisecond);

// One change of the sort or the filters as the list screen sees it: the visible list
// and its level groups computed again.
void BM_CoursesResortAndFilter(benchmark::State& state)
{
    Bench& b = bench();
    waitInLoop(b.store->loadCourses());
    const QStringList keys { "name", "unit", "type", "teacher" };
    int turn = 0;
    for (auto _ : state) {
        // The settings file write is the screen's, not the list's: left out of the timing.
        state.PauseTiming();
        b.settings.setString(QStringLiteral("filter.courses.sortKey"), keys.at(turn % 4));
        b.settings.setBool(QStringLiteral("filter.courses.sortAsc"), turn % 2 == 0);
        b.settings.setInt(QStringLiteral("filter.courses.branch"), turn % 3);
        state.ResumeTiming();
        const auto visible = b.store->visibleCourses(turn % 5 == 0 ? QStringLiteral("cours 1") : QString());
        auto groups = b.store->groupedByLevel(visible);
        benchmark::DoNotOptimize(groups);
        state.counters["visible"] = double(visible.size());
        ++turn;
    }
}
BENCHMARK(BM_CoursesResortAndFilter)->Unit(benchmark::kMillisecond);

} // namespace
