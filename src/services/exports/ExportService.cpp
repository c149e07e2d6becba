/*
 * Turns loaded data into tables of text and writes them as CSV, TSV or HTML. The table functions
 * produce headers and rows whose cells must stay in the same order; the build functions know
 * nothing of their meaning and only escape and join. CSV and TSV cells pass through the formula
 * guard, as a spreadsheet may run them, while HTML cells are escaped instead. studentsCSV() skips
 * the table for speed and shares its columns with studentsTable() through StudentCells. The PDF
 * functions reuse formatScore() and studentAttendanceTable().
 */
#include "services/exports/ExportService.h"

#include <QRegularExpression>

#include "models/common/SpreadsheetCells.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/programme/BranchCatalog.h"
#include "models/students/Student.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

namespace ExportService {

QString optionCell(const Student& student)
{
    if (!student.branch) {
        return {};
    }
    return BranchCatalog::current().info(student.branch->number).code;
}

QString classCell(const Student& student)
{
    return student.classGroup ? student.classGroup->shortName() : QString();
}

QString statusLabel(const QString& status, const Student& student)
{
    // A status text that matches no known value is shown as it is stored rather than dropped.
    const std::optional<AttendanceStatus> known = enumFromText<AttendanceStatus>(status);
    return known ? label(*known, student) : status;
}

QString formatScore(double value)
{
    return StudentGradeSheet::number(value);
}

namespace {

// The students list's columns and the cells that its rows share: a list has many students
// and few options and groups, so each option's and group's cell is made once and shared by
// its rows (a group is the same group as another when their stored texts are).
class StudentCells
{
public:
    // The whole list is read before any header or row is made: one student with an email at the
    // very end still gives every row an email cell.
    explicit StudentCells(const QList<Student>& students)
    {
        for (const Student& student : students) {
            email = email || student.email.has_value();
            phone = phone || student.phone.has_value();
        }
    }

    QStringList headers() const
    {
        QStringList out { QStringLiteral("Code"),
            QStringLiteral("Option"),
            QStringLiteral("Classe"),
            QStringLiteral("Prénom"),
            QStringLiteral("Nom") };
        if (email) {
            out.append(QStringLiteral("Email"));
        }
        if (phone) {
            out.append(QStringLiteral("Téléphone"));
        }
        return out;
    }

    // The reference points to m_none or into the hash, where a later insertion may move the
    // entries. Use or copy it before the next call, as both callers do.
    const QString& option(const Student& student)
    {
        if (!student.branch) {
            return m_none;
        }
        // The number alone is a sufficient key, because optionCell() reads nothing else of the
        // student.
        auto found = m_options.constFind(student.branch->number);
        if (found == m_options.constEnd()) {
            found = m_options.insert(student.branch->number, optionCell(student));
        }
        return *found;
    }

    const QString& group(const Student& student)
    {
        if (!student.classGroup) {
            return m_none;
        }
        auto found = m_groups.constFind(student.classGroup->rawValue());
        if (found == m_groups.constEnd()) {
            found = m_groups.insert(student.classGroup->rawValue(), classCell(student));
        }
        return *found;
    }

    bool email = false;
    bool phone = false;

private:
    // An empty cell that lives as long as the object, so that option() and group() can return a
    // reference when there is nothing to show.
    const QString m_none;
    QHash<int, QString> m_options;
    QHash<QString, QString> m_groups;
};

} // namespace

Table studentsTable(const QList<Student>& students)
{
    StudentCells cells(students);
    Table table;
    table.headers = cells.headers();
    table.rows.reserve(students.size());
    for (const Student& student : students) {
        QStringList row;
        row.reserve(table.headers.size());
        // The order is that of StudentCells::headers(), and the two optional cells are added under
        // the same flags as their headers.
        row.append(student.internalCode);
        row.append(cells.option(student));
        row.append(cells.group(student));
        row.append(student.effectiveFirstName());
        row.append(student.lastName);
        if (cells.email) {
            row.append(student.email.value_or(QString()));
        }
        if (cells.phone) {
            row.append(student.phone.value_or(QString()));
        }
        table.rows.append(row);
    }
    return table;
}

Table sessionTable(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses)
{
    Table table;
    table.headers = { QStringLiteral("Code"),
        QStringLiteral("Option"),
        QStringLiteral("Classe"),
        QStringLiteral("Prénom"),
        QStringLiteral("Nom"),
        QStringLiteral("Statut") };
    for (const Student& student : students) {
        // A student without a recorded status is exported as present.
        const AttendanceStatus status = statuses.value(student.id, AttendanceStatus::Present);
        table.rows.append({ student.internalCode,
            optionCell(student),
            classCell(student),
            student.effectiveFirstName(),
            student.lastName,
            label(status, student) });
    }
    return table;
}

Table evaluationTable(const Evaluation& evaluation,
    const QList<Student>& students,
    const QHash<QString, QString>& scores,
    const QHash<QString, double>& juryScores,
    const QList<EvaluationCriterion>& criteria,
    const QHash<QString, QHash<QString, QString>>& criterionScores,
    const std::optional<QHash<QString, QString>>& comments)
{
    // The jury column exists only if some student has a jury score, whereas the comment column
    // exists as soon as the map is given, even empty. evaluationPDF() decides in the same way.
    const bool jury = !juryScores.isEmpty();
    Table table;
    table.headers = { QStringLiteral("Option"), QStringLiteral("Prénom"), QStringLiteral("Nom") };
    for (const EvaluationCriterion& criterion : criteria) {
        table.headers.append(criterion.name + QStringLiteral(" /") + formatScore(criterion.maxScore));
    }
    table.headers.append(QStringLiteral("Note /") + formatScore(evaluation.maxScore));
    if (jury) {
        table.headers.append(QStringLiteral("Note jury /20"));
    }
    if (comments) {
        table.headers.append(QStringLiteral("Commentaire"));
    }
    for (const Student& student : students) {
        QStringList row { optionCell(student), student.effectiveFirstName(), student.lastName };
        const QHash<QString, QString> byCriterion = criterionScores.value(student.id);
        for (const EvaluationCriterion& criterion : criteria) {
            row.append(byCriterion.value(criterion.id));
        }
        row.append(scores.value(student.id));
        if (jury) {
            // A missing jury score must stay an empty cell; value() would return 0 and show it as
            // a real score.
            const auto found = juryScores.constFind(student.id);
            row.append(found == juryScores.constEnd() ? QString() : formatScore(*found));
        }
        if (comments) {
            row.append(comments->value(student.id));
        }
        table.rows.append(row);
    }
    return table;
}

Table studentAttendanceTable(const StudentAttendanceSheet& sheet, const Student& student, bool withSummary)
{
    Table table;
    table.headers = { QStringLiteral("Date"),
        QStringLiteral("Code"),
        QStringLiteral("Cours"),
        QStringLiteral("Séance"),
        QStringLiteral("Statut"),
        QStringLiteral("Commentaire") };
    // Rows keep the order of registerOrder(), one for each line. studentAttendancePDF() relies on
    // this to find the colour of a row by its index.
    for (const StudentAttendanceSheet::Line& line : sheet.registerOrder()) {
        table.rows.append({ StudentAttendanceSheet::frenchDate(line.date),
            line.courseCode,
            line.courseName,
            line.sessionLabel,
            statusLabel(line.status, student),
            line.comment });
    }
    const QStringList summary = sheet.summary();
    if (withSummary && !summary.isEmpty()) {
        // The summary follows an empty row, and each of its texts is a row of a single cell. Such
        // rows are shorter than the headers, so code that reads this table must not expect six
        // cells everywhere.
        table.rows.append(QStringList { QString() });
        for (const QString& text : summary) {
            table.rows.append(QStringList { text });
        }
    }
    return table;
}

QString guardFormula(const QString& cell)
{
    return SpreadsheetCells::guardFormula(cell);
}

namespace {

QString csvCell(const QString& raw)
{
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    // The guard sees the raw text, before the decimal point and the quotes are changed, so it
    // judges the cell as it was given.
    QString cell = guardFormula(raw);
    // Only a cell that starts like a number and holds a point can be a decimal: the others,
    // nearly every cell, skip the expression.
    const bool mayBeDecimal
        = !cell.isEmpty() && (cell.front() == u'-' || cell.front().isDigit()) && cell.contains(u'.');
    if (mayBeDecimal && decimal.match(cell).hasMatch()) {
        // A whole cell that reads as a decimal gets the French comma: "12.5" becomes "12,5", while
        // "1.2.3" does not match and keeps its points.
        cell.replace(u'.', u',');
    }
    // Quoting comes last so that it sees the final text. Inner quotes are doubled before the outer
    // ones are added, or the outer ones would be doubled too: a"b becomes "a""b".
    if (cell.contains(csvSeparator) || cell.contains(u'"') || cell.contains(u'\n')) {
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        cell = u'"' + cell + u'"';
    }
    return cell;
}

// Appends the cell as csvCell writes it. Nearly every cell is written as it is: one pass
// over its characters tells so, and only a cell that may need a guard, a decimal comma or
// quotes is given to csvCell.
void appendCsvCell(QString& out, const QString& raw)
{
    if (raw.isEmpty()) {
        return;
    }
    const QChar first = raw.front();
    // These first characters send the cell to csvCell(), where the guard decides. The list must
    // cover each start that guardFormula() reacts to: one too many costs a little time, but one
    // too few would let a formula through unguarded.
    bool plain = first != u'=' && first != u'@' && first != u'\t' && first != u'\r' && first != u'+' && first != u'-';
    if (plain) {
        const bool mayBeNumber = first.isDigit();
        for (const QChar c : raw) {
            const char16_t u = c.unicode();
            // A point matters only after a leading digit, as a negative number was already set
            // aside by its sign: "12.5" goes to csvCell(), "M. Durand" is written directly.
            if (u == csvSeparator || u == u'"' || u == u'\n' || (u == u'.' && mayBeNumber)) {
                plain = false;
                break;
            }
        }
    }
    if (plain) {
        out += raw;
    } else {
        out += csvCell(raw);
    }
}

QString tsvCell(const QString& raw)
{
    QString cell = guardFormula(raw);
    // The text is joined without quotes, so a tab or line break left inside a cell would start a
    // new column or row. The guard runs first, while a leading tab can still be seen.
    cell.replace(u'\t', u' ');
    cell.replace(u'\n', u' ');
    return cell;
}

QString htmlEscape(const QString& text)
{
    QString out = text;
    // The ampersand must come first; later it would also change the ones that the other
    // replacements add, turning "&lt;" into "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

} // namespace

QString buildCSV(const Table& table)
{
    // The text's size is known but for the few cells that gain quotes or a guard: one
    // allocation instead of a copy each time the text doubles.
    qsizetype size = 0;
    const auto count = [&size](const QStringList& cells) {
        for (const QString& cell : cells) {
            // The extra one stands for the separator or line break that goes with the cell.
            size += cell.size() + 1;
        }
    };
    count(table.headers);
    for (const QStringList& row : table.rows) {
        count(row);
    }
    QString out;
    // The margin is a sixty-fourth of the size plus 16: 6400 counted characters reserve 6516. It
    // affects speed only, since the text still grows if quotes need more.
    out.reserve(size + size / 64 + 16);
    const auto line = [&out](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                out += csvSeparator;
            }
            appendCsvCell(out, cells.at(i));
        }
    };
    line(table.headers);
    // The line break is written before each row, so the text does not end with one.
    for (const QStringList& row : table.rows) {
        out += u'\n';
        line(row);
    }
    return out;
}

// Gives the same text as buildCSV(studentsTable(students)), but writes the cells straight into the
// result instead of building a list for each row. A column changed here must also be changed in
// StudentCells::headers() and in studentsTable(), or the two exports will differ.
QString studentsCSV(const QList<Student>& students)
{
    StudentCells cells(students);
    const QStringList headers = cells.headers();
    QString out;
    // A rough guess of 64 characters a line, to save copies while the text grows.
    out.reserve(students.size() * 64 + 64);
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (i > 0) {
            out += csvSeparator;
        }
        appendCsvCell(out, headers.at(i));
    }
    // Puts the separator before the cell, so it serves every cell but the first of a row, which is
    // appended directly.
    const auto cell = [&out](const QString& text) {
        out += csvSeparator;
        appendCsvCell(out, text);
    };
    for (const Student& student : students) {
        out += u'\n';
        appendCsvCell(out, student.internalCode);
        cell(cells.option(student));
        cell(cells.group(student));
        cell(student.effectiveFirstName());
        cell(student.lastName);
        if (cells.email) {
            cell(student.email.value_or(QString()));
        }
        if (cells.phone) {
            cell(student.phone.value_or(QString()));
        }
    }
    return out;
}

QString buildTSV(const QStringList& headers, const QList<QStringList>& rows)
{
    QStringList lines;
    lines.reserve(rows.size() + 1);
    const auto line = [](const QStringList& cells) {
        QStringList out;
        out.reserve(cells.size());
        for (const QString& cell : cells) {
            out.append(tsvCell(cell));
        }
        return out.join(u'\t');
    };
    // The header line is written even when there are no rows, and the text has no final line
    // break.
    lines.append(line(headers));
    for (const QStringList& row : rows) {
        lines.append(line(row));
    }
    return lines.join(u'\n');
}

QString buildHTMLTable(const QStringList& headers, const QList<QStringList>& rows)
{
    QString out = QStringLiteral(
        "<table style=\"border-collapse:collapse;font-family:Helvetica Neue,Arial,sans-serif;font-size:13px;\">"
        "<thead><tr style=\"background:#f0f0f0;\">");
    for (const QString& header : headers) {
        out += QLatin1String("<th style=\"border:1px solid #ccc;padding:6px 12px;text-align:left;font-weight:600;\">");
        out += htmlEscape(header);
        out += QLatin1String("</th>");
    }
    out += QLatin1String("</tr></thead><tbody>");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        out += QLatin1String("<tr");
        // Counting from 0, this shades the second, fourth and following even rows of the body.
        if (i % 2 == 1) {
            out += QLatin1String(" style=\"background:#fafafa;\"");
        }
        out += u'>';
        // Cells are written as they come: a row shorter than the headers gives fewer cells and is
        // not filled up.
        for (const QString& cell : rows.at(i)) {
            out += QLatin1String("<td style=\"border:1px solid #ccc;padding:5px 12px;\">");
            out += htmlEscape(cell);
            out += QLatin1String("</td>");
        }
        out += QLatin1String("</tr>");
    }
    out += QLatin1String("</tbody></table>");
    return out;
}

QString buildHTMLDocument(const QStringList& headers, const QList<QStringList>& rows)
{
    // The declared charset is how a reader of the page decodes accented letters, so the returned
    // text must be saved or sent as UTF-8.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>")
        + buildHTMLTable(headers, rows) + QStringLiteral("</body></html>");
}

} // namespace ExportService
