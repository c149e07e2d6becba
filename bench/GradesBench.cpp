// The grades store on the large school: saving one score, from the call until the
// grade and its outbox row are stored (goal: under 50 ms), for a single score and for
// a criterion score (which also rewrites the grade as the sum).
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/LargeSchool.h"

namespace {

QCoro::Task<> runAndQuit(QCoro::Task<> task, bool* done, QEventLoop* loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

// Awaits the task in an event loop that sleeps until the queue answers, as the
// application's own loop does.
void wait(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto driver = runAndQuit(std::move(task), &done, &loop);
    if (!done) {
        loop.exec();
    }
}

// The large school in a folder of its own, offline (every write allowed), with the
// store loaded, one evaluation with its criterion and a student to grade.
struct Bench
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("quillbrook.db"));
    Settings settings { dir.filePath(QStringLiteral("settings.dat")) };
    StoreLoads loads;
    std::unique_ptr<DatabaseService> database;
    std::unique_ptr<YearService> years;
    std::unique_ptr<ActiveOptions> options;
    std::unique_ptr<EditAccess> access;
    std::unique_ptr<GradesViewModel> store;
    QString evaluationId;
    QString criterionId;
    QString studentId;

    Bench()
    {
        LargeSchool::copyDatabase(LargeSchool::largeFile(), path);
        database = std::make_unique<DatabaseService>(path);
        wait(database->setup());
        years = std::make_unique<YearService>(fixedQueue(database->queue()), settings);
        wait(years->loadYears());
        options = std::make_unique<ActiveOptions>(settings);
        EditAccess::Inputs inputs { []() { return false; }, {}, {} };
        access = std::make_unique<EditAccess>(fixedQueue(database->queue()), settings, inputs);
        wait(access->refresh());
        GradesViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        store = std::make_unique<GradesViewModel>(*database, deps);
        wait(store->loadAfterUnlock());
        evaluationId = store->evaluations().first().id;
        const auto picked = database->queue().writeBlocking([this](Database& db) {
            const QString student
                = db.fetchValue(QStringLiteral("SELECT student_id FROM grades WHERE evaluation_id = ? "
                                               "LIMIT 1"),
                        { evaluationId })
                      .toString();
            const QString criterion = QStringLiteral("00000000-0000-4000-8000-00000000c001");
            db.execute(
                QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) "
                               "VALUES (?, ?, 'Critère', 20, 0)"),
                { criterion, evaluationId });
            return std::pair { student, criterion };
        });
        studentId = picked.first;
        criterionId = picked.second;
    }

    qint64 outboxRows(const QString& id)
    {
        return database->queue()
            .readBlocking([id](Database& db) {
                return db.fetchValue(
                    QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'grades' AND record_id = ?"),
                    { id });
            })
            .toLongLong();
    }
};

Bench& bench()
{
    static Bench* b = new Bench();
    return *b;
}

void BM_SaveOneScore(benchmark::State& state)
{
    Bench& b = bench();
    int turn = 0;
    for (auto _ : state) {
        wait(b.store->upsertGrade(b.evaluationId, b.studentId, 10.0 + (turn++ % 10), std::nullopt));
    }
    const QString id = b.database->queue().readBlocking([&b](Database& db) {
        return db
            .fetchValue(QStringLiteral("SELECT id FROM grades WHERE evaluation_id = ? AND student_id = ?"),
                { b.evaluationId, b.studentId })
            .toString();
    });
    state.counters["outbox"] = double(b.outboxRows(id));
}
BENCHMARK(BM_SaveOneScore)->Unit(benchmark::kMillisecond);

void BM_SaveOneCriterionScore(benchmark::State& state)
{
    Bench& b = bench();
    int turn = 0;
    for (auto _ : state) {
        wait(b.store->upsertCriterionGrade(
            b.criterionId, b.studentId, 5.0 + (turn++ % 10), b.evaluationId, std::nullopt));
    }
}
BENCHMARK(BM_SaveOneCriterionScore)->Unit(benchmark::kMillisecond);

} // namespace
