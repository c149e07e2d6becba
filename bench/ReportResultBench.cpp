// The result screen of a report with 3,400 students (a whole year's average scores):
// the rows handed to the screen, its table filled, laid out at the window's size and
// its visible part drawn. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "support/BenchRun.h"
#include "views/reports/ReportResultView.h"

namespace {

void resultWith3400Rows(benchmark::State& state)
{
    Settings settings;
    const QueueSource noDatabase = []() -> DatabaseQueue& { throw std::runtime_error("no database"); };
    DatabaseService database(QStringLiteral("/nonexistent/quillbrook.db"));
    ReportsViewModel::Inputs inputs;
    inputs.queue = noDatabase;
    inputs.options = []() { return OptionFilter {}; };
    inputs.yearId = []() { return std::optional<QString>(); };
    StoreLoads loads;
    ReportsViewModel store(database, inputs, nullptr, loads);
    YearService years(noDatabase, settings);
    ActiveOptions options(settings);

    QList<ReportRow> rows;
    for (int i = 0; i < 3400; ++i) {
        ReportRow row;
        row.id = QStringLiteral("student-%1").arg(i);
        row.lastName = QStringLiteral("Étudiant%1").arg(i);
        row.firstName = QStringLiteral("Prénom %1").arg(i % 97);
        row.internalCode = QStringLiteral("Q%1").arg(100000 + i);
        row.classGroup = QStringLiteral("BAC%1%2").arg(1 + i % 3).arg(QChar(u'A' + i % 2));
        row.value = 20.0 * (3400 - i) / 3400.0;
        row.dataPointCount = 12 + i % 9;
        rows.append(row);
    }
    Report report;
    report.id = QStringLiteral("r");
    report.name = QStringLiteral("Moyennes");
    report.metricType = ReportMetricType::AverageScore;

    ReportResultView::Dependencies deps;
    deps.store = &store;
    deps.years = &years;
    deps.options = &options;
    ReportResultView view(deps, report);
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    int shown = 0;
    for (auto _ : state) {
        view.present({});
        view.present(rows);
        QTableView* table = view.table();
        table->doItemsLayout();
        const QPixmap drawn = view.grab();
        benchmark::DoNotOptimize(drawn);
        shown = table->model()->rowCount();
    }
    state.counters["rows"] = shown;
}
BENCHMARK(resultWith3400Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
