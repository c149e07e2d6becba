// The timetable on the benchmark school's active year:
// - the group timetables of a period with the clashes of every group, as the group
//   timetables screen computes them: the store's read of the period's slots, then the
//   groups and each group's clashes, against a hand-written SQL read of the same slots
//   followed by the same computation (goal: at most 1.5 times as long);
// - a printable timetable of 30 pages rendered as PDF (goal: under 2 s).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <optional>

#include <QGuiApplication>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "services/courses/CoursesViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/timetable/GroupTimetablePage.h"

namespace {

using Reference::text;

using BenchSchool::waitInLoop;

// The count of class groups the screen uses when the year records none.
int defaultCount(int, int level)
{
    return level == 1 ? 2 : 1;
}

struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<ScheduleViewModel> schedule;
    std::unique_ptr<Database> reference;
    QString periodId;

    explicit Bench(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        openDatabase();
        openAccess(std::nullopt, false);
        schedule = std::make_unique<ScheduleViewModel>(*database, years.get(), access.get());
        reference = Reference::open(path);
        // The active year's period with the most slots.
        periodId = reference
                       ->fetchValue(QStringLiteral(
                           "SELECT p.id FROM academic_periods p JOIN academic_years y ON y.id = p.year_id "
                           "WHERE y.is_active = 1 ORDER BY (SELECT COUNT(*) FROM teaching_schedule_slots s "
                           "WHERE s.period_id = p.id) DESC, p.type LIMIT 1"))
                       .toString();
    }
};

// Every group timetable of the period with its clashes.
struct GroupClashes
{
    GroupTimetable::Group group;
    QList<GroupTimetable::Clash> clashes;
    friend bool operator==(const GroupClashes&, const GroupClashes&) = default;
};

QList<GroupClashes> clashesOfEveryGroup(const QList<GroupTimetable::Entry>& entries)
{
    QList<GroupClashes> out;
    for (const GroupTimetable::Group& group : GroupTimetable::groups(entries, {}, defaultCount)) {
        QList<GroupTimetable::Entry> of;
        for (const GroupTimetable::Entry& entry : entries) {
            if (GroupTimetable::belongsTo(entry, group)) {
                of.append(entry);
            }
        }
        out.append(GroupClashes { group, GroupTimetable::clashes(of) });
    }
    return out;
}

QList<GroupClashes> storeGroups(Bench& b)
{
    waitInLoop(b.schedule->loadPeriodSlots(b.periodId));
    QList<GroupTimetable::Entry> entries;
    entries.reserve(b.schedule->periodSlots().size());
    for (const PeriodSlot& slot : b.schedule->periodSlots()) {
        entries.append(slot.entry);
    }
    return clashesOfEveryGroup(entries);
}

// The same slots read by hand, with every column the store reads (the slot, its
// course's code, name and colour, its room, its unit's level and option, the course's
// options), made into the same entries.
QList<GroupTimetable::Entry> referenceEntries(Bench& b)
{
    sqlite3* db = b.reference->handle();
    static const char* sql
        = "SELECT s.id, s.course_id, s.period_id, s.day_of_week, s.start_time, s.end_time, s.created_at, "
          "s.class_group, s.room_id, c.code, c.name, c.color, tu.study_level, tu.branch, "
          "(SELECT group_concat(cb.branch_id) FROM course_branches cb WHERE cb.course_id = c.id), rm.name "
          "FROM teaching_schedule_slots s JOIN courses c ON c.id = s.course_id "
          "LEFT JOIN rooms rm ON rm.id = COALESCE(s.room_id, c.room_id) "
          "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
          "WHERE s.period_id = ? ORDER BY s.day_of_week, s.start_time";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    const QByteArray period = b.periodId.toUtf8();
    sqlite3_bind_text(stmt, 1, period.constData(), int(period.size()), SQLITE_TRANSIENT);
    QList<GroupTimetable::Entry> entries;
    QStringList texts;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The columns the grid slot keeps, read as the store reads them.
        for (int column : { 1, 2, 6, 8, 9, 10, 11, 15 }) {
            texts.append(text(stmt, column));
        }
        const std::optional<int> start = ScheduleLayout::minutes(text(stmt, 4));
        const std::optional<int> end = ScheduleLayout::minutes(text(stmt, 5));
        if (!start || !end) {
            continue;
        }
        GroupTimetable::Entry entry;
        entry.id = text(stmt, 0);
        entry.day = sqlite3_column_int(stmt, 3);
        entry.start = *start;
        entry.end = *end;
        if (sqlite3_column_type(stmt, 12) != SQLITE_NULL) {
            bool ok = false;
            const int level = text(stmt, 12).mid(3).toInt(&ok);
            if (ok) {
                entry.level = level;
            }
        }
        for (const QString& piece : text(stmt, 14).split(u',', Qt::SkipEmptyParts)) {
            entry.options.append(piece.toInt());
        }
        if (entry.options.isEmpty() && sqlite3_column_type(stmt, 13) != SQLITE_NULL) {
            entry.options.append(sqlite3_column_int(stmt, 13));
        }
        const QString group = text(stmt, 7);
        entry.subgroup = GroupTimetable::subgroup(
            sqlite3_column_type(stmt, 7) == SQLITE_NULL ? std::nullopt : std::optional<QString>(group), entry.level);
        entries.append(entry);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(texts);
    return entries;
}

// The slots read on the queue's thread, their clashes found on this one, as the store
// reads and finds them.
QList<GroupClashes> referenceGroups(Bench& b)
{
    return clashesOfEveryGroup(Reference::onQueueThread(b.database->queue(), [&b]() { return referenceEntries(b); }));
}

QString describe(const QList<GroupClashes>& answer)
{
    int clashes = 0;
    for (const GroupClashes& g : answer) {
        clashes += int(g.clashes.size());
    }
    return QStringLiteral("%1 groups, %2 clashes").arg(answer.size()).arg(clashes);
}

void BM_GroupTimetablesWithClashes(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    Reference::compare(
        state, [&b]() { return storeGroups(b); }, [&b]() { return referenceGroups(b); }, describe);
    const QList<GroupClashes> answer = referenceGroups(b);
    int clashes = 0;
    for (const GroupClashes& g : answer) {
        clashes += int(g.clashes.size());
    }
    state.counters["groups"] = double(answer.size());
    state.counters["clashes"] = double(clashes);
    state.counters["slots"] = double(b.schedule->periodSlots().size());
}
BENCHMARK(BM_GroupTimetablesWithClashes)->Apply(Reference::atScales)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- printing

void BM_TimetablePdfOf30Pages(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(1);
    CoursesViewModel::Dependencies deps { b.years.get(), b.options.get(), b.access.get(), &b.settings, &b.loads, []() {
                                             return std::optional<QString>();
                                         } };
    CoursesViewModel courses(*b.database, deps);
    waitInLoop(courses.loadCourses());
    waitInLoop(b.schedule->loadPeriodSlots(b.periodId));
    const QList<PeriodSlot>& slots = b.schedule->periodSlots();

    // 30 pages of 15 slots each, taken in turn from the period.
    QList<GroupTimetablePage> pages;
    for (int i = 0; i < 30; ++i) {
        GroupTimetablePage page;
        page.title = QStringLiteral("Page %1 — Graphisme, BAC1 groupe A").arg(i + 1);
        page.subtitle = QStringLiteral("Q1 2025-2026");
        page.pageNumber = i + 1;
        page.pageCount = 30;
        for (int k = 0; k < 15 && !slots.isEmpty(); ++k) {
            const GridSlot& grid = slots.at((i * 15 + k) % slots.size()).grid;
            if (auto block = GroupTimetablePage::Block::make(grid, true, courses)) {
                page.blocks.append(*block);
            }
        }
        pages.append(page);
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> pdf = GroupTimetablePDF::render(pages);
        if (!pdf) {
            Reference::fail(state, QStringLiteral("no PDF"));
            return;
        }
        bytes = pdf->size();
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_TimetablePdfOf30Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- generation
} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
