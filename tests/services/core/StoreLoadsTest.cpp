/*
 * Pins the order in which StoreLoads runs the loads that stores register, and which load it picks
 * for each occasion. A load is registered with its owner, a stage and up to three functions: one
 * for the unlock, one for an import and one for a change of year. The last two may be left out,
 * and the first then stands in for them. Each load here writes its name to a log as it runs, so
 * comparing the log checks both choice and order.
 */
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include "services/core/StoreLoads.h"
#include "support/TestSupport.h"

namespace {

// Takes the text by value, so that the coroutine owns its copy and does not depend on the lambda
// that called it.
QCoro::Task<> note(QStringList* log, QString what)
{
    log->append(what);
    co_return;
}

QCoro::Task<> fail(QStringList* log, QString what)
{
    log->append(what);
    throw std::runtime_error("no database");
    // Never reached, but it makes the function a coroutine: without it the exception would leave
    // at the call itself instead of through the awaited task.
    co_return;
}

} // namespace

TEST(StoreLoadsTest, RunsByStageThenRegistrationAndSkipsStoresThatAreGone)
{
    StoreLoads loads;
    QStringList log;
    QObject students;
    QObject years;
    QObject options;
    auto courses = std::make_unique<QObject>();
    loads.add(&students, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("students")); });
    loads.add(courses.get(), StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("courses")); });
    loads.add(&years, StoreLoads::Stage::Years, [&log]() { return note(&log, QStringLiteral("years")); });
    loads.add(
        &options,
        StoreLoads::Stage::Options,
        [&log]() { return note(&log, QStringLiteral("options")); },
        [&log]() { return note(&log, QStringLiteral("options after import")); });
    // The owner dies after registering and before any load, so "courses" must be missing from both
    // logs and from the count: four loads were added, three remain.
    courses.reset();

    TestSupport::await(loads.loadAfterUnlock());
    EXPECT_EQ(log, (QStringList { "options", "years", "students" }));
    EXPECT_EQ(loads.count(), 3);

    log.clear();
    // Only the options gave an import load; the years and the students run their first one again.
    TestSupport::await(loads.reloadAfterImport());
    EXPECT_EQ(log, (QStringList { "options after import", "years", "students" }));
}

TEST(StoreLoadsTest, AFailingLoadDoesNotStopTheOthers)
{
    StoreLoads loads;
    QStringList log;
    QObject a;
    QObject b;
    loads.add(&a, StoreLoads::Stage::Years, [&log]() { return fail(&log, QStringLiteral("years")); });
    loads.add(&b, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("students")); });
    // The failing load comes in the earlier stage, so "students" in the log shows that later
    // stages still run. The exception must not come out of the await either, as it would fail the
    // test.
    TestSupport::await(loads.loadAfterUnlock());
    EXPECT_EQ(log, (QStringList { "years", "students" }));
}

TEST(StoreLoadsTest, ARoundReloadsEveryStageWithItsUnlockLoad)
{
    StoreLoads loads;
    QStringList log;
    QObject students;
    QObject years;
    QObject options;
    loads.add(&students, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("students")); });
    loads.add(&years, StoreLoads::Stage::Years, [&log]() { return note(&log, QStringLiteral("years")); });
    loads.add(
        &options,
        StoreLoads::Stage::Options,
        [&log]() { return note(&log, QStringLiteral("options")); },
        [&log]() { return note(&log, QStringLiteral("options after import")); });
    // A sync runs the plain "options" load, although an import load is registered beside it.
    TestSupport::await(loads.reloadAfterSync());
    EXPECT_EQ(log, (QStringList { "options", "years", "students" }));
}

TEST(StoreLoadsTest, LaterLoadsRunAfterEveryAreaAlsoAfterAChangeOfYear)
{
    StoreLoads loads;
    QStringList log;
    QObject students;
    QObject courses;
    QObject years;
    // Registered first yet run last, since the stage outweighs the order of registration. The same
    // owner may register in several stages.
    loads.add(&students, StoreLoads::Stage::Later, [&log]() { return note(&log, QStringLiteral("marks")); });
    loads.add(&students, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("students")); });
    loads.add(&years, StoreLoads::Stage::Years, [&log]() { return note(&log, QStringLiteral("years")); });
    loads.add(&courses, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("courses")); });
    TestSupport::await(loads.loadAfterUnlock());
    EXPECT_EQ(log, (QStringList { "years", "students", "courses", "marks" }));

    log.clear();
    // Runs the Areas and then the Later stage; the Years stage is left out.
    TestSupport::await(loads.reloadAreas());
    EXPECT_EQ(log, (QStringList { "students", "courses", "marks" }));
}

TEST(StoreLoadsTest, AChangeOfYearRunsTheAreasYearLoadsOrElseTheirUnlockLoads)
{
    StoreLoads loads;
    QStringList log;
    QObject years;
    QObject students;
    QObject courses;
    QObject marks;
    // The empty third function means no import load. The year load given here is not expected in
    // any log, because a change of year does not run the Years stage.
    loads.add(
        &years,
        StoreLoads::Stage::Years,
        [&log]() { return note(&log, QStringLiteral("years")); },
        {},
        [&log]() { return note(&log, QStringLiteral("years for the year")); });
    loads.add(&marks, StoreLoads::Stage::Later, [&log]() { return note(&log, QStringLiteral("marks")); });
    loads.add(
        &courses,
        StoreLoads::Stage::Areas,
        [&log]() { return note(&log, QStringLiteral("courses")); },
        [&log]() { return note(&log, QStringLiteral("courses after import")); },
        [&log]() { return note(&log, QStringLiteral("courses of the year")); });
    loads.add(&students, StoreLoads::Stage::Areas, [&log]() { return note(&log, QStringLiteral("students")); });

    TestSupport::await(loads.reloadAfterYearChange());
    EXPECT_EQ(log, (QStringList { "courses of the year", "students", "marks" }));

    // The other occasions keep their own loads.
    log.clear();
    // Two reloads fill one log: the first three lines come from reloadAreas, the other four from
    // the import, where the years fall back on their unlock load.
    TestSupport::await(loads.reloadAreas());
    TestSupport::await(loads.reloadAfterImport());
    EXPECT_EQ(
        log, (QStringList { "courses", "students", "marks", "years", "courses after import", "students", "marks" }));
}
