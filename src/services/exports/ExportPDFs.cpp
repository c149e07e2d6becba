/*
 * Builds the PDF of each list or sheet. The functions share one path: take the printable width for
 * the page's orientation, set the column widths in proportion to it, turn the data into rows of
 * cells, and hand title, detail lines, columns and rows to PDFRenderer. Cells are matched to
 * columns by position alone, so a column added, moved or left out must be changed in the same way
 * where the rows are made. Several rows come ready from ShareTables, the sheets or
 * studentAttendanceTable(), and there the columns here must follow their order.
 */
#include "services/exports/ExportPDFs.h"

#include <algorithm>

#include "models/common/TextRules.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"
#include "services/exports/ExportService.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

namespace ExportService {

namespace {

QString classOrDash(const Student& student)
{
    // The PDF shows a dash for a student without a class, where classCell() leaves the cell empty
    // for the spreadsheet formats.
    return student.classGroup ? student.classGroup->shortName() : QStringLiteral("—");
}

double clamp(double value, double low, double high)
{
    return std::min(high, std::max(value, low));
}

QString displayName(const Student& student)
{
    return Student::formatDisplayName(student.effectiveFirstName(), student.lastName);
}

QList<PDFRow> blackRows(const QList<QStringList>& rows)
{
    QList<PDFRow> out;
    out.reserve(rows.size());
    for (const QStringList& row : rows) {
        out.append({ row, PdfColor::black() });
    }
    return out;
}

} // namespace

// The email and phone columns appear when at least one student has a value. In each of the four
// cases the widths add up to the printable width, the last column present taking what the others
// leave. For 500: first name 197 with neither, email 159 alone, phone 129 alone, and with both,
// email 100 and phone 69. Changing one fixed width means changing the number subtracted in every
// case that uses it.
QList<PDFColumn> studentsColumns(const QList<Student>& students, double printable)
{
    bool email = false;
    bool phone = false;
    for (const Student& student : students) {
        email = email || student.email.has_value();
        phone = phone || student.phone.has_value();
    }
    double last = 172;
    double first = printable - 303;
    if (email && phone) {
        last = 100;
        first = 100;
    } else if (email) {
        last = 110;
        first = 100;
    } else if (phone) {
        last = 130;
        first = 110;
    }
    QList<PDFColumn> columns {
        { QStringLiteral("Classe"), 68, true, false },
        { QStringLiteral("Code"), 63, true, false },
        { QStringLiteral("NOM"), last, false, false },
        { QStringLiteral("Prénom"), first, false, false },
    };
    if (email) {
        columns.append({ QStringLiteral("Email"), phone ? 100 : printable - 341, false, false });
    }
    if (phone) {
        columns.append({ QStringLiteral("Téléphone"), email ? printable - 431 : printable - 371, false, false });
    }
    return columns;
}

QByteArray studentsPDF(const QList<Student>& students, const PdfSetup& setup)
{
    const QList<PDFColumn> columns = studentsColumns(students, setup.printableWidth(false));
    // What to fill is read back from the columns, so that cells and headers cannot disagree.
    // Email, when present, is the fifth column, and phone, when present, is the last; the four
    // columns before them are there even for an empty list, so last() has something to return.
    const bool email = columns.size() > 4 && columns.at(4).header == QStringLiteral("Email");
    const bool phone = columns.last().header == QStringLiteral("Téléphone");
    QList<PDFRow> rows;
    rows.reserve(students.size());
    for (const Student& student : students) {
        QStringList cells {
            classOrDash(student), student.internalCode, TextRules::upper(student.lastName), student.effectiveFirstName()
        };
        if (email) {
            cells.append(student.email.value_or(QString()));
        }
        if (phone) {
            cells.append(student.phone.value_or(QString()));
        }
        rows.append({ cells, PdfColor::black() });
    }
    return PDFRenderer::buildStyledPDF(
        QStringLiteral("Liste des étudiants"), {}, std::nullopt, columns, rows, false, setup);
}

// Shares the printable width in proportion to a weight chosen from each header's exact French
// text. For "#", "Nom", "Code" and "Statut" the weights are 0.5, 2, 1.2 and 1.8, in all 5.5, so a
// width of 550 gives 50, 200, 120 and 180. A renamed header silently falls back to the default
// weight.
QList<PDFColumn> reportColumns(const QStringList& headers, double printable)
{
    QList<double> weights;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QString& header = headers.at(i);
        if (header == QStringLiteral("#")) {
            weights.append(0.5);
        } else if (header == QStringLiteral("Nom") || header == QStringLiteral("Prénom")) {
            weights.append(2);
        } else if (header == QStringLiteral("Code") || header == QStringLiteral("Groupe")
            || header == QStringLiteral("Données")) {
            weights.append(1.2);
        } else {
            // A first column with an unlisted header is treated as narrow, like "#"; a listed
            // header keeps its own weight even in first place.
            weights.append(i == 0 ? 0.5 : 1.8);
        }
    }
    double sum = 0;
    for (const double weight : weights) {
        sum += weight;
    }
    QList<PDFColumn> columns;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QString& header = headers.at(i);
        const bool name = header == QStringLiteral("Nom") || header == QStringLiteral("Prénom");
        columns.append({ header, sum > 0 ? printable * weights.at(i) / sum : 0, !name, false });
    }
    return columns;
}

QByteArray reportPDF(const QString& title, const QString& detail, const ShareTable& table, const PdfSetup& setup)
{
    return PDFRenderer::buildStyledPDF(title,
        { detail },
        std::nullopt,
        reportColumns(table.headers, setup.printableWidth(false)),
        blackRows(table.rows),
        false,
        setup);
}

QByteArray studentAttendancePDF(
    const StudentAttendanceSheet& sheet, const Student& student, const QString& yearLabel, const PdfSetup& setup)
{
    const double printable = setup.printableWidth(false);
    // The five fixed widths add up to 380, and the comment takes the rest. The six columns follow
    // the cells of studentAttendanceTable().
    const QList<PDFColumn> columns {
        { QStringLiteral("Date"), 70, true, false },
        { QStringLiteral("Code"), 44, true, false },
        { QStringLiteral("Cours"), 120, false, false },
        { QStringLiteral("Séance"), 84, false, false },
        { QStringLiteral("Statut"), 62, true, false },
        { QStringLiteral("Commentaire"), printable - 380, false, false },
    };
    // The summary is left out of the table because it is printed above it as detail lines, and
    // because row k must stay line k of registerOrder(): the status that colours a row is looked
    // up by that index.
    const ShareTable table = studentAttendanceTable(sheet, student, false);
    const QList<StudentAttendanceSheet::Line> ordered = sheet.registerOrder();
    QList<PDFRow> rows;
    rows.reserve(table.rows.size());
    for (qsizetype k = 0; k < table.rows.size(); ++k) {
        // The index test keeps a row without a matching line printable, in black.
        rows.append(
            { table.rows.at(k), k < ordered.size() ? PdfColor::ofStatus(ordered.at(k).status) : PdfColor::black() });
    }
    return PDFRenderer::buildStyledPDF(QStringLiteral("Présences — ") + displayName(student),
        QStringList { yearLabel } + sheet.summary(),
        std::nullopt,
        columns,
        rows,
        false,
        setup);
}

QByteArray studentGradesPDF(const StudentGradeSheet& sheet,
    const Student& student,
    const QString& yearLabel,
    bool includeComments,
    const PdfSetup& setup)
{
    // Asking for comments also turns the page to landscape: the same flag is passed as the
    // orientation here and to the renderer, and the two must agree or the widths would be worked
    // out for the wrong page.
    const double printable = setup.printableWidth(includeComments);
    // The five base widths, 70, 130, 120, 40 and 36, add up to 396. Without comments the surplus
    // is split evenly between course and evaluation: a printable width of 516 leaves 120, so they
    // become 190 and 180. With comments those two keep their base width and the surplus goes to
    // the comment, which gets at least 120.
    const double extra = printable - 396;
    QList<PDFColumn> columns {
        { QStringLiteral("Date"), 70, true, false },
        { QStringLiteral("Cours"), includeComments ? 130 : 130 + extra / 2, false, false },
        { QStringLiteral("Évaluation"), includeComments ? 120 : 120 + extra / 2, false, false },
        { QStringLiteral("Note"), 40, true, false },
        { QStringLiteral("Sur"), 36, true, false },
    };
    if (includeComments) {
        columns.append({ QStringLiteral("Commentaire"), std::max(extra, 120.0), false, false });
    }
    return PDFRenderer::buildStyledPDF(QStringLiteral("Notes — ") + displayName(student),
        { yearLabel },
        std::nullopt,
        columns,
        blackRows(sheet.table(includeComments).rows),
        includeComments,
        setup);
}

// Chooses widths among four layouts, by whether there are criteria and whether comments are shown;
// the jury column changes the sums inside each. The widths are worked out first and the columns
// added afterwards, in the order that evaluationPDF() fills its cells: names, criteria, score,
// jury score, comment.
QList<PDFColumn> evaluationColumns(const Evaluation& evaluation,
    const QList<EvaluationCriterion>& criteria,
    bool jury,
    bool comments,
    double printable)
{
    const double p = printable;
    const qsizetype n = criteria.size();
    double nameWidth = 0;
    double firstWidth = 0;
    double criterionWidth = 0;
    double noteWidth = 0;
    double juryWidth = 0;
    double commentWidth = 0;
    if (n == 0 && !comments) {
        // What remains after the score columns goes to the two names, 55% and 45% of it on top of
        // 150 and 130. With a jury and a width of 560, m is 100: the names get 205 and 175, the
        // score and the jury score 90 each. Without a jury, a width of 514 also gives 205 and 175,
        // and the score takes the other 134.
        const double m = p - (jury ? 180 : 134) - 280;
        nameWidth = 150 + 0.55 * m;
        firstWidth = 130 + 0.45 * m;
        noteWidth = jury ? 90 : p - nameWidth - firstWidth;
        juryWidth = std::max(p - nameWidth - firstWidth - 90, 30.0);
    } else if (n == 0) {
        nameWidth = 150;
        firstWidth = 130;
        // The comment takes the space left by the names and the score columns, but at least 150.
        // With a jury and a width of 780 it gets 320, which leaves 180 in o, that is 90 for each
        // score column.
        commentWidth = jury ? std::max(p - 280 - 180, 150.0) : std::max(p - 280 - 90, 150.0);
        const double o = p - 280 - commentWidth;
        noteWidth = jury ? 90 : o;
        juryWidth = std::max(o - 90, 30.0);
    } else if (!comments) {
        nameWidth = 120;
        firstWidth = 80;
        // Without a jury, 70 is set aside for the score while the criteria share the rest, each
        // held between 50 and 90. For a width of 780 and six criteria, t is 510, each criterion
        // gets 85 and the score the remaining 70.
        const double t = p - 200 - 70;
        const double q = clamp(t / double(n), 50, 90);
        criterionWidth = clamp((t - (jury ? 70 : 0)) / double(n), 50, 90);
        noteWidth = jury ? 90 : (p - 200) - double(n) * q;
        juryWidth = std::max((p - 200) - noteWidth - double(n) * q, 30.0);
    } else {
        nameWidth = 90;
        firstWidth = 70;
        const double j = jury ? 70 : 0;
        // The comment is sized first, supposing 50 for each criterion and 50 for the score, then
        // held between 180 and 450; the criteria share what is left. With a jury, a width of 780
        // and four criteria, the comment gets 300, and the criteria and the score 50 each. With
        // eight criteria the comment would fall to 100, so it is raised to 180 and each criterion
        // shrinks to 40.
        commentWidth = clamp(p - 160 - j - 50 * double(n) - 50, 180, 450);
        const double r = p - 160 - commentWidth - j;
        criterionWidth = clamp((r - 50) / double(n), 30, 90);
        noteWidth = std::max(r - double(n) * criterionWidth, 30.0);
        juryWidth = 70;
    }
    QList<PDFColumn> columns {
        { QStringLiteral("NOM"), nameWidth, false, false },
        { QStringLiteral("Prénom"), firstWidth, false, false },
    };
    for (const EvaluationCriterion& criterion : criteria) {
        columns.append(
            { criterion.name + QStringLiteral("\n(") + formatScore(criterion.maxScore) + QStringLiteral(" pts)"),
                criterionWidth,
                true,
                false });
    }
    columns.append({ QStringLiteral("Note /") + formatScore(evaluation.maxScore), noteWidth, true, false });
    if (jury) {
        columns.append({ QStringLiteral("Note jury /20"), juryWidth, true, false });
    }
    if (comments) {
        columns.append({ QStringLiteral("Commentaire"), commentWidth, false, true });
    }
    return columns;
}

QByteArray evaluationPDF(const Evaluation& evaluation,
    const QString& courseName,
    const QString& teacherName,
    const QList<Student>& students,
    const QHash<QString, QString>& scores,
    const QHash<QString, double>& juryScores,
    const QList<EvaluationCriterion>& criteria,
    const QHash<QString, QHash<QString, QString>>& criterionScores,
    const std::optional<QHash<QString, QString>>& comments,
    const PdfSetup& setup)
{
    // Comments count as soon as the map is given, even an empty one; the jury column needs at
    // least one jury score. Both answers must be used alike for the columns and for the cells
    // below.
    const bool landscape = comments.has_value() || !criteria.isEmpty();
    const bool jury = !juryScores.isEmpty();
    const QList<PDFColumn> columns
        = evaluationColumns(evaluation, criteria, jury, comments.has_value(), setup.printableWidth(landscape));
    QList<PDFRow> rows;
    rows.reserve(students.size());
    for (const Student& student : students) {
        QStringList cells { TextRules::upper(student.lastName), student.effectiveFirstName() };
        const QHash<QString, QString> byCriterion = criterionScores.value(student.id);
        for (const EvaluationCriterion& criterion : criteria) {
            cells.append(byCriterion.value(criterion.id));
        }
        // A student without an entry gets an empty cell, since value() returns an empty text for a
        // missing key.
        cells.append(scores.value(student.id));
        if (jury) {
            // The jury scores are numbers, for which value() would return 0 on a missing key and
            // print a score that was not given; the lookup keeps "none" apart from 0.
            const auto found = juryScores.constFind(student.id);
            cells.append(found == juryScores.constEnd() ? QString() : formatScore(*found));
        }
        if (comments) {
            cells.append(comments->value(student.id));
        }
        rows.append({ cells, PdfColor::black() });
    }
    QStringList meta { QStringLiteral("• Cours : ") + courseName };
    if (!teacherName.isEmpty()) {
        meta.append(QStringLiteral("• Enseignant·e : ") + teacherName);
    }
    meta.append(QStringLiteral("• Note maximale : ") + formatScore(evaluation.maxScore));
    return PDFRenderer::buildStyledPDF(evaluation.name, meta, evaluation.date, columns, rows, landscape, setup);
}

QByteArray coursesListPDF(const QList<CourseLine>& lines, const QString& yearLabel, const PdfSetup& setup)
{
    const double p = setup.printableWidth(true);
    // The fixed widths add up to 440. The course takes 22% of the page and the team the rest: for
    // 780 that is 171.6 and 168.4. The eight columns follow the cells of
    // ShareTables::courseRows().
    const QList<PDFColumn> columns {
        { QStringLiteral("Code"), 60, false, false },
        { QStringLiteral("Cours"), 0.22 * p, false, false },
        { QStringLiteral("Public"), 110, false, false },
        { QStringLiteral("Type"), 85, false, false },
        { ShareTables::yearTitled(QStringLiteral("Équipe"), yearLabel), p - 0.22 * p - 440, false, false },
        { QStringLiteral("ECTS"), 40, true, false },
        { QStringLiteral("Heures"), 45, true, false },
        { QStringLiteral("UE"), 100, false, false },
    };
    const QString title = yearLabel.isEmpty() ? QStringLiteral("Cours") : QStringLiteral("Cours — ") + yearLabel;
    return PDFRenderer::buildStyledPDF(title,
        { QString::number(lines.size()) + QStringLiteral(" cours") },
        std::nullopt,
        columns,
        blackRows(ShareTables::courseRows(lines)),
        true,
        setup);
}

std::optional<QByteArray> teacherSheetsPDF(const QList<TeacherSheet>& sheets,
    const QList<QList<PdfPagePainter>>& grids,
    const QString& yearLabel,
    const PdfSetup& setup)
{
    if (sheets.isEmpty()) {
        return std::nullopt;
    }
    const double p = setup.printableWidth(false);
    // The same columns serve each teacher's section: 315 of fixed widths, and the course name
    // takes the rest.
    const QList<PDFColumn> columns {
        { QStringLiteral("Code"), 55, false, false },
        { ShareTables::yearTitled(QStringLiteral("Cours"), yearLabel), p - 315, false, false },
        { QStringLiteral("Public"), 115, false, false },
        { QStringLiteral("ECTS"), 40, true, false },
        { QStringLiteral("Rôle"), 105, false, false },
    };
    QList<PDFRenderer::Part> parts;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const TeacherSheet& sheet = sheets.at(i);
        PDFRenderer::Section section;
        if (!sheet.email.isEmpty()) {
            section.metaLines.append(QStringLiteral("• E-mail : ") + sheet.email);
        }
        if (!sheet.inactive.isEmpty()) {
            section.metaLines.append(QStringLiteral("• Inactif depuis le ") + sheet.inactive);
        }
        section.columns = columns;
        QStringList ects;
        for (const TeacherCourseLine& course : sheet.courses) {
            section.rows.append(
                { { course.code, course.name, course.audience, course.ects, course.role }, PdfColor::black() });
            ects.append(course.ects);
        }
        if (sheet.courses.isEmpty()) {
            // The notice goes into the second cell, the course column, which is the widest one on
            // a usual page. It adds nothing to the list of credits.
            const QString none
                = yearLabel.isEmpty() ? QStringLiteral("Aucun cours") : QStringLiteral("Aucun cours en ") + yearLabel;
            section.rows.append({ { QString(), none, QString(), QString(), QString() }, PdfColor::black() });
        }
        const QString total = ShareTables::ectsTotal(ects);
        if (!total.isEmpty()) {
            // "Total" stands in the cell just left of the credits, so that it reads as the label
            // of the sum. No row is added when the sum comes back empty.
            section.rows.append(
                { { QString(), QString(), QStringLiteral("Total"), total, QString() }, PdfColor::black() });
        }
        section.title = yearLabel.isEmpty() ? sheet.name : sheet.name + QStringLiteral(" — ") + yearLabel;
        PDFRenderer::Part part;
        part.section = section;
        // Timetable pages are paired with teachers by position; a teacher beyond the end of the
        // list simply gets none.
        if (i < grids.size()) {
            part.pages = grids.at(i);
        }
        parts.append(part);
    }
    return PDFRenderer::buildDocument(parts, setup);
}

} // namespace ExportService
