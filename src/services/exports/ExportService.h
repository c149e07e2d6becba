#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/attendance/AttendanceRecord.h"
#include "services/core/ShareCenter.h"

struct Evaluation;
struct EvaluationCriterion;
struct Student;
struct StudentAttendanceSheet;

// The export tables of the students list, an attendance session, an evaluation and
// one student's attendance, and the writers of any table: CSV (";" and a decimal
// comma), tab-separated text and an inline-styled HTML table (the last two go to the
// clipboard together). Every cell reaches a writer as a finished text.
namespace ExportService {

using Table = ShareTable;

inline constexpr char16_t csvSeparator = u';';

// "Code", "Option", "Classe", "Prénom", "Nom", then "Email" and "Téléphone" when
// a student of the list has the value (an empty text counts).
Table studentsTable(const QList<Student>& students);
// The students with the label of their status for their gender (present when none).
Table sessionTable(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses);
// "Option", "Prénom", "Nom", one column per criterion ("Nom /5"), "Note /20", then
// "Note jury /20" with a jury grade, "Commentaire" with a comment map (even empty).
Table evaluationTable(const Evaluation& evaluation,
    const QList<Student>& students,
    const QHash<QString, QString>& scores,
    const QHash<QString, double>& juryScores,
    const QList<EvaluationCriterion>& criteria,
    const QHash<QString, QHash<QString, QString>>& criterionScores,
    const std::optional<QHash<QString, QString>>& comments);
// The marks in register order; with `withSummary`, an empty one-cell row, then one
// row per summary line.
Table studentAttendanceTable(const StudentAttendanceSheet& sheet, const Student& student, bool withSummary);

// The cells shared by the tables.
QString optionCell(const Student& student); // the option's code, "" without one
QString classCell(const Student& student); // "BAC 1A", "" without group
QString statusLabel(const QString& status, const Student& student); // unknown texts unchanged

// Whole numbers without point ("20"), others in the shortest form that reads back
// the same, with a point ("12.5").
QString formatScore(double value);

// A cell that would start a formula in a spreadsheet opening the text ("=", "@",
// tab or carriage return first, or "+" or "-" before anything but a number or a
// phone number) gets a leading apostrophe; numbers and phone numbers never.
QString guardFormula(const QString& cell);

// Lines joined by line feeds (none after the last), cells by ";"; "12.5" becomes
// "12,5"; cells holding ";", a double quote or a line feed are quoted. No BOM.
QString buildCSV(const Table& table);
// The CSV of studentsTable(students), the same text, written from the students without
// building the table.
QString studentsCSV(const QList<Student>& students);
// Cells joined by tabs, lines by line feeds; tabs and line feeds inside a cell
// become spaces.
QString buildTSV(const QStringList& headers, const QList<QStringList>& rows);
// One <table> with inline styles, every text escaped; a fragment, not a document.
QString buildHTMLTable(const QStringList& headers, const QList<QStringList>& rows);
// The HTML document put on the clipboard around the table.
QString buildHTMLDocument(const QStringList& headers, const QList<QStringList>& rows);

} // namespace ExportService
