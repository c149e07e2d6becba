// Laying out and painting one week of the timetable on the benchmark school: the week
// grid of the teacher with the most slots in a period of the active year, and of the
// class group with the most slots in that period. The slots are read once; each
// iteration builds the grid from them, lays it out at a window's size and paints it
// into an image. Goal: each under 50 ms; the median and the worst are printed.
//
// The teacher's week is also read, as the schedule store reads it on its queue, beside the
// same slots read by hand-written SQL (goal: within 1.5 times). Reference forms tried, by
// EXPLAIN QUERY PLAN and time: the store's own form (the period's slots by their period
// index, each course's teachers probed by their primary key) costs little on a period of
// a few hundred slots; the teacher's courses of the year first (the year-teacher index of
// course_teachers), then their slots by the course index kept to the period, each joined
// to its course and room by primary key, reads the fewest rows and is the one kept. Every
// slot of that read is the teacher's own, as the store marks it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <sqlite3.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/WeekGridBody.h"
#include "views/timetable/WeekGridView.h"

namespace {

using BenchSchool::waitInLoop;

struct Bench : BenchSchool::SchoolServices
{
    QString period;
    QString teacher;
    QList<GridSlot> teacherWeek;
    QList<GridSlot> groupWeek;
    std::unique_ptr<Database> plain;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        open();
        Database db(path);
        period = db.fetchValue(QStringLiteral("SELECT p.id FROM academic_periods p JOIN academic_years y "
                                              "ON y.id = p.year_id WHERE y.is_active = 1 ORDER BY "
                                              "p.start_date LIMIT 1"))
                     .toString();
        teacher = db.fetchValue(
                        QStringLiteral("SELECT ct.teacher_id FROM course_teachers ct JOIN teaching_schedule_slots s "
                                       "ON s.course_id = ct.course_id WHERE s.period_id = ? GROUP BY ct.teacher_id "
                                       "ORDER BY COUNT(*) DESC LIMIT 1"),
                        { period })
                      .toString();
        teacherWeek = ScheduleViewModel::fetchSchedule(db, { teacher }, teacher, period, OptionFilter());
        const QList<PeriodSlot> slots = ScheduleViewModel::fetchPeriodSlots(db, period);
        const auto groups = ScheduleScreenRules::groupList(slots, {}, [](int, int) { return 2; });
        for (const auto& group : groups) {
            const auto in = ScheduleScreenRules::slotsIn(slots, group);
            if (in.size() > groupWeek.size()) {
                groupWeek.clear();
                for (const PeriodSlot& slot : in) {
                    groupWeek.append(slot.grid);
                }
            }
        }
        plain = Reference::open(path);
    }
};

Bench& bench()
{
    return Reference::atScale<Bench>(1);
}

// The teacher's slots of the period: the teacher's courses of the period's year first, then
// their slots in the period, in the grid's order.
QList<GridSlot> plainTeacherWeek(sqlite3* db, const QString& period, const QString& teacher)
{
    QList<GridSlot> out;
    Reference::each(db,
        "WITH mine AS (SELECT ct.course_id FROM academic_periods p JOIN course_teachers ct "
        "ON ct.year_id = p.year_id AND ct.teacher_id = ?2 WHERE p.id = ?1 GROUP BY ct.course_id) "
        "SELECT s.id, s.course_id, s.period_id, s.day_of_week, s.start_time, s.end_time, s.created_at, "
        "s.class_group, s.room_id, c.code, c.name, c.color, rm.name "
        "FROM mine JOIN teaching_schedule_slots s ON s.course_id = mine.course_id AND s.period_id = ?1 "
        "JOIN courses c ON c.id = s.course_id LEFT JOIN rooms rm ON rm.id = COALESCE(s.room_id, c.room_id) "
        "ORDER BY s.day_of_week, s.start_time",
        { period, teacher },
        [&out](sqlite3_stmt* row) {
            GridSlot grid;
            grid.slot.id = Reference::text(row, 0);
            grid.slot.courseId = Reference::text(row, 1);
            grid.slot.periodId = Reference::text(row, 2);
            grid.slot.dayOfWeek = sqlite3_column_int(row, 3);
            grid.slot.startTime = Reference::text(row, 4);
            grid.slot.endTime = Reference::text(row, 5);
            grid.slot.createdAt = Reference::text(row, 6);
            if (const auto group = Reference::optionalText(row, 7)) {
                grid.slot.classGroup = ClassGroup::parse(*group);
            }
            grid.slot.roomId = Reference::optionalText(row, 8);
            grid.courseCode = Reference::text(row, 9);
            grid.courseName = Reference::text(row, 10);
            grid.courseColor = Reference::optionalText(row, 11).value_or(QString::fromLatin1(GridSlot::kDefaultColor));
            grid.isMine = true;
            grid.roomName = Reference::optionalText(row, 12);
            out.append(grid);
        });
    return out;
}

// Slots that start at the same time come in no set order: both answers are compared in the
// order of their day, start and id.
QList<GridSlot> inGridOrder(QList<GridSlot> slots)
{
    std::sort(slots.begin(), slots.end(), [](const GridSlot& a, const GridSlot& b) {
        return std::tie(a.slot.dayOfWeek, a.slot.startTime, a.slot.id)
            < std::tie(b.slot.dayOfWeek, b.slot.startTime, b.slot.id);
    });
    return slots;
}

void BM_TeacherWeekRead(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    DatabaseQueue& queue = b.database->queue();
    Reference::compare(
        state,
        [&]() {
            return inGridOrder(queue.readBlocking([&b](Database& db) {
                return ScheduleViewModel::fetchSchedule(db, { b.teacher }, b.teacher, b.period, OptionFilter());
            }));
        },
        [&]() {
            return inGridOrder(Reference::onQueueThread(
                queue, [&b]() { return plainTeacherWeek(b.plain->handle(), b.period, b.teacher); }));
        },
        [](const QList<GridSlot>& slots) { return QStringLiteral("%1 slots").arg(slots.size()); });
    state.counters["slots"] = double(b.teacherWeek.size());
}
BENCHMARK(BM_TeacherWeekRead)->Apply(Reference::atScales)->Unit(benchmark::kMillisecond);

void paintWeek(benchmark::State& state, const QList<GridSlot>& slots, bool readOnly)
{
    Bench& b = bench();
    if (slots.isEmpty()) {
        state.SkipWithError("no slot in the week");
        return;
    }
    std::vector<double> times;
    QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        WeekGridView grid(*b.access, nullptr, {});
        grid.setReadOnly(readOnly);
        grid.setCanCreate(!readOnly);
        grid.setSlots(slots);
        grid.resize(image.size());
        grid.layout()->activate();
        image.fill(Qt::white);
        // Rendering delivers the pending resizes first, which place the blocks.
        grid.render(&image);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (grid.body()->blocks().isEmpty()) {
            state.SkipWithError("nothing was drawn");
            break;
        }
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["slots"] = double(slots.size());
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
        state.counters["goal_ratio"] = times.at(times.size() / 2) / 50.0;
    }
}

void BM_TeacherWeekGrid(benchmark::State& state)
{
    paintWeek(state, bench().teacherWeek, false);
}
BENCHMARK(BM_TeacherWeekGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_GroupWeekGrid(benchmark::State& state)
{
    paintWeek(state, bench().groupWeek, true);
}
BENCHMARK(BM_GroupWeekGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
