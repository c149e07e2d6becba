// The result screen of a report with 3,400 students (a whole year's average scores):
// the rows handed to the screen, its table filled, laid out at the window's size and
// its visible part drawn. Goal: under 100 ms, and at most 1.5 times the reference.
//
// The reference shows the same rows, with the same texts in the same six columns, in a
// bare QTableView of the window's size, filled, laid out and drawn in the same loop (and
// as many iterations) as the screen; each iteration compares the cells the two windows
// show and the row count, and every cell of both tables is compared after the loop.
// Forms tried for the reference (1x, a busy machine, medians): a QStandardItemModel with
// one item per cell, 10.7 ms (20,400 items made on every fill, as a QTableWidget would);
// a QAbstractTableModel over the rows that writes a cell's text only when the view asks
// for it (the visible cells alone), 3.5 ms: the one kept.
#include <algorithm>
#include <optional>

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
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
#include "support/Reference.h"
#include "views/reports/ReportResultTexts.h"
#include "views/reports/ReportResultView.h"

namespace {

// The plain table: each cell's text written when the view asks for it.
class PlainRows : public QAbstractTableModel
{
public:
    void fill(QList<ReportRow> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) {
            return {};
        }
        const ReportRow& row = m_rows.at(index.row());
        switch (index.column()) {
        case 0:
            return QString::number(index.row() + 1);
        case 1:
            return row.lastName.toUpper() + QStringLiteral("  ") + row.firstName;
        case 2:
            return row.internalCode;
        case 3:
            return row.classGroup.value_or(QStringLiteral("—"));
        case 4:
            return ReportResultTexts::formattedValue(ReportMetricType::AverageScore, row.value) + QStringLiteral(" pts");
        default:
            return QString::number(row.dataPointCount);
        }
    }

private:
    QList<ReportRow> m_rows;
};

// The cell texts of a table's first `rows` rows (every row when none), row by row, then
// its number of rows.
QStringList cells(const QAbstractItemModel& model, std::optional<int> rows = std::nullopt)
{
    QStringList out;
    const int count = std::min(model.rowCount(), rows.value_or(model.rowCount()));
    out.reserve(count * model.columnCount() + 1);
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            out.append(model.index(r, c).data().toString());
        }
    }
    out.append(QString::number(model.rowCount()));
    return out;
}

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
    PlainRows plainRows;
    QTableView plain;
    plain.setModel(&plainRows);
    plain.resize(1000, 800);
    plain.show();
    QApplication::processEvents();
    int shown = 0;
    // Each iteration compares what the two windows show (the rows a window of this size
    // holds, and the count); every cell of the two tables is compared once after the loop.
    constexpr int visibleRows = 40;
    Reference::compare(
        state,
        [&]() {
            view.present({});
            view.present(rows);
            QTableView* table = view.table();
            table->doItemsLayout();
            const QPixmap drawn = view.grab();
            benchmark::DoNotOptimize(drawn);
            shown = table->model()->rowCount();
            return cells(*table->model(), visibleRows);
        },
        [&]() {
            plainRows.fill({});
            plainRows.fill(rows);
            plain.doItemsLayout();
            const QPixmap drawn = plain.grab();
            benchmark::DoNotOptimize(drawn);
            return cells(plainRows, visibleRows);
        },
        [](const QStringList& shownCells) { return shownCells.mid(0, 6).join(QStringLiteral(" | ")); });
    if (cells(*view.table()->model()) != cells(plainRows)) {
        Reference::fail(state, QStringLiteral("the screen's cells and the plain table's differ"));
    }
    state.counters["rows"] = shown;
}
BENCHMARK(resultWith3400Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
