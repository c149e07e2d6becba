/*
 * Exercises the export of a report result from an in-memory state: the refusals, the copied table,
 * the CSV, workbook and PDF files, the change key and the provider built for the share center. The
 * tests build a state with the helper below, adjust a field or two where needed and pass it to the
 * export functions. Files are checked by their bytes or by separate readers, Poppler for the PDF
 * and LibreOffice Calc for the workbook. The provider test differs in that its actions fetch the
 * state again when they are called.
 */
#include <gtest/gtest.h>

#include <poppler/qt6/poppler-qt6.h>

#include "services/core/ShareCenter.h"
#include "services/exports/ExportReaders.h"
#include "support/TestSupport.h"

#include "views/reports/ReportResultExport.h"
#include "views/reports/ReportResultTexts.h"

namespace {

// The semicolon in each last name forces CSV quoting, and 13.666 has to be rounded to 13.67. Ids
// and names count from 0, so the row exported with rank 2 is Nom;1. Code and group stay unset and
// come out as empty cells.
ReportResultExport::State state(int rowCount, bool running = false)
{
    ReportResultExport::State out;
    out.report.id = QStringLiteral("r1");
    out.report.name = QStringLiteral("Top 10 Q1");
    out.report.metricType = ReportMetricType::AverageScore;
    out.report.criteriaJSON = QStringLiteral("[]");
    out.yearLabel = QStringLiteral("2024-2025");
    out.running = running;
    for (int i = 0; i < rowCount; ++i) {
        ReportRow row;
        row.id = QString::number(i);
        row.lastName = QStringLiteral("Nom;%1").arg(i);
        row.firstName = QStringLiteral("Prénom");
        row.value = 13.666;
        row.dataPointCount = 3;
        out.rows.append(row);
    }
    return out;
}

TEST(ReportResultExportTest, NothingIsMadeWhileARunIsUnderWayOrWithoutRows)
{
    // The first state has three rows, so only the run in progress can explain its refusal. A
    // running report gives the same message for both actions, while an empty one words the copy
    // and the file differently.
    struct Case
    {
        ReportResultExport::State state;
        QString copyMessage;
        QString fileMessage;
    };
    const QString running = QStringLiteral("Calcul en cours… Réessayez dans un instant.");
    const QList<Case> cases {
        { state(3, true), running, running },
        { state(0),
            QStringLiteral("Le rapport ne renvoie aucun étudiant : rien n'a été copié."),
            QStringLiteral("Le rapport ne renvoie aucun étudiant. Aucun fichier n'a été créé.") },
    };
    for (const Case& c : cases) {
        const ReportResultExport::Copy copy = ReportResultExport::copy(c.state);
        EXPECT_FALSE(copy.table);
        EXPECT_EQ(copy.message, c.copyMessage);
        for (ExportFormat format : ReportResultExport::formats()) {
            const ReportResultExport::File file = ReportResultExport::make(c.state, format);
            EXPECT_FALSE(file.document);
            EXPECT_EQ(file.message, c.fileMessage);
        }
    }
}

TEST(ReportResultExportTest, EveryFormatCarriesTheSameTableUnderTheReportsName)
{
    const ReportResultExport::State s = state(2);
    EXPECT_EQ(ReportResultExport::title(s), QStringLiteral("Rapport — Top 10 Q1"));
    EXPECT_EQ(ReportResultExport::detail(s), QStringLiteral("2024-2025 · 2 étudiants"));
    ASSERT_TRUE(ReportResultExport::copy(s).table);
    // Cell 5 is the value, after rank, last name, first name, code and group.
    EXPECT_EQ(ReportResultExport::copy(s).table->rows.at(1).at(5), QStringLiteral("13.67"));

    const ReportResultExport::File csv = ReportResultExport::make(s, ExportFormat::Csv);
    ASSERT_TRUE(csv.document);
    EXPECT_EQ(csv.baseName, QStringLiteral("Rapport_2024-2025_Top-10-Q1"));
    // The three escaped bytes are the UTF-8 byte order mark. The last escape ends at the # because
    // that is not a hexadecimal digit; a header starting with a letter from A to F would be read
    // as part of it.
    EXPECT_TRUE(csv.document->data.startsWith("\xEF\xBB\xBF#;Nom;"));
    EXPECT_TRUE(QString::fromUtf8(csv.document->data).endsWith(QStringLiteral("2;\"Nom;1\";Prénom;;;13,67;3")));

    const ReportResultExport::File sheet = ReportResultExport::make(s, ExportFormat::Xlsx);
    ASSERT_TRUE(sheet.document);
    // The sheet name can be searched as plain text in the bytes because the workbook is XML and
    // not a zipped package.
    EXPECT_TRUE(sheet.document->data.contains("ss:Name=\"2024-2025\""));
    // The PDF reads back with its title, its detail and every row, over several pages.
    const ReportResultExport::State many = state(120);
    PdfSetup setup;
    setup.paper = PdfSetup::a4();
    const ReportResultExport::File pdf = ReportResultExport::make(many, ExportFormat::Pdf, setup);
    ASSERT_TRUE(pdf.document);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf.document->data);
    ASSERT_TRUE(document);
    ASSERT_GE(document->numPages(), 2);
    QString text;
    // An empty rectangle makes Poppler return the text of the whole page. The pages are joined
    // because the title and the last row, Nom;119, need not share one.
    for (int i = 0; i < document->numPages(); ++i) {
        text += document->page(i)->text(QRectF()) + QLatin1Char('\n');
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Rapport — Top 10 Q1")));
    EXPECT_TRUE(text.contains(QStringLiteral("2024-2025 · 120 étudiants")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nom;119")));

    // Without a year, the detail and the sheet name fall back to a wording for all years, whereas
    // the file name drops that part together with its underscore.
    ReportResultExport::State noYear = s;
    noYear.yearLabel.reset();
    EXPECT_EQ(ReportResultExport::detail(noYear), QStringLiteral("Toutes les années · 2 étudiants"));
    EXPECT_EQ(ReportResultExport::make(noYear, ExportFormat::Csv).baseName, QStringLiteral("Rapport_Top-10-Q1"));
    EXPECT_TRUE(
        ReportResultExport::make(noYear, ExportFormat::Xlsx).document->data.contains("ss:Name=\"Toutes les années\""));
}

TEST(ReportResultExportTest, TheKeyFollowsTheRowsTheRunAndTheShownOptions)
{
    ReportResultExport::State s = state(2);
    // The options are given as 3 then 1 and must come out as [1, 3], so the order in which they
    // are listed doesn't change the key. The 2 in the key is the number of rows, not their
    // content.
    s.shownOptions = { Branch { 3 }, Branch { 1 } };
    EXPECT_EQ(ReportResultExport::key(s), QStringLiteral("rapports|r1|Top 10 Q1|2024-2025|2|false|[]|[1, 3]"));
    s.running = true;
    // A missing year is written as a dash, which keeps the number of fields the same.
    s.yearLabel.reset();
    s.shownOptions.clear();
    EXPECT_EQ(ReportResultExport::key(s), QStringLiteral("rapports|r1|Top 10 Q1|-|2|true|[]|[]"));
}

TEST(ReportResultExportTest, TheProvidersActionsReadTheScreenWhenTheyRun)
{
    ShareCenter center;
    // The getter captures this variable by reference, so each assignment below changes what the
    // provider's next action sees. It starts without rows while the built state has two: the
    // refused copy proves that the rows come from the getter.
    std::optional<ReportResultExport::State> now = state(0);
    const ReportResultExport::State built = state(2);
    const ShareProvider provider = ReportResultExport::provider(
        built, [&now]() { return now; }, center);
    EXPECT_EQ(provider.title, QStringLiteral("Rapport — Top 10 Q1"));
    EXPECT_EQ(provider.formats, (QList<ExportFormat> { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv }));
    EXPECT_FALSE(TestSupport::await(provider.copyTable()));
    EXPECT_EQ(center.emptyMessage(), QStringLiteral("Le rapport ne renvoie aucun étudiant : rien n'a été copié."));
    now = state(2);
    const std::optional<ShareTable> table = TestSupport::await(provider.copyTable());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows.size(), 2);
    const ShareOutput file = TestSupport::await(provider.make(ExportFormat::Csv, std::nullopt));
    ASSERT_TRUE(file.isFile());
    EXPECT_EQ(file.name, QStringLiteral("Rapport_2024-2025_Top-10-Q1"));
    now = state(2, true);
    EXPECT_EQ(TestSupport::await(provider.make(ExportFormat::Pdf, std::nullopt)).message,
        QStringLiteral("Calcul en cours… Réessayez dans un instant."));
}

} // namespace

// The CSV and the workbook read back, by a strict CSV reader and by LibreOffice Calc,
// as the table the screen copies.
TEST(ReportResultExportTest, TheCsvAndTheWorkbookReadBackAsTheTable)
{
    const ReportResultExport::State s = state(2);
    const ShareTable table = *ReportResultExport::copy(s).table;

    const QByteArray csv = ReportResultExport::make(s, ExportFormat::Csv).document->data;
    // Skips the three bytes of the byte order mark, which would otherwise end up in front of the
    // first header.
    const auto rows = ExportReaders::strictCsv(QString::fromUtf8(csv.mid(3)));
    ASSERT_TRUE(rows);
    // A header line, then a line a student; the names as the screen shows them.
    ASSERT_EQ(rows->size(), table.rows.size() + 1);
    EXPECT_EQ(rows->first(), table.headers);
    EXPECT_EQ(rows->at(2).at(1), table.rows.at(1).at(1));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rapport.xls"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ReportResultExport::make(s, ExportFormat::Xlsx).document->data);
    // Closing flushes the buffered bytes to disk before Calc opens the file.
    out.close();
    QString failure;
    const auto books = ExportReaders::calcRead({ { file, { QStringLiteral("2024-2025") } } }, &failure);
    ASSERT_TRUE(books) << failure.toStdString();
    const QList<QStringList> cells = ExportReaders::padded(books->at(0).at(0));
    ASSERT_EQ(cells.size(), table.rows.size() + 1);
    // Only the leading cells are compared, so extra columns on the sheet don't fail the test.
    EXPECT_EQ(cells.first().mid(0, table.headers.size()), table.headers);
    EXPECT_EQ(cells.at(2).at(1), table.rows.at(1).at(1));
}

// An exported value keeps every decimal of its rule, two for a score that is not whole,
// one for an attendance rate, in the CSV, in the workbook as LibreOffice Calc reads it
// and in the PDF as Poppler reads it; the screen trims them.
TEST(ReportResultExportTest, ExportedValuesKeepTheirDecimals)
{
    // 13.5 gains a zero as a score and 14 stays whole, but 80 becomes 80.0 because a rate gets its
    // decimal even when it is whole.
    const struct
    {
        ReportMetricType metric;
        double value;
        QString exported;
        QString csv;
        QString shown;
    } cases[] = {
        { ReportMetricType::AverageScore,
            13.5,
            QStringLiteral("13.50"),
            QStringLiteral("13,50"),
            QStringLiteral("13.5") },
        { ReportMetricType::AverageScore, 14, QStringLiteral("14"), QStringLiteral("14"), QStringLiteral("14") },
        { ReportMetricType::AttendanceRate, 80, QStringLiteral("80.0"), QStringLiteral("80,0"), QStringLiteral("80") },
    };
    QTemporaryDir dir;
    QList<ExportReaders::Workbook> books;
    // Each pass writes its own workbook, and Calc reads them together afterwards in one call. The
    // index links each result back to its case, so the books must be added in the order of the
    // cases.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        ReportResultExport::State s = state(1);
        s.report.metricType = c.metric;
        s.rows[0].value = c.value;
        EXPECT_EQ(ReportResultTexts::formattedValue(c.metric, c.value), c.shown);
        const QString csv = QString::fromUtf8(ReportResultExport::make(s, ExportFormat::Csv).document->data);
        // The leading semicolon makes the match cover the whole cell, and 3 is the data point
        // count that follows the value.
        EXPECT_TRUE(csv.endsWith(QLatin1Char(';') + c.csv + QStringLiteral(";3"))) << csv.toStdString();

        PdfSetup setup;
        setup.paper = PdfSetup::a4();
        const ReportResultExport::File pdf = ReportResultExport::make(s, ExportFormat::Pdf, setup);
        ASSERT_TRUE(pdf.document);
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf.document->data);
        ASSERT_TRUE(document);
        QStringList words;
        for (const auto& box : document->page(0)->textList()) {
            words.append(box->text());
        }
        // Compares whole words, so 80 would not pass for 80.0.
        EXPECT_TRUE(words.contains(c.exported)) << c.exported.toStdString();

        const QString file = dir.filePath(QStringLiteral("rapport-%1.xls").arg(i));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ReportResultExport::make(s, ExportFormat::Xlsx).document->data);
        out.close();
        books.append({ file, { QStringLiteral("2024-2025") } });
    }
    QString failure;
    const auto read = ExportReaders::calcRead(books, &failure);
    ASSERT_TRUE(read) << failure.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QList<QStringList> cells = ExportReaders::padded(read->at(i).at(0));
        ASSERT_EQ(cells.size(), 2);
        EXPECT_EQ(cells.at(1).at(5), cases[i].exported);
    }
}
