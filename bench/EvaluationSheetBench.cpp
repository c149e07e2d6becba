// The evaluation sheet on the benchmark school as generated, offscreen, for evaluations
// of the active year's BAC2 courses (the middle-sized rosters): opening the sheet of an
// evaluation marked on criteria until it is laid out (goal: under 200 ms); the footer's
// figures from the stored scores the sheet holds; and the footer's whole path once a
// score was saved (the sheet's grades read again through the store, their texts, then
// average, lowest, highest and graded count over the roster the sheet holds) against
// one hand-written SQL query that reads the same figures for that roster by its rule
// (students enrolled in the year of the evaluation's day, of the course's level and
// not on a programme of their own, or on one holding the course, of the options
// shown), on a connection prepared as the application's (goal: at most 1.5 times as long).
#include <benchmark/benchmark.h>

#include <algorithm>

#include <sqlite3.h>

#include <QApplication>
#include <QEventLoop>

#include "db/Database.h"
#include "models/common/NumberTexts.h"
#include "platform/MemoryTuning.h"
#include "services/access/EditAccess.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/SheetStatisticsBar.h"

namespace {

using BenchSchool::waitInLoop;

template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, T* out)
{
    *out = co_await std::move(task);
}

// The evaluation of the active year's BAC2 courses in `mode` with the median number
// of grades (ties by id).
QString medianEvaluation(Database& db, const QString& mode)
{
    const QStringList ids = db.fetchStrings(
        QStringLiteral("WITH window AS (SELECT MIN(p.start_date) AS first, MAX(p.end_date) AS last FROM "
                       "academic_periods p JOIN academic_years y ON y.id = p.year_id WHERE y.is_active = 1) "
                       "SELECT e.id FROM evaluations e JOIN courses c ON c.id = e.course_id "
                       "JOIN teaching_units u ON u.id = c.teaching_unit_id, window "
                       "WHERE u.study_level = 'BAC2' AND e.mode = ? AND e.date BETWEEN window.first AND window.last "
                       "ORDER BY (SELECT COUNT(*) FROM grades g WHERE g.evaluation_id = e.id), e.id"),
        { mode });
    return ids.isEmpty() ? QString() : ids.at(ids.size() / 2);
}

// A copy of the school at one scale with the grades store loaded, offline (every
// write allowed), and a reference connection.
struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<GradesViewModel> store;
    std::unique_ptr<Database> reference;
    Evaluation statistics; // marked as a whole
    QString criteriaId; // marked on criteria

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
        const auto picked = database->queue().readBlocking([](Database& db) {
            return std::pair { medianEvaluation(db, QStringLiteral("single")),
                medianEvaluation(db, QStringLiteral("multi")) };
        });
        for (const Evaluation& e : store->evaluations()) {
            if (e.id == picked.first) {
                statistics = e;
            }
        }
        criteriaId = picked.second;
        reference = Reference::open(path);
    }
};

// From the creation of the sheet until every load has landed and the rows in view
// have their widgets.
void BM_OpenCriteriaSheet(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        EvaluationDetailView view(*b.store, b.criteriaId, EvaluationDetailView::Hooks(), *b.options);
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
BENCHMARK(BM_OpenCriteriaSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgName("scale")->Arg(1);

// The sheet as it stands once open: its roster, the texts of its scores and the stored
// scores its footer counts.
EvaluationSheetState openedSheet(Bench& b)
{
    EvaluationSheetState sheet;
    waitInLoop(keep(b.store->grading().studentsForEvaluation(b.statistics, b.options->filter()), &sheet.students));
    QList<Grade> grades;
    waitInLoop(keep(b.store->grading().gradesForEvaluation(b.statistics.id), &grades));
    sheet.scores = EvaluationSheetRules::scoreTexts(grades);
    sheet.storedScores = sheet.scores; // as loaded: every text is a stored score
    return sheet;
}

// What the sheet does for its footer: the figures from the stored scores it holds.
void BM_SheetStatistics(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    const EvaluationSheetState sheet = openedSheet(b);
    SheetStatisticsBar::Texts texts;
    for (auto _ : state) {
        texts = SheetStatisticsBar::texts(
            EvaluationSheetRules::gradedScores(sheet), static_cast<int>(sheet.students.size()), b.statistics.maxScore);
        benchmark::DoNotOptimize(texts);
    }
    state.counters["students"] = double(sheet.students.size());
}
BENCHMARK(BM_SheetStatistics)->Unit(benchmark::kMillisecond)->ArgName("scale")->Arg(1);

// The footer's four texts.
struct Figures
{
    std::optional<QString> average;
    std::optional<QString> lowest;
    std::optional<QString> highest;
    QString graded;

    bool operator==(const Figures& other) const = default;
};

Figures figures(const SheetStatisticsBar::Texts& texts)
{
    return { texts.average, texts.lowest, texts.highest, texts.graded };
}

QString describe(const Figures& f)
{
    return QStringList { f.average.value_or(QStringLiteral("-")),
        f.lowest.value_or(QStringLiteral("-")),
        f.highest.value_or(QStringLiteral("-")),
        f.graded }
        .join(QStringLiteral(", "));
}

// The roster of the evaluation by its rule and the figures of its grades, in one
// statement: the year is the one whose periods contain the evaluation's day (the
// viewed year, bound as ?2, when none does), the level the course's unit's; the
// students' own rows are only read when an option is hidden.
QByteArray statisticsSql(const OptionFilter& options)
{
    const bool everyOption = options.active().isEmpty();
    return QStringLiteral(
        "WITH ev AS (SELECT e.id, e.course_id, e.date, e.max_score, u.study_level AS level FROM evaluations e "
        "JOIN courses c ON c.id = e.course_id LEFT JOIN teaching_units u ON u.id = c.teaching_unit_id "
        "WHERE e.id = ?1), "
        "yr AS (SELECT COALESCE((SELECT y.id FROM academic_years y JOIN academic_periods p ON p.year_id = y.id "
        "GROUP BY y.id HAVING MIN(p.start_date) <= (SELECT date FROM ev) AND MAX(p.end_date) >= (SELECT date FROM ev) "
        "ORDER BY MIN(p.start_date) DESC, y.id DESC LIMIT 1), ?2) AS id), "
        "roster AS (SELECT se.student_id AS id FROM ev, yr JOIN student_enrollments se ON se.year_id = yr.id %1"
        "WHERE ((se.has_pae = 0 AND (ev.level IS NULL OR (length(ev.level) > 0 AND substr(se.class_group, 1, "
        "length(ev.level)) = ev.level))) "
        "OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p WHERE p.student_id = se.student_id "
        "AND p.year_id = se.year_id AND p.course_id = ev.course_id))) AND %2) "
        "SELECT COUNT(*), COUNT(g.score), AVG(g.score), MIN(g.score), MAX(g.score), (SELECT max_score FROM ev) "
        "FROM roster r LEFT JOIN grades g ON g.evaluation_id = ?1 AND g.student_id = r.id")
        .arg(everyOption ? QString() : QStringLiteral("JOIN students s ON s.id = se.student_id"),
            everyOption ? QStringLiteral("1") : options.studentClause(QStringLiteral("s")))
        .toUtf8();
}

Figures figuresBySql(sqlite3* db, const QByteArray& sql, const QByteArray& evaluation, const QByteArray& fallbackYear)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, evaluation.constData(), int(evaluation.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, fallbackYear.constData(), int(fallbackYear.size()), SQLITE_STATIC);
    Figures out;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const int students = sqlite3_column_int(stmt, 0);
        const int graded = sqlite3_column_int(stmt, 1);
        if (graded > 0) {
            out.average = QString::asprintf(
                "Moy. : %.1f / %.0f", sqlite3_column_double(stmt, 2), sqlite3_column_double(stmt, 5));
            out.lowest = QString::asprintf("Min : %.1f", sqlite3_column_double(stmt, 3));
            out.highest = QString::asprintf("Max : %.1f", sqlite3_column_double(stmt, 4));
        }
        out.graded
            = QStringLiteral("%1 / %2 noté(s)").arg(NumberTexts::integer(graded), NumberTexts::integer(students));
    }
    sqlite3_finalize(stmt);
    return out;
}

// After a score is saved the sheet reads its grades again and refreshes its footer:
// that read and the figures, against the reference's statement.
void BM_SheetStatisticsWithRead(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    if (b.statistics.id.isEmpty()) {
        Reference::fail(state, QStringLiteral("no evaluation of the active year to measure"));
        return;
    }
    EvaluationSheetState sheet = openedSheet(b);
    const QByteArray sql = statisticsSql(b.options->filter());
    const QByteArray evaluation = b.statistics.id.toUtf8();
    const QByteArray fallbackYear = b.years->yearOnScreenId().value_or(QString()).toUtf8();
    Reference::compare(
        state,
        [&]() {
            QList<Grade> grades;
            waitInLoop(keep(b.store->grading().gradesForEvaluation(b.statistics.id), &grades));
            sheet.scores = EvaluationSheetRules::scoreTexts(grades);
            sheet.storedScores = sheet.scores;
            return figures(SheetStatisticsBar::texts(EvaluationSheetRules::gradedScores(sheet),
                static_cast<int>(sheet.students.size()),
                b.statistics.maxScore));
        },
        [&]() {
            return Reference::onQueueThread(b.database->queue(),
                [&]() { return figuresBySql(b.reference->handle(), sql, evaluation, fallbackYear); });
        },
        describe);
    state.counters["students"] = double(sheet.students.size());
}
BENCHMARK(BM_SheetStatisticsWithRead)->Apply(Reference::atScales);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
