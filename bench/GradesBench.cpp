// The grades store on the benchmark school: saving one score, from the call until the
// grade and its outbox row are stored (goal: under 50 ms), for a single score and for
// a criterion score (which also rewrites the grade as the sum). The scenario adds a
// criterion to the first evaluation of the year on screen, to save a criterion score on.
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
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

using BenchSchool::waitInLoop;

// The large school in a folder of its own, offline (every write allowed), with the
// store loaded, one evaluation with its criterion and a student to grade.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<GradesViewModel> store;
    QString evaluationId;
    QString criterionId;
    QString studentId;

    explicit Bench(int scale)
        : SchoolServices(LargeSchool::largeFile({ double(scale) }))
    {
        open(EditAccess::Inputs { []() { return false; }, {}, {} });
        GradesViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        store = std::make_unique<GradesViewModel>(*database, deps);
        waitInLoop(store->loadAfterUnlock());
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
    return Reference::atScale<Bench>(1);
}

void BM_SaveOneScore(benchmark::State& state)
{
    Bench& b = bench();
    int turn = 0;
    for (auto _ : state) {
        waitInLoop(b.store->grading().upsertGrade(b.evaluationId, b.studentId, 10.0 + (turn++ % 10), std::nullopt));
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
        waitInLoop(b.store->grading().upsertCriterionGrade(
            b.criterionId, b.studentId, 5.0 + (turn++ % 10), b.evaluationId, std::nullopt));
    }
}
BENCHMARK(BM_SaveOneCriterionScore)->Unit(benchmark::kMillisecond);

} // namespace
