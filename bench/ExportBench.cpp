// The exports of the students list of the benchmark school's active year (every
// student of the year, in the list's order, every option shown) as CSV, as a
// spreadsheet and as a PDF, each from the loaded roster to the bytes of the file;
// and a PDF of 100 pages whose comment column wraps. Goals: CSV and spreadsheet
// under a second, the list's PDF under three seconds, the 100 pages under five.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "db/Database.h"
#include "platform/MemoryTuning.h"
#include "services/core/ExportDocument.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportService.h"
#include "services/exports/SpreadsheetML.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

struct Fixture : BenchSchool::SchoolServices
{
    std::unique_ptr<StudentsViewModel> store;
    QList<Student> students;

    explicit Fixture(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        {
            // The application's own gender texts, as the students benchmark writes them.
            Database db(path);
            db.execute(QStringLiteral("UPDATE students SET gender = CASE gender WHEN 'F' THEN 'female' "
                                      "ELSE 'male' END WHERE gender IN ('F', 'M')"));
        }
        openDatabase(BenchSchool::benchMigrators());
        options = std::make_unique<ActiveOptions>(settings);
        StudentsCollaborators c;
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        store = std::make_unique<StudentsViewModel>(*database, nullptr, loads, c);
        BenchSchool::waitInLoop(store->loadStudents());
        students = store->visibleStudents(QString());
    }

    ~Fixture() { store.reset(); }
};

Fixture& fixture(int scale)
{
    return Reference::atScale<Fixture>(scale);
}

const PdfSetup a4 { PdfSetup::a4(), QString() };

void BM_StudentsListCsv(benchmark::State& state)
{
    const QList<Student>& students = fixture(1).students;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const ExportDocument document
            = ExportDocument::fromCsv(ExportService::buildCSV(ExportService::studentsTable(students)));
        bytes = document.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(students.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StudentsListCsv)->Unit(benchmark::kMillisecond);

void BM_StudentsListSpreadsheet(benchmark::State& state)
{
    const QList<Student>& students = fixture(1).students;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const ExportService::Table table = ExportService::studentsTable(students);
        const QByteArray data
            = SpreadsheetML::workbook({ { QStringLiteral("Feuille1"), table.headers, table.rows } }).toUtf8();
        bytes = data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(students.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StudentsListSpreadsheet)->Unit(benchmark::kMillisecond);

void BM_StudentsListPdf(benchmark::State& state)
{
    const QList<Student>& students = fixture(1).students;
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = ExportService::studentsPDF(students, a4).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(students.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StudentsListPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PdfOf100Pages(benchmark::State& state)
{
    const QList<PDFColumn> columns { { QStringLiteral("NOM"), 120, false, false },
        { QStringLiteral("Prénom"), 100, false, false },
        { QStringLiteral("Note"), 50, true, false },
        { QStringLiteral("Commentaire"), 225, false, true } };
    PDFRenderer::Section section {
        QStringLiteral("Évaluation"), { QStringLiteral("• Cours : Gravure") }, std::nullopt, columns, {}, false
    };
    // Rows until the document has 100 pages, every third with a comment on several lines.
    const auto addRow = [&section]() {
        const qsizetype i = section.rows.size();
        section.rows.append(
            { { QStringLiteral("ÉTUDIANT %1").arg(i),
                  QStringLiteral("Léa"),
                  QStringLiteral("12.5"),
                  i % 3 == 0 ? QStringLiteral("Un travail soigné, des recherches poussées ; à approfondir "
                                              "pour la présentation finale du projet.")
                             : QString() },
                PdfColor::black() });
    };
    while (PDFRenderer::layout(section, a4).pages.size() <= 100) {
        for (int k = 0; k < 50; ++k) {
            addRow();
        }
    }
    while (PDFRenderer::layout(section, a4).pages.size() > 100) {
        section.rows.removeLast();
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = PDFRenderer::buildStyledPDF(
            section.title, section.metaLines, std::nullopt, columns, section.rows, false, a4)
                    .size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["pages"] = double(PDFRenderer::layout(section, a4).pages.size());
    state.counters["rows"] = double(section.rows.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_PdfOf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
