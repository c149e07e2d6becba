// The evaluation sheet on the large school, offscreen: opening the sheet of a course
// of 300 students scored on 10 criteria until it is laid out (goal: under 200 ms),
// and the sheet's statistics (grades read through the store, then average, lowest,
// highest and count) against one hand-written SQL query for the same figures
// (goal: at most 1.5 times as long).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/SheetStatisticsBar.h"

namespace {

constexpr int kStudents = 300;
constexpr int kCriteria = 10;

using BenchSchool::waitInLoop;

template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, T* out)
{
    *out = co_await std::move(task);
}

// The large school with one more course of the viewed year: 300 BAC2 students (the
// other BAC2 students of that year follow an annual programme without it), one
// evaluation on 10 criteria, every criterion score typed and the grades summed.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<GradesViewModel> store;
    QString evaluationId;

    Bench()
        : SchoolServices(LargeSchool::largeFile())
    {
        // The rights are read after the course below is written, so that they know it.
        openDatabase();
        const QString year = years->yearOnScreenId().value_or(QString());
        evaluationId = Uuid::generate();
        const QString evaluation = evaluationId;
        database->queue().writeBlocking([year, evaluation](Database& db) {
            const QString unit = Uuid::generate();
            const QString course = Uuid::generate();
            db.execute(QStringLiteral("INSERT INTO teaching_units (id, year_id, code, name, study_level) "
                                      "VALUES (?, ?, '22UE99', 'Banc', 'BAC2')"),
                { unit, year });
            db.execute(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code, teaching_unit_id) "
                                      "VALUES (?, ?, 'Banc d''essai', 'BANC', ?)"),
                { course, year, unit });
            const QStringList bac2 = db.fetchStrings(
                QStringLiteral("SELECT student_id FROM student_enrollments WHERE year_id = ? AND class_group = "
                               "'BAC2' ORDER BY student_id"),
                { year });
            for (int i = kStudents; i < bac2.size(); ++i) {
                db.execute(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id = ? AND "
                                          "year_id = ?"),
                    { bac2[i], year });
            }
            db.execute(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, max_score, mode) "
                                      "VALUES (?, ?, 'Oral', 'formal', 20, 'multi')"),
                { evaluation, course });
            QStringList criteria;
            for (int c = 0; c < kCriteria; ++c) {
                criteria.append(Uuid::generate());
                db.execute(QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, "
                                          "sort_order) VALUES (?, ?, ?, 2, ?)"),
                    { criteria.last(), evaluation, QStringLiteral("Critère %1").arg(c + 1), c });
            }
            for (int s = 0; s < std::min<int>(kStudents, static_cast<int>(bac2.size())); ++s) {
                double sum = 0.0;
                for (int c = 0; c < kCriteria; ++c) {
                    const double score = (s + c) % 5 * 0.5;
                    sum += score;
                    db.execute(QStringLiteral("INSERT INTO criterion_grades (criterion_id, student_id, score) "
                                              "VALUES (?, ?, ?)"),
                        { criteria[c], bac2[s], score });
                }
                db.execute(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                                          "VALUES (?, ?, ?, ?, '2025-03-14T09:26:53Z')"),
                    { Uuid::generate(), evaluation, bac2[s], sum });
            }
        });
        openAccess(EditAccess::Inputs { []() { return false; }, {}, {} });
        GradesViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        store = std::make_unique<GradesViewModel>(*database, deps);
        waitInLoop(store->loadAfterUnlock());
    }

    Evaluation evaluation() const
    {
        for (const Evaluation& e : store->evaluations()) {
            if (e.id == evaluationId) {
                return e;
            }
        }
        return {};
    }
};

Bench& bench()
{
    static Bench* b = new Bench();
    return *b;
}

// From the creation of the sheet until every load has landed and the rows in view
// have their widgets.
void BM_OpenCriteriaSheet(benchmark::State& state)
{
    Bench& b = bench();
    int rows = 0;
    for (auto _ : state) {
        EvaluationDetailView view(*b.store, b.evaluationId, EvaluationDetailView::Hooks(), *b.options);
        view.resize(1200, 800);
        QEventLoop loop;
        QObject::connect(&view, &EvaluationDetailView::loaded, &loop, &QEventLoop::quit);
        view.show();
        if (view.state().students.isEmpty()) {
            loop.exec();
        }
        view.grid()->ensureRowWidgets();
        QCoreApplication::processEvents();
        rows = view.grid()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["goal_ms"] = 200;
}
BENCHMARK(BM_OpenCriteriaSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

double g_sheetStats = 0.0;
double g_sqlStats = 0.0;

// What the sheet does for its footer: the figures from the score texts it holds.
void BM_SheetStatistics(benchmark::State& state)
{
    Bench& b = bench();
    EvaluationSheetState sheet;
    waitInLoop(keep(b.store->grading().studentsForEvaluation(b.evaluation(), OptionFilter()), &sheet.students));
    QList<Grade> grades;
    waitInLoop(keep(b.store->grading().gradesForEvaluation(b.evaluationId), &grades));
    sheet.scores = EvaluationSheetRules::scoreTexts(grades);
    QElapsedTimer timer;
    qint64 total = 0;
    SheetStatisticsBar::Texts texts;
    for (auto _ : state) {
        timer.start();
        texts = SheetStatisticsBar::texts(
            EvaluationSheetRules::gradedScores(sheet), static_cast<int>(sheet.students.size()), 20);
        total += timer.nsecsElapsed();
    }
    g_sheetStats = double(total) / double(state.iterations());
    state.counters["students"] = double(sheet.students.size());
    benchmark::DoNotOptimize(texts);
}
BENCHMARK(BM_SheetStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference: the same with the grades read again through the store first.
void BM_SheetStatisticsWithRead(benchmark::State& state)
{
    Bench& b = bench();
    EvaluationSheetState sheet;
    waitInLoop(keep(b.store->grading().studentsForEvaluation(b.evaluation(), OptionFilter()), &sheet.students));
    SheetStatisticsBar::Texts texts;
    for (auto _ : state) {
        QList<Grade> grades;
        waitInLoop(keep(b.store->grading().gradesForEvaluation(b.evaluationId), &grades));
        sheet.scores = EvaluationSheetRules::scoreTexts(grades);
        texts = SheetStatisticsBar::texts(
            EvaluationSheetRules::gradedScores(sheet), static_cast<int>(sheet.students.size()), 20);
    }
    benchmark::DoNotOptimize(texts);
}
BENCHMARK(BM_SheetStatisticsWithRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same four figures in one aggregate query, awaited on the queue as the store's reads are.
QCoro::Task<> statisticsBySql(DatabaseQueue* queue, QString evaluationId, double* average)
{
    *average = co_await queue->read([evaluationId](Database& db) {
        const auto row = db.fetchOne(QStringLiteral("SELECT AVG(score), MIN(score), MAX(score), COUNT(*) FROM grades "
                                                    "WHERE evaluation_id = ?"),
            { evaluationId });
        return row ? row->at(0).toDouble() : 0.0;
    });
}

void BM_StatisticsBySql(benchmark::State& state)
{
    Bench& b = bench();
    QElapsedTimer timer;
    qint64 total = 0;
    double average = 0.0;
    for (auto _ : state) {
        timer.start();
        waitInLoop(statisticsBySql(&b.database->queue(), b.evaluationId, &average));
        total += timer.nsecsElapsed();
    }
    g_sqlStats = double(total) / double(state.iterations());
    state.counters["sheet_over_sql"] = g_sqlStats > 0 ? g_sheetStats / g_sqlStats : 0.0;
    state.counters["goal_ratio"] = 1.5;
    benchmark::DoNotOptimize(average);
}
BENCHMARK(BM_StatisticsBySql)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
