// The promotion sheet over the large school's active year (about 3,800 enrolments, a
// third of them passed and a third failed) into a new year with BAC2 split in two: the sheet made, shown, its proposals
// loaded, laid out at its size and its visible part drawn. Goal: under 300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QPixmap>

#include "db/Database.h"
#include "platform/MemoryTuning.h"
#include "services/programme/PromotionViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/students/PromotionSheet.h"

namespace {

struct School : BenchSchool::SchoolServices
{
    PromotionTarget target;

    School()
        : SchoolServices(LargeSchool::largeFile(), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        {
            Database db(path);
            target.sourceYearId
                = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
            target.sourceLabel = db.fetchValue(QStringLiteral("SELECT label FROM academic_years WHERE id = ?"),
                                       { target.sourceYearId })
                                     .toString();
            target.id = QStringLiteral("00000000-0000-4000-8000-00000000a027");
            target.targetLabel = QStringLiteral("2026-2027");
            db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, 0)"),
                { target.id, target.targetLabel });
            // A deliberated year (a third passed, a third failed, a third pending) into a year where
            // BAC2 is split in two: rows with a badge, with group segments and without a target.
            db.execute(QStringLiteral("UPDATE student_enrollments SET outcome = CASE rowid % 3 WHEN 0 THEN 'passed' "
                                      "WHEN 1 THEN 'failed' ELSE 'pending' END WHERE year_id = ?"),
                { target.sourceYearId });
            db.execute(QStringLiteral("INSERT INTO year_level_groups (id, year_id, branch, level, group_count) "
                                      "SELECT lower(hex(randomblob(16))), ?, branch, 'BAC2', 2 FROM (SELECT DISTINCT "
                                      "branch FROM year_level_groups WHERE year_id = ?)"),
                { target.id, target.sourceYearId });
            db.execute(QStringLiteral("INSERT OR IGNORE INTO year_level_groups (id, year_id, branch, level, "
                                      "group_count) SELECT lower(hex(randomblob(16))), ?, branch, level, group_count "
                                      "FROM year_level_groups WHERE year_id = ?"),
                { target.id, target.sourceYearId });
        }
        // A school that is not synchronised: every right is held and the sheet offers "Promouvoir".
        open(EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
    }
};

void BM_OpenPromotionSheet(benchmark::State& state)
{
    School& s = Reference::once<School>();
    int rows = 0;
    int choices = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto* store
            = new PromotionViewModel(fixedQueue(s.database->queue()), *s.options, *s.years, s.settings, *s.access);
        auto sheet = std::make_unique<PromotionSheet>(s.target, store, *s.access, s.settings);
        sheet->resize(720, 640);
        sheet->show();
        while (store->isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPixmap drawn = sheet->grab();
        benchmark::DoNotOptimize(drawn);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        rows = int(store->proposals().size());
        choices
            = int(std::count_if(store->proposals().cbegin(), store->proposals().cend(), [](const PromotionProposal& p) {
                  return p.needsGroupChoice;
              }));
        sheet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["proposals"] = rows;
    state.counters["group_choices"] = choices;
}
BENCHMARK(BM_OpenPromotionSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
