// Opening the page of one course on the benchmark school: a BAC2 course of the active
// year with its level's roster and its weekly slots as generated, given a team of five
// and a prerequisite (the scenario), from building the page until its three loads have
// finished and it is laid out. Goal: under 100 ms; the median and the worst opening are
// printed as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QEventLoop>
#include <QLayout>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/Reference.h"
#include "views/courses/CourseDetailView.h"

namespace {

using BenchSchool::waitInLoop;

// Holds the school's services and the three objects the page depends on. The base class is
// constructed first and destroyed last, so the raw pointers to its years, options and access
// outlive the members built from them.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<CoursesViewModel> store;
    std::unique_ptr<ScheduleViewModel> schedule;
    std::unique_ptr<SyncService> sync;
    QString courseId;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        // The scenario is written before open(), through a connection that closes when prepare()
        // returns, so the services start on a file that already holds the team and the
        // prerequisite.
        prepare();
        open();
        CoursesViewModel::Dependencies deps { years.get(), options.get(), access.get(), &settings, &loads, []() {
                                                 return std::optional<QString>();
                                             } };
        store = std::make_unique<CoursesViewModel>(*database, deps);
        // The store is loaded here, once, so this load is no part of a measured opening.
        waitInLoop(store->loadAfterUnlock());
        schedule = std::make_unique<ScheduleViewModel>(*database, years.get());
        sync = std::make_unique<SyncService>(
            settings, fixedQueue(database->queue()), std::make_shared<MemorySecretStore>());
    }

    // One BAC2 course of the active year gets a team of exactly five and a prerequisite.
    void prepare()
    {
        Database db(path);
        const QString year
            = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        courseId = db.fetchValue(QStringLiteral("SELECT id FROM courses WHERE teaching_unit_id IN (SELECT id FROM "
                                                "teaching_units WHERE study_level = 'BAC2') ORDER BY name LIMIT 1"))
                       .toString();
        // Only the active year's team is removed. Without this, teachers already assigned would
        // add to the five inserted below and the count checked in BM_OpenCoursePage would be
        // wrong.
        db.execute(
            QStringLiteral("DELETE FROM course_teachers WHERE course_id = ? AND year_id = ?"), { courseId, year });
        const QStringList teachers
            = db.fetchStrings(QStringLiteral("SELECT id FROM teachers ORDER BY last_name LIMIT 5"));
        // The first teacher by last name becomes "titulaire", the other four "suppleant".
        for (int i = 0; i < teachers.size(); ++i) {
            db.execute(
                QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, "
                               "?, ?)"),
                { courseId, teachers.at(i), year, i == 0 ? QStringLiteral("titulaire") : QStringLiteral("suppleant") });
        }
        // The course itself is excluded, so it never becomes its own prerequisite; which other
        // course is taken does not matter.
        const QString prerequisite
            = db.fetchValue(QStringLiteral("SELECT id FROM courses WHERE id <> ? LIMIT 1"), { courseId }).toString();
        db.execute(
            QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_course_id) VALUES (?, ?, ?)"),
            { Uuid::generate(), courseId, prerequisite });
    }
};

Bench& bench()
{
    return Reference::atScale<Bench>(1);
}

// Each opening is timed by hand, from before the page is built until its events are processed. The
// page is destroyed at the end of the loop body, after the clock has been read, so its teardown is
// not counted.
void BM_OpenCoursePage(benchmark::State& state)
{
    Bench& b = bench();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CourseDetailView::Dependencies deps;
        deps.courses = b.store.get();
        deps.schedule = b.schedule.get();
        deps.sync = b.sync.get();
        CourseDetailView page(deps, b.courseId, {});
        page.resize(800, 900);
        page.show();
        // The loop is entered only while loads are pending: had settled been emitted before the
        // connection, nothing would quit the loop and exec() would not return.
        if (!page.isSettled()) {
            QEventLoop loop;
            QObject::connect(&page, &CourseDetailView::settled, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Forces the pending layout now, then handles the events already queued, so that both fall
        // within the measured time.
        page.layout()->activate();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (page.team().size() != 5) {
            state.SkipWithError("the team of five was not shown");
            break;
        }
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        // With 50 openings this is index 25 of the sorted times, the upper of the two middle
        // values. A median of 80 ms gives a goal_ratio of 0.8; above 1 the goal is missed.
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
        state.counters["goal_ratio"] = times.at(times.size() / 2) / 100.0;
    }
}
BENCHMARK(BM_OpenCoursePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    // Must precede the QApplication, which picks its platform plugin when constructed. Any value
    // already in the environment is replaced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
