#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "services/core/ShareCenter.h"
#include "services/exports/PDFRenderer.h"
#include "services/exports/ShareTables.h"

struct Evaluation;
struct EvaluationCriterion;
struct Student;
struct StudentAttendanceSheet;
struct StudentGradeSheet;

// The PDFs of the lists and sheets, from data the caller has loaded. Each returns
// what the renderer returns (empty bytes when no PDF could be drawn).
namespace ExportService {

QByteArray studentsPDF(const QList<Student>& students, const PdfSetup& setup = PdfSetup::current());
QByteArray reportPDF(
    const QString& title, const QString& detail, const ShareTable& table, const PdfSetup& setup = PdfSetup::current());
QByteArray studentAttendancePDF(const StudentAttendanceSheet& sheet,
    const Student& student,
    const QString& yearLabel,
    const PdfSetup& setup = PdfSetup::current());
QByteArray studentGradesPDF(const StudentGradeSheet& sheet,
    const Student& student,
    const QString& yearLabel,
    bool includeComments,
    const PdfSetup& setup = PdfSetup::current());
QByteArray evaluationPDF(const Evaluation& evaluation,
    const QString& courseName,
    const QString& teacherName,
    const QList<Student>& students,
    const QHash<QString, QString>& scores,
    const QHash<QString, double>& juryScores,
    const QList<EvaluationCriterion>& criteria,
    const QHash<QString, QHash<QString, QString>>& criterionScores,
    const std::optional<QHash<QString, QString>>& comments,
    const PdfSetup& setup = PdfSetup::current());
QByteArray coursesListPDF(
    const QList<CourseLine>& lines, const QString& yearLabel, const PdfSetup& setup = PdfSetup::current());
// Each teacher's sheet followed by that teacher's timetable pages (drawn by the
// caller, one list per teacher in the same order); none for no teacher.
std::optional<QByteArray> teacherSheetsPDF(const QList<TeacherSheet>& sheets,
    const QList<QList<PdfPagePainter>>& grids,
    const QString& yearLabel,
    const PdfSetup& setup = PdfSetup::current());

// The column layouts, for callers and tests that check them.
QList<PDFColumn> studentsColumns(const QList<Student>& students, double printable);
QList<PDFColumn> reportColumns(const QStringList& headers, double printable);
QList<PDFColumn> evaluationColumns(const Evaluation& evaluation,
    const QList<EvaluationCriterion>& criteria,
    bool jury,
    bool comments,
    double printable);

} // namespace ExportService
