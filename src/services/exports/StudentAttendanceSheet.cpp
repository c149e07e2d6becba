/*
 * Reads one student's attendance marks from the database and derives rates, counts, display texts
 * and file names from them. load fills the lines, newest first, and drops marks with an unknown
 * status; statuses then feeds rate, excusedCount and breakdown, which summary combines into
 * display lines. Those three are static and also accept a list from elsewhere. registerOrder sorts
 * a copy, so the loaded order stays as it was.
 */
#include "services/exports/StudentAttendanceSheet.h"

#include <algorithm>
#include <cmath>

#include "db/Database.h"
#include "models/common/TextRules.h"
#include "models/programme/OptionFilter.h"

namespace {

// Comparisons with these texts are exact, including case, so they must match the stored status
// values.
const QString kPresent = QStringLiteral("present");
const QString kAbsent = QStringLiteral("absent");
const QString kLate = QStringLiteral("late");
const QString kExcused = QStringLiteral("excused");

bool isKnownStatus(const QString& status)
{
    return status == kPresent || status == kAbsent || status == kLate || status == kExcused;
}

QString text(const Row& row, const QString& column)
{
    // A column that is missing from the row gives an empty text too.
    const QVariant value = row.value(column);
    return value.isValid() ? value.toString() : QString();
}

} // namespace

StudentAttendanceSheet StudentAttendanceSheet::load(
    const QString& studentId, const std::optional<QString>& yearId, const OptionFilter& filter, Database& db)
{
    QString sql = QStringLiteral(
        "SELECT ar.id, ar.status, c.id AS course_id, ar.comment, s.date, s.label, c.code AS course_code, c.name AS "
        "course_name\nFROM attendance_records ar\nJOIN attendance_sessions s ON ar.session_id = s.id\nJOIN courses c "
        "ON "
        "s.course_id = c.id\nWHERE ar.student_id = ?\n  AND ");
    // The clause follows an AND, so it must be a complete condition. No argument is bound for it,
    // so it must not contain a placeholder.
    sql += filter.courseClause(QStringLiteral("c.id"));
    sql += QLatin1Char('\n');
    QVariantList args { studentId };
    if (yearId) {
        // The range runs from the earliest start to the latest end, so a session in a gap between
        // two periods is included. Without periods both bounds are NULL and no row matches.
        sql += QStringLiteral(
            "  AND s.date BETWEEN\n      (SELECT MIN(start_date) FROM academic_periods WHERE year_id = "
            "?)\n  AND (SELECT MAX(end_date)   FROM academic_periods WHERE year_id = ?)");
        // Placeholders are filled in textual order: the student first, then the year once for each
        // subquery.
        args << *yearId << *yearId;
    }
    sql += QStringLiteral("\nORDER BY s.date DESC");

    StudentAttendanceSheet sheet;
    // Tells an empty list caused by missing periods from a year that simply has no marks. The
    // count is queried only when a year was given.
    sheet.yearWithoutPeriods = yearId
        && db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM academic_periods WHERE year_id = ?"), { *yearId })
                .toLongLong()
            == 0;
    for (const Row& row : db.fetchAll(sql, args)) {
        const QVariant id = row.value(QStringLiteral("id"));
        const QVariant status = row.value(QStringLiteral("status"));
        // Unknown statuses must go here, because rate would count them as marks not attended.
        if (!id.isValid() || !status.isValid() || !isKnownStatus(status.toString())) {
            continue;
        }
        Line line;
        line.id = id.toString();
        line.status = status.toString();
        line.courseId = text(row, QStringLiteral("course_id"));
        line.date = text(row, QStringLiteral("date"));
        line.courseCode = text(row, QStringLiteral("course_code"));
        line.courseName = text(row, QStringLiteral("course_name"));
        line.sessionLabel = text(row, QStringLiteral("label"));
        line.comment = text(row, QStringLiteral("comment"));
        sheet.lines.append(line);
    }
    return sheet;
}

QStringList StudentAttendanceSheet::statuses() const
{
    QStringList out;
    out.reserve(lines.size());
    for (const Line& line : lines) {
        out.append(line.status);
    }
    return out;
}

// Three present, one late, one absent and one excused give 4 / 5 = 0.8: the excused mark leaves
// both sides of the fraction.
std::optional<double> StudentAttendanceSheet::rate(const QStringList& statuses)
{
    int counted = 0;
    int attended = 0;
    for (const QString& status : statuses) {
        if (status == kExcused) {
            continue;
        }
        ++counted;
        if (status == kPresent || status == kLate) {
            ++attended;
        }
    }
    // Covers an empty list and one with only excused marks, and avoids dividing by zero.
    if (counted == 0) {
        return std::nullopt;
    }
    return double(attended) / double(counted);
}

int StudentAttendanceSheet::excusedCount(const QStringList& statuses)
{
    return int(std::count(statuses.begin(), statuses.end(), kExcused));
}

std::optional<QString> StudentAttendanceSheet::breakdown(const QStringList& statuses)
{
    struct Word
    {
        const QString& status;
        const char* singular;
        const char* plural;
    };
    // The array order is the display order, whatever the order of the marks.
    const Word words[] = {
        { kPresent, "présence", "présences" },
        { kLate, "retard", "retards" },
        { kAbsent, "absence", "absences" },
        { kExcused, "excusé", "excusés" },
    };
    QStringList parts;
    for (const Word& word : words) {
        const auto n = std::count(statuses.begin(), statuses.end(), word.status);
        // Zero counts are left out, so the singular is needed for exactly one.
        if (n >= 1) {
            parts.append(
                QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? word.singular : word.plural));
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QStringList StudentAttendanceSheet::summary() const
{
    const QStringList all = statuses();
    QStringList out;
    // With only excused marks there is no rate line, and the breakdown alone reports them, for
    // example "2 excusés". Without marks the summary is empty.
    if (const auto r = rate(all)) {
        QString line = QStringLiteral("Taux de présence");
        if (const int n = excusedCount(all); n >= 1) {
            line += QStringLiteral(" (") + QString::number(n)
                + (n == 1 ? QStringLiteral(" excusé") : QStringLiteral(" excusés")) + QLatin1Char(')');
        }
        // Rounded to a whole percent: 2 of 3 attended shows 67 %.
        line += QStringLiteral(" : ") + QString::number(qint64(std::round(*r * 100.0))) + QStringLiteral(" %");
        out.append(line);
    }
    if (const auto text = breakdown(all)) {
        out.append(*text);
    }
    return out;
}

QList<StudentAttendanceSheet::Line> StudentAttendanceSheet::registerOrder() const
{
    QList<Line> out = lines;
    // Dates compare as text, which follows the calendar because "yyyy-MM-dd" puts the year first.
    // Ids are compared as text too, so "10" comes before "9".
    std::stable_sort(out.begin(), out.end(), [](const Line& a, const Line& b) {
        if (a.date != b.date) {
            return a.date < b.date;
        }
        if (a.courseCode != b.courseCode) {
            return a.courseCode < b.courseCode;
        }
        return a.id < b.id;
    });
    return out;
}

QString StudentAttendanceSheet::frenchDate(const QString& text)
{
    // Empty pieces are dropped before counting. The three that remain are only reordered, not
    // checked to be numbers or a real date.
    const QStringList pieces = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 3) {
        return text;
    }
    return pieces.at(2) + QLatin1Char('/') + pieces.at(1) + QLatin1Char('/') + pieces.at(0);
}

namespace {

// Accents go first, then outer spaces are trimmed, so that they do not turn into dashes at the
// ends. Inner plain spaces become "-": " É B " gives "E-B".
QString cleanedName(const QString& name)
{
    QString folded = TextRules::foldDiacritics(name);
    qsizetype start = 0;
    qsizetype end = folded.size();
    const auto trimmed = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && trimmed(folded.at(start))) {
        ++start;
    }
    while (end > start && trimmed(folded.at(end - 1))) {
        --end;
    }
    return folded.mid(start, end - start).replace(u' ', u'-');
}

} // namespace

QString StudentAttendanceSheet::fileName(
    const std::optional<QString>& year, const QString& lastName, const QString& firstName)
{
    QStringList parts;
    for (const QString& part :
        { QStringLiteral("Presences"), year.value_or(QString()), cleanedName(lastName), cleanedName(firstName) }) {
        // Skipping empty parts avoids doubled underscores: without a year the last name follows
        // "Presences" directly. No extension is added.
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(u'_');
}
