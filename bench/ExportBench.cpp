// The exports of the students list of the benchmark school's active year (every
// student of the year, in the list's order, every option shown) as CSV, as a
// spreadsheet and as a PDF, each from the loaded roster to the bytes of the file;
// and a PDF of 100 pages whose comment column wraps. Goals: CSV and spreadsheet
// under a second, the list's PDF under three seconds, the 100 pages under five.
//
// The list's CSV and PDF are also written beside a plain writer of the same rows (goal:
// each export within 1.5 times it). Both sides start from rows in memory, as the export
// starts from the list on screen: the reference's rows are read once by hand-written SQL
// (the year's enrolled students, the read's time given as read_ms), then each iteration
// loops over them writing each row. CSV: one text grown cell by cell, with the file's own
// formula guard and quoting. PDF forms tried: a QTextDocument holding one table of the rows,
// printed to a QPdfWriter (its layout of a few thousand table rows takes seconds), and a
// QPainter on a QPdfWriter drawing each row's cells at their column and starting a page with
// its header row when the page is full, which is the one kept. The answers must be the same:
// the CSV files the same header and the same lines in any order, the PDFs the same student
// codes read back from their pages by Poppler.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <poppler-qt6.h>
#include <sqlite3.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include "db/Database.h"
#include "models/common/SpreadsheetCells.h"
#include "models/common/TextRules.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"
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

// A student as the reference's read gives it.
struct PlainStudent
{
    QString code;
    std::optional<int> branch;
    std::optional<QString> group;
    QString firstName;
    std::optional<QString> chosenFirstName;
    QString lastName;
    std::optional<QString> email;
    std::optional<QString> phone;
};

struct Fixture : BenchSchool::SchoolServices
{
    std::unique_ptr<StudentsViewModel> store;
    QList<Student> students;
    QList<PlainStudent> plainStudents;
    double plainReadMs = 0;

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
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<Database> plain = Reference::open(path);
        Reference::each(plain->handle(),
            "SELECT s.internal_code, s.branch, s.class_group, s.first_name, s.chosen_first_name, s.last_name, "
            "s.email, s.phone FROM academic_years y JOIN student_enrollments e ON e.year_id = y.id "
            "JOIN students s ON s.id = e.student_id WHERE y.is_active = 1",
            {},
            [this](sqlite3_stmt* row) {
                plainStudents.append({ Reference::text(row, 0),
                    sqlite3_column_type(row, 1) == SQLITE_NULL ? std::nullopt
                                                               : std::optional<int>(sqlite3_column_int(row, 1)),
                    Reference::optionalText(row, 2),
                    Reference::text(row, 3),
                    Reference::optionalText(row, 4),
                    Reference::text(row, 5),
                    Reference::optionalText(row, 6),
                    Reference::optionalText(row, 7) });
            });
        plainReadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    ~Fixture() { store.reset(); }
};

Fixture& fixture(int scale)
{
    return Reference::atScale<Fixture>(scale);
}

const PdfSetup a4 { PdfSetup::a4(), QString() };

QString plainFirstName(const PlainStudent& student)
{
    if (student.chosenFirstName) {
        const QString trimmed = TextRules::trimHorizontal(*student.chosenFirstName);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return student.firstName;
}

QString plainGroup(const PlainStudent& student)
{
    const std::optional<ClassGroup> group = student.group ? ClassGroup::parse(*student.group) : std::nullopt;
    return group ? group->shortName() : QString();
}

// A CSV file's text: equal to another when both have the same header and the same lines
// in any order (the reference's read has no order of its own).
struct CsvText
{
    QString text;

    QStringList sortedLines() const
    {
        QStringList lines = text.split(u'\n');
        std::sort(lines.begin() + 1, lines.end());
        return lines;
    }
    bool isEmpty() const { return !text.contains(u'\n'); }
    bool operator==(const CsvText& other) const { return sortedLines() == other.sortedLines(); }
};

QString describeCsv(const CsvText& csv)
{
    return QStringLiteral("%1 lines, %2 characters").arg(csv.text.count(u'\n') + 1).arg(csv.text.size());
}

// Whether a cell is a decimal number written with a point ("-12.5"), which the file writes
// with a comma.
bool isDecimal(const QString& cell)
{
    qsizetype i = cell.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = i;
    while (i < cell.size() && cell.at(i).isDigit() && cell.at(i).unicode() < 128) {
        ++i;
    }
    if (i == digits || i + 1 >= cell.size() || cell.at(i) != u'.') {
        return false;
    }
    for (++i; i < cell.size(); ++i) {
        if (!cell.at(i).isDigit() || cell.at(i).unicode() >= 128) {
            return false;
        }
    }
    return true;
}

void appendCsvCell(QString& out, const QString& raw)
{
    QString cell = SpreadsheetCells::guardFormula(raw);
    if (isDecimal(cell)) {
        cell.replace(u'.', u',');
    }
    if (cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n')) {
        out += u'"';
        out += QString(cell).replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out += u'"';
    } else {
        out += cell;
    }
}

// The rows written one after the other into one text.
CsvText plainCsv(const QList<PlainStudent>& students)
{
    const bool email = std::any_of(students.begin(), students.end(), [](const auto& s) { return s.email.has_value(); });
    const bool phone = std::any_of(students.begin(), students.end(), [](const auto& s) { return s.phone.has_value(); });
    const BranchCatalog& catalog = BranchCatalog::current();
    QString out;
    out.reserve(students.size() * 96);
    out += QStringLiteral("Code;Option;Classe;Prénom;Nom");
    if (email) {
        out += QStringLiteral(";Email");
    }
    if (phone) {
        out += QStringLiteral(";Téléphone");
    }
    for (const PlainStudent& student : students) {
        out += u'\n';
        appendCsvCell(out, student.code);
        out += u';';
        appendCsvCell(out, student.branch ? catalog.info(*student.branch).code : QString());
        out += u';';
        appendCsvCell(out, plainGroup(student));
        out += u';';
        appendCsvCell(out, plainFirstName(student));
        out += u';';
        appendCsvCell(out, student.lastName);
        if (email) {
            out += u';';
            appendCsvCell(out, student.email.value_or(QString()));
        }
        if (phone) {
            out += u';';
            appendCsvCell(out, student.phone.value_or(QString()));
        }
    }
    return { out };
}

// A PDF file: equal to another when Poppler reads the same student codes from its pages.
struct PdfFile
{
    QByteArray data;

    QStringList codes() const
    {
        static const QRegularExpression code(QStringLiteral("\\bE\\d{6}\\b"));
        QStringList out;
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
        if (!document) {
            return out;
        }
        for (int i = 0; i < document->numPages(); ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            auto match = code.globalMatch(page ? page->text(QRectF()) : QString());
            while (match.hasNext()) {
                out.append(match.next().captured());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool isEmpty() const { return codes().isEmpty(); }
    bool operator==(const PdfFile& other) const { return codes() == other.codes(); }
};

QString describePdf(const PdfFile& pdf)
{
    return QStringLiteral("%1 kB, %2 student codes").arg(pdf.data.size() / 1024).arg(pdf.codes().size());
}

// The document drawn by a painter on a PDF writer, as the list's PDF looks: its title on
// the first page, on each page a grey header row and the page's number, each student a
// framed row with a line between its columns, a new page when the next row does not fit.
PdfFile plainPdf(const QList<PlainStudent>& students)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const bool email = std::any_of(students.begin(), students.end(), [](const auto& s) { return s.email.has_value(); });
    QStringList headers {
        QStringLiteral("Classe"), QStringLiteral("Code"), QStringLiteral("NOM"), QStringLiteral("Prénom")
    };
    QList<double> widths { 68, 63, 140, 100 };
    if (email) {
        headers.append(QStringLiteral("Email"));
        widths.append(124);
    }
    const double margin = 50;
    const double width = writer.width();
    const double height = writer.height();
    const double rowHeight = 22;
    const int perPage = int((height - 2 * margin - rowHeight) / rowHeight);
    const int pages = std::max(1, int((students.size() + perPage - 1) / perPage));
    QPainter painter(&writer);
    QFont body = painter.font();
    body.setPointSizeF(10);
    QFont bold = body;
    bold.setBold(true);
    const auto drawRow = [&](const QStringList& cells, double top) {
        double x = margin;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            painter.drawText(
                QRectF(x + 5, top, widths.at(i) - 10, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, cells.at(i));
            x += widths.at(i);
        }
        painter.save();
        painter.setPen(QPen(QColor(200, 200, 200), 0.5));
        painter.drawRect(QRectF(margin, top, width - 2 * margin, rowHeight));
        x = margin;
        for (qsizetype i = 0; i + 1 < widths.size(); ++i) {
            x += widths.at(i);
            painter.drawLine(QPointF(x, top), QPointF(x, top + rowHeight));
        }
        painter.restore();
    };
    const auto startPage = [&](int page) {
        double top = margin;
        if (page == 0) {
            painter.setFont(bold);
            painter.drawText(QPointF(margin, margin + 14), QStringLiteral("Liste des étudiants"));
            top += 40;
        }
        painter.fillRect(QRectF(margin, top, width - 2 * margin, rowHeight), QColor(222, 222, 222));
        painter.setFont(bold);
        drawRow(headers, top);
        painter.setFont(body);
        painter.drawText(
            QRectF(0, height - 40, width, 14), Qt::AlignHCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
        return top + rowHeight;
    };
    int page = 0;
    double top = startPage(page);
    for (const PlainStudent& student : students) {
        if (top + rowHeight > height - margin) {
            writer.newPage();
            top = startPage(++page);
        }
        QStringList cells {
            plainGroup(student), student.code, TextRules::upper(student.lastName), plainFirstName(student)
        };
        if (email) {
            cells.append(student.email.value_or(QString()));
        }
        drawRow(cells, top);
        top += rowHeight;
    }
    painter.end();
    return { buffer.data() };
}

void BM_StudentsListCsv(benchmark::State& state)
{
    const QList<Student>& students = fixture(1).students;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const ExportDocument document = ExportDocument::fromCsv(ExportService::studentsCSV(students));
        bytes = document.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(students.size());
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StudentsListCsv)->Unit(benchmark::kMillisecond);

void BM_StudentsListCsvBesidePlain(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    Reference::compare(
        state,
        [&f]() { return CsvText { ExportService::studentsCSV(f.students) }; },
        [&f]() { return plainCsv(f.plainStudents); },
        describeCsv);
    state.counters["rows"] = double(f.students.size());
    state.counters["read_ms"] = f.plainReadMs;
}
BENCHMARK(BM_StudentsListCsvBesidePlain)->Apply(Reference::atScales);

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

void BM_StudentsListPdfBesidePlain(benchmark::State& state)
{
    const Fixture& f = fixture(int(state.range(0)));
    Reference::compare(
        state,
        [&f]() { return PdfFile { ExportService::studentsPDF(f.students, a4) }; },
        [&f]() { return plainPdf(f.plainStudents); },
        describePdf);
    state.counters["rows"] = double(f.students.size());
}
BENCHMARK(BM_StudentsListPdfBesidePlain)->Apply(Reference::atScales)->Iterations(3);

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
