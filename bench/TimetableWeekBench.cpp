// Laying out and painting one week of the timetable on the benchmark school: the week
// grid of the teacher with the most slots in a period of the active year, and of the
// class group with the most slots in that period. The slots are read once; each
// iteration builds the grid from them, lays it out at a window's size and paints it
// into an image. Goal: each under 50 ms; the median and the worst are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include "db/Database.h"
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
    QList<GridSlot> teacherWeek;
    QList<GridSlot> groupWeek;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        open();
        Database db(path);
        const QString period = db.fetchValue(QStringLiteral("SELECT p.id FROM academic_periods p JOIN academic_years y "
                                                            "ON y.id = p.year_id WHERE y.is_active = 1 ORDER BY "
                                                            "p.start_date LIMIT 1"))
                                   .toString();
        const QString teacher
            = db.fetchValue(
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
    }
};

Bench& bench()
{
    return Reference::atScale<Bench>(1);
}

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
