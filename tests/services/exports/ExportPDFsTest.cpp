/*
 * Renders PDF exports from small fixtures and reads the bytes back with Poppler, so the checks
 * bear on the text, page count, paper size and word positions that a reader gets. expectPdf covers
 * one whole document at a time, while the tests on columns, page breaks, timetables and the logo
 * call ExportReaders::readPdf directly to reach word boxes or later pages. Page breaking and
 * column widths are also checked as plain arithmetic in points, without rendering. The tests share
 * constant fixtures and a counter that numbers the kept files, so running them in another order
 * changes file names only.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/students/Student.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportReaders.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The second member is the path of the logo. It is empty here, so titles start at the left margin;
// LogoMovesTheTitle builds its own setups to fill it.
const PdfSetup a4 { PdfSetup::a4(), QString() };

// The id ("A1-id") differs from the code ("A1"), so a lookup that uses the wrong one of the two
// finds nothing. Email, phone and gender stay unset until a test fills them.
Student student(const char* code, const char* last, const char* first)
{
    Student s;
    s.id = u8(code) + u8("-id");
    s.internalCode = u8(code);
    s.lastName = u8(last);
    s.firstName = u8(first);
    s.classGroup = ClassGroup::parse(u8("BAC1A"));
    return s;
}

// Read back with Poppler: it opens, without error, with the pages and texts expected.
// The document is kept in renders/ to be looked at.
void expectPdf(const QByteArray& bytes, int pages, const QStringList& firstPageTexts, bool landscape = false)
{
    // Counts across the whole test program, so each call keeps a file of its own. A later run
    // starts again at 1 and overwrites the files of the run before.
    static int count = 0;
    QDir().mkpath(QStringLiteral("renders"));
    QFile kept(QStringLiteral("renders/export-%1.pdf").arg(++count));
    // Keeping the copy is optional: if the file cannot be opened the checks go on, since they read
    // the bytes in memory and not this file.
    if (kept.open(QIODevice::WriteOnly)) {
        kept.write(bytes);
    }
    const ExportReaders::PdfText pdf = ExportReaders::readPdf(bytes);
    // A fatal check leaves expectPdf only, not the test that called it, so the caller goes on to
    // its next document after a failure here.
    ASSERT_TRUE(pdf.loaded);
    EXPECT_TRUE(pdf.errors.isEmpty()) << pdf.errors.join(u'\n').toStdString();
    // Fatal as well, because the first() calls below need at least one page.
    ASSERT_EQ(pdf.pages, pages);
    const QSizeF size = pdf.pageSizes.first();
    // A4 is about 595.3 by 841.9 points, hence the tolerance of one point. For landscape the two
    // sides change places.
    EXPECT_NEAR(landscape ? size.height() : size.width(), 595, 1);
    EXPECT_NEAR(landscape ? size.width() : size.height(), 842, 1);
    // Poppler puts a line break where the drawn text wraps, so an expected text has to stand on a
    // single line of the first page.
    for (const QString& text : firstPageTexts) {
        EXPECT_TRUE(pdf.pageTexts.first().contains(text))
            << text.toStdString() << " in " << pdf.pageTexts.first().toStdString();
    }
}

TEST(ExportPDFsTest, EveryKindReadsBack)
{
    Student a = student("A1", "Éloïse", "Zoé");
    a.email = u8("zoe@ecole.be");
    Student b = student("B2", "Lind", "Bo");
    // b has no group and no email but does have a gender, which selects the feminine wording: her
    // absence reads "Absente" in the attendance sheet below.
    b.classGroup.reset();
    b.gender = Gender::Female;
    expectPdf(
        ExportService::studentsPDF({ a, b }, a4), 1, { u8("Liste des étudiants"), u8("ÉLOÏSE"), u8("Email"), u8("—") });
    // An empty list still gives one page with its title and column headers.
    expectPdf(ExportService::studentsPDF({}, a4), 1, { u8("Liste des étudiants"), u8("Prénom"), u8("1") });

    expectPdf(ExportService::reportPDF(
                  u8("Rapport"), u8("Détail"), { { u8("#"), u8("Nom") }, { { u8("1"), u8("Ng") } } }, a4),
        1,
        { u8("Rapport"), u8("Détail"), u8("Ng") });

    StudentAttendanceSheet marks;
    // One presence out of two lines gives the rate of 50 %. Dates are held as year-month-day and
    // shown day first, so 2025-10-01 becomes 01/10/2025.
    marks.lines
        = { { u8("r1"), u8("c"), u8("2025-10-01"), u8("ACI"), u8("Acier"), u8("S1"), u8("absent"), u8("malade") },
              { u8("r2"), u8("c"), u8("2025-10-02"), u8("ACI"), u8("Acier"), u8("S2"), u8("present"), QString() } };
    expectPdf(ExportService::studentAttendancePDF(marks, b, u8("2025-2026"), a4),
        1,
        { u8("Présences"), u8("2025-2026"), u8("Taux de présence : 50 %"), u8("Absente"), u8("01/10/2025") });

    StudentGradeSheet grades;
    grades.lines
        = { { u8("g1"), u8("c"), u8("2025-10-01"), u8("Acier"), u8("Projet"), 12.5, 20, 1, u8("Très bien"), false } };
    // Asking for the comments adds their column and turns the page to landscape; the same grades
    // without comments, just below, stay in portrait.
    expectPdf(ExportService::studentGradesPDF(grades, b, u8("2025-2026"), true, a4),
        1,
        { u8("Notes"), u8("Commentaire"), u8("Très bien"), u8("12.5") },
        true);
    expectPdf(ExportService::studentGradesPDF(grades, b, u8("2025-2026"), false, a4), 1, { u8("Projet") });

    Evaluation evaluation;
    evaluation.name = u8("Examen de gravure");
    evaluation.date = u8("2025-12-01");
    evaluation.maxScore = 20;
    EvaluationCriterion criterion;
    criterion.id = u8("k");
    criterion.name = u8("Trait");
    criterion.maxScore = 5;
    // Grades, jury grades and comments are looked up by student id, criterion scores by student id
    // and then criterion id. Only a has a grade and only b a jury grade, so both rows have gaps to
    // draw.
    expectPdf(ExportService::evaluationPDF(evaluation,
                  u8("Gravure"),
                  u8("Ana Zorn"),
                  { a, b },
                  { { a.id, u8("15") } },
                  { { b.id, 11 } },
                  { criterion },
                  { { a.id, { { u8("k"), u8("4") } } } },
                  QHash<QString, QString> { { b.id, u8("Un long commentaire qui passe à la ligne plusieurs fois") } },
                  a4),
        1,
        { u8("Examen de gravure"), u8("01/12/2025"), u8("(5 pts)"), u8("Note jury"), u8("• Enseignant·e : Ana Zorn") },
        true);

    expectPdf(ExportService::coursesListPDF({ { u8("GRA1"),
                                                u8("Gravure"),
                                                u8("GR BAC1"),
                                                u8("atelier"),
                                                u8("A (titulaire)"),
                                                u8("5"),
                                                u8("60"),
                                                u8("UE1") } },
                  QString(),
                  a4),
        1,
        { u8("Cours"), u8("Équipe"), u8("1 cours"), u8("GRA1") },
        true);

    // Only b has a status. A student missing from the map counts as present, and a, with no gender
    // set, gets the neutral "Présent·e".
    expectPdf(PDFRenderer::buildStyledAttendancePDF(u8("2025-10-01"),
                  u8("BAC 1A"),
                  u8("GRA1"),
                  u8("Gravure"),
                  QString(),
                  { a, b },
                  { { b.id, AttendanceStatus::Late } },
                  a4),
        1,
        { u8("Relevé de présence"), u8("• Cours : GRA1 — Gravure"), u8("En retard"), u8("Présent·e") });
}

// Long e-mails, phone numbers, codes, sessions and teams are shown whole, read back
// with Poppler: their columns take the width they need, or wrap, within the page.
TEST(ExportPDFsTest, LongCellsAreShownWholeWithinThePage)
{
    // The text of a column, read from the words whose middle stands between its header
    // and the next one (both drawn 5 points inside their columns), top to bottom.
    const auto column = [](const ExportReaders::PdfText& pdf, const QString& header, const QString& next) {
        // Both values mean "not found yet". 1e9 lies beyond any page, so a last column, asked for
        // with an empty next header, runs to the right edge.
        double left = -1;
        double right = 1e9;
        for (const auto& [word, box] : pdf.firstPageWords) {
            // The first word equal to the header wins. The next header counts only after that and
            // further to the right, so the title "Cours" of the course list is not taken for the
            // column that follows "Code".
            if (word == header && left < 0) {
                left = box.left() - 5;
            } else if (word == next && left >= 0 && box.left() > left && right > 1e8) {
                right = box.left() - 5;
            }
        }
        QList<std::pair<QString, QRectF>> inside;
        for (const auto& [word, box] : pdf.firstPageWords) {
            // Testing the middle of the word gives it to one column even when its box reaches
            // slightly over a boundary.
            if (box.center().x() > left && box.center().x() < right) {
                inside.append({ word, box });
            }
        }
        // Words of one line can differ by a fraction of a point in height. Rounding the top puts
        // them on the same line, to be ordered from left to right, and still gives the sort a
        // consistent order, which a comparison with a tolerance would not.
        std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) {
            return std::pair { std::round(a.second.top()), a.second.left() }
            < std::pair { std::round(b.second.top()), b.second.left() };
        });
        QString text;
        // Words are joined without spaces, so this text can be compared only after whole() has
        // removed the spaces from the expected value too.
        for (const auto& [word, box] : inside) {
            text += word;
        }
        return text;
    };
    // A cell may wrap at any space or inside a long word, so both sides are compared without
    // whitespace: "session de janvier" becomes "sessiondejanvier".
    const auto whole = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    Student a = student("INTL-2025-00127", "Vandermeulen-Delacroix", "Marie-Françoise");
    a.email = u8("marie-francoise.vandermeulen-delacroix@etudiant.ecole-superieure.be");
    a.phone = u8("+32 (0)488 63 51 10 / +32 2 123 45 67");
    Student b = student("B2", "Lind", "Bo");
    b.email = u8("bo@x.be");
    struct Cell
    {
        // The header and next texts bound the column that is read; the text is the value that must
        // be found there, whatever other rows the column holds.
        const char* header;
        const char* next;
        QString text;
    };
    const struct
    {
        const char* name;
        QByteArray pdf;
        QList<Cell> cells;
    } cases[] = {
        { "students",
            ExportService::studentsPDF({ a, b }, a4),
            { { "Email", "Téléphone", *a.email },
                { "Email", "Téléphone", u8("bo@x.be") },
                { "Téléphone", "", *a.phone },
                { "NOM", "Prénom", u8("VANDERMEULEN-DELACROIX") } } },
        { "attendance",
            PDFRenderer::buildStyledAttendancePDF(
                u8("2025-10-01"), u8("BAC 1A"), u8("GRA1"), u8("Gravure"), QString(), { a, b }, {}, a4),
            { { "NOM", "Prénom", u8("VANDERMEULEN-DELACROIX") }, { "Prénom", "Statut", u8("Marie-Françoise") } } },
        { "courses",
            ExportService::coursesListPDF({ { u8("ATELIER-GRAVURE-TAILLE-DOUCE-BAC1"),
                                              u8("Gravure en taille-douce et impression"),
                                              u8("Premier quadrimestre, session de janvier"),
                                              u8("atelier"),
                                              u8("Anne-Catherine Vandermeulen-Delacroix (titulaire)"),
                                              u8("5"),
                                              u8("60"),
                                              u8("UE-ARTS-GRAPHIQUES-1") } },
                QString(),
                a4),
            { { "Code", "Cours", u8("ATELIER-GRAVURE-TAILLE-DOUCE-BAC1") },
                { "Équipe", "ECTS", u8("Anne-Catherine Vandermeulen-Delacroix (titulaire)") },
                { "Public", "Type", u8("Premier quadrimestre, session de janvier") },
                { "UE", "", u8("UE-ARTS-GRAPHIQUES-1") } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportReaders::PdfText pdf = ExportReaders::readPdf(c.pdf);
        // This stands in the test itself, so a document that does not load ends the test and the
        // cases after it are not run. The trace above names the case.
        ASSERT_TRUE(pdf.loaded);
        // U+2026 is the ellipsis, the sign of a shortened text. It must be absent from all pages,
        // although the columns are read on the first one only.
        EXPECT_FALSE(pdf.pageTexts.join(QString()).contains(QChar(0x2026)))
            << pdf.pageTexts.join(QString()).toStdString();
        for (const Cell& cell : c.cells) {
            const QString read = column(pdf, u8(cell.header), u8(cell.next));
            EXPECT_TRUE(whole(read).contains(whole(cell.text)))
                << cell.text.toStdString() << " in " << read.toStdString();
        }
        // Every word stays within the page's margins.
        for (const auto& [word, box] : pdf.firstPageWords) {
            // The content stops 50 points from the edge, and 49 leaves one point of tolerance: 546
            // on portrait A4, about 793 in landscape.
            EXPECT_LE(box.right(), pdf.pageSizes.first().width() - 49) << word.toStdString();
        }
    }
}

TEST(ExportPDFsTest, TeacherSheetsAreFollowedByTheirTimetables)
{
    const auto page = [](QString text) {
        // The text is captured by value because the painter function runs later, inside
        // teacherSheetsPDF, when the argument of page() is gone.
        return PdfPagePainter { QSizeF(842, 595),
            [text](QPainter& painter, const QSizeF&) { painter.drawText(QPointF(100, 100), text); } };
    };
    const QList<TeacherSheet> sheets {
        { u8("Ana Zorn"), u8("ana@x.be"), QString(), {}, {} },
        { u8("Bo Lind"),
            QString(),
            u8("01/02/2025"),
            { { u8("c"), u8("GRA1"), u8("Gravure"), u8("GR"), u8("5"), u8("titulaire") } },
            {} },
    };
    // The timetables go with the sheets by position: none for the first teacher, two pages for the
    // second. That makes 1 + 0 + 1 + 2 = 4 pages, each teacher's timetable coming right after the
    // sheet.
    const std::optional<QByteArray> bytes = ExportService::teacherSheetsPDF(
        sheets, { {}, { page(u8("Horaire un")), page(u8("Horaire deux")) } }, u8("2025-2026"), a4);
    ASSERT_TRUE(bytes.has_value());
    const ExportReaders::PdfText pdf = ExportReaders::readPdf(*bytes);
    EXPECT_TRUE(pdf.errors.isEmpty());
    ASSERT_EQ(pdf.pages, 4);
    EXPECT_TRUE(pdf.pageTexts.at(0).contains(u8("Ana Zorn — 2025-2026")));
    EXPECT_TRUE(pdf.pageTexts.at(0).contains(u8("Aucun cours en 2025-2026")));
    EXPECT_TRUE(pdf.pageTexts.at(1).contains(u8("Inactif depuis le 01/02/2025")));
    EXPECT_TRUE(pdf.pageTexts.at(1).contains(u8("Total")));
    EXPECT_TRUE(pdf.pageTexts.at(2).contains(u8("Horaire un")));
    EXPECT_TRUE(pdf.pageTexts.at(3).contains(u8("Horaire deux")));
    // A timetable page keeps its own size, 842 by 595, even though the setup passed for the sheets
    // is portrait.
    EXPECT_GT(pdf.pageSizes.at(2).width(), pdf.pageSizes.at(2).height());
    // Without teachers there is no document at all, unlike the student list, which gives a page
    // with headers only.
    EXPECT_FALSE(ExportService::teacherSheetsPDF({}, {}, QString(), a4).has_value());
}

TEST(ExportPDFsTest, RowsFillPagesAndHeadersRepeat)
{
    // The widths add up to 495 points, the 595 of A4 less 50 on each side.
    const QList<PDFColumn> columns { { u8("NOM"), 200, false, false }, { u8("Note"), 295, true, false } };
    PDFRenderer::Section section { u8("Titre"), { u8("a"), u8("b"), u8("c") }, std::nullopt, columns, {}, false };
    EXPECT_EQ(PDFRenderer::layout(section, a4).titleBlockHeight, 90);
    // A section without rows still takes one page, for its title and headers.
    EXPECT_EQ(PDFRenderer::layout(section, a4).pages.size(), 1);
    // Page 1 holds 842 - 100 - 100 - 22 = 620 points of rows: 31 rows of 20 exactly.
    for (int i = 0; i < 31; ++i) {
        section.rows.append({ { u8("Élève ") + QString::number(i), u8("12") }, PdfColor::black() });
    }
    EXPECT_EQ(PDFRenderer::layout(section, a4).pages.size(), 1);
    section.rows.append({ { u8("Dernier"), u8("13") }, PdfColor::black() });
    const PDFRenderer::Layout two = PDFRenderer::layout(section, a4);
    ASSERT_EQ(two.pages.size(), 2);
    // Pages hold indexes into the rows: the 32nd row, index 31, is the first that does not fit and
    // stands alone on page 2.
    EXPECT_EQ(two.pages.at(1), QList<int> { 31 });
    // A date, even empty, takes 28 points from page 1.
    section.dateString = QString();
    // 620 - 28 = 592 points hold 29 rows of 20, with 12 points left over. A null string held by
    // the optional still counts as a date; only an unset optional frees the space.
    EXPECT_EQ(PDFRenderer::layout(section, a4).pages.at(0).size(), 29);
    section.dateString.reset();

    const ExportReaders::PdfText pdf = ExportReaders::readPdf(
        PDFRenderer::buildStyledPDF(section.title, section.metaLines, std::nullopt, columns, section.rows, false, a4));
    ASSERT_EQ(pdf.pages, 2);
    // The word boundaries keep "1 / 2" from matching inside a longer number such as "11 / 2", and
    // the spaces are optional because extraction may drop them.
    EXPECT_TRUE(pdf.pageTexts.at(0).contains(QRegularExpression(u8("\\b1\\s*/\\s*2\\b"))))
        << pdf.pageTexts.at(0).right(40).toStdString();
    EXPECT_TRUE(pdf.pageTexts.at(1).contains(QRegularExpression(u8("\\b2\\s*/\\s*2\\b"))))
        << pdf.pageTexts.at(1).right(40).toStdString();
    EXPECT_TRUE(pdf.pageTexts.at(1).contains(u8("NOM")));
    EXPECT_TRUE(pdf.pageTexts.at(1).contains(u8("Dernier")));
    // The column headers come back on page 2 but the title does not, which is why later pages have
    // more room for rows.
    EXPECT_FALSE(pdf.pageTexts.at(1).contains(u8("Titre")));

    // A wrapping cell makes its row taller, never taller than a page after the first.
    QList<PDFColumn> wrapping = columns;
    wrapping[1].wraps = true;
    PDFRenderer::Section tall { u8("T"),
        {},
        std::nullopt,
        wrapping,
        { { { u8("a"), u8("mot ").repeated(40) }, PdfColor::black() },
            { { u8("b"), u8("mot ").repeated(4000) }, PdfColor::black() } },
        false };
    const PDFRenderer::Layout cut = PDFRenderer::layout(tall, a4);
    EXPECT_GT(cut.rowHeights.at(0), 30);
    // The 16000 characters of the second row would need more than a page, so its height is cut to
    // what a later page offers under its header: 842 - 100 - 22 = 720 points with a one-line
    // header. Without that limit the row would fit on no page.
    EXPECT_EQ(cut.rowHeights.at(1), 842 - 100 - cut.headerHeight);
    EXPECT_EQ(cut.pages.size(), 2);
    // A header on two lines makes the header row taller.
    PDFRenderer::Section twoLines {
        u8("T"), {}, std::nullopt, { { u8("Trait\n(5 pts)"), 60, true, false } }, {}, false
    };
    EXPECT_GT(PDFRenderer::layout(twoLines, a4).headerHeight, 22);
}

TEST(ExportPDFsTest, LogoMovesTheTitle)
{
    QTemporaryDir dir;
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    const QString path = dir.filePath(u8("logo.png"));
    // Fatal, because an unsaved logo would look like the missing file tested at the end and hide
    // the real cause.
    ASSERT_TRUE(logo.save(path));
    const auto titleLeft = [](const PdfSetup& setup) {
        const ExportReaders::PdfText pdf = ExportReaders::readPdf(PDFRenderer::buildStyledPDF(
            u8("Intitulé"), {}, std::nullopt, { { u8("A"), 100, false, false } }, {}, false, setup));
        for (const auto& [word, box] : pdf.firstPageWords) {
            if (word == u8("Intitulé")) {
                return box.left();
            }
        }
        // -1 means that the title was not found; it is far from both 50 and 130, so the comparison
        // fails instead of passing by accident.
        return -1.0;
    };
    EXPECT_NEAR(titleLeft(a4), 50, 1.5);
    EXPECT_NEAR(titleLeft({ PdfSetup::a4(), path }), 130, 1.5);
    // A path to a file that does not exist acts as no logo: the title goes back to the margin
    // instead of leaving an empty space.
    EXPECT_NEAR(titleLeft({ PdfSetup::a4(), dir.filePath(u8("absent.png")) }), 50, 1.5);
}

TEST(ExportPDFsTest, ColumnWidthsFollowThePaper)
{
    const auto widths = [](const QList<PDFColumn>& columns) {
        QList<double> out;
        for (const PDFColumn& column : columns) {
            out.append(column.width);
        }
        return out;
    };
    Student withEmail;
    // A null string still sets the optional, and that is enough for the email column to appear.
    withEmail.email = QString();
    // Both lists add up to the 495 points available. Without the email column its share goes to
    // the columns that remain, here 172 and 192.
    EXPECT_EQ(widths(ExportService::studentsColumns({ withEmail }, 495)), (QList<double> { 68, 63, 110, 100, 154 }));
    EXPECT_EQ(widths(ExportService::studentsColumns({}, 495)), (QList<double> { 68, 63, 172, 192 }));
    const QList<PDFColumn> report = ExportService::reportColumns(
        { u8("#"), u8("Nom"), u8("Prénom"), u8("Code"), u8("Groupe"), u8("Moyenne"), u8("Données") }, 495);
    EXPECT_NEAR(report.at(1).width, 100, 1e-9);
    // Widths follow weights: "#" weighs 0.5 out of 9.9, which gives 25 points, and the 100 points
    // of "Nom" match a weight of 2. In the two-column report below, 0.5 out of 2.5 of 250 points
    // gives 50.
    EXPECT_NEAR(report.at(0).width, 495 * 0.5 / 9.9, 1e-9);
    EXPECT_FALSE(report.at(1).centered);
    EXPECT_TRUE(report.at(3).centered);
    EXPECT_NEAR(ExportService::reportColumns({ u8("Rang"), u8("Nom") }, 250).at(0).width, 50, 1e-9);

    Evaluation evaluation;
    evaluation.maxScore = 20;
    const QList<double> plain = widths(ExportService::evaluationColumns(evaluation, {}, false, false, 495));
    ASSERT_EQ(plain.size(), 3);
    // The three widths add up to 495: the grade takes 134 and the two name columns share the other
    // 361.
    EXPECT_NEAR(plain.at(0), 194.55, 1e-9);
    EXPECT_NEAR(plain.at(1), 166.45, 1e-9);
    EXPECT_NEAR(plain.at(2), 134, 1e-9);
    const QList<double> jury = widths(ExportService::evaluationColumns(evaluation, {}, true, false, 495));
    // With a jury, two columns of 90 points replace the single grade column of 134.
    EXPECT_EQ(jury.mid(2), (QList<double> { 90, 90 }));
    QList<EvaluationCriterion> six(6);
    // 742 is the width of landscape A4, 842, less the same 100 points of margins. The six criteria
    // get equal widths.
    const QList<double> criteria = widths(ExportService::evaluationColumns(evaluation, six, true, false, 742));
    EXPECT_EQ(criteria, (QList<double> { 120, 80, 67, 67, 67, 67, 67, 67, 90, 30 }));
}

} // namespace
