#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class OptionFilter;

// One student's attendance marks with their session and course, as the student
// record's attendance tab and the student's attendance exports both read them,
// and the figures drawn from them.
struct StudentAttendanceSheet
{
    // One mark; a NULL value other than the id and the status reads as empty text.
    struct Line
    {
        QString id;
        QString courseId;
        QString date; // the session's day, "yyyy-MM-dd"
        QString courseCode;
        QString courseName;
        QString sessionLabel;
        QString status; // "present", "absent", "late" or "excused"
        QString comment;

        bool operator==(const Line&) const = default;
    };

    // Newest session first.
    QList<Line> lines;
    // A year was asked and it has no period yet, so no session can fall in it.
    bool yearWithoutPeriods = false;

    // Runs inside the caller's read. With a year, only sessions between the first start
    // and the last end of the year's periods (a year without periods gives nothing).
    // Marks without id or with an unknown status are left out. Throws the database error.
    static StudentAttendanceSheet load(
        const QString& studentId, const std::optional<QString>& yearId, const OptionFilter& filter, Database& db);

    QStringList statuses() const;
    // Attended ("present" and "late") over the marks that count (all but "excused");
    // none when none counts.
    static std::optional<double> rate(const QStringList& statuses);
    static int excusedCount(const QStringList& statuses);
    // "12 présences · 1 retard · 2 absences · 1 excusé"; none when no known status.
    static std::optional<QString> breakdown(const QStringList& statuses);
    // The rate line ("Taux de présence (1 excusé) : 75 %"), then the breakdown, each when present.
    QStringList summary() const;
    // By date, then course code, then record id.
    QList<Line> registerOrder() const;
    // "2025-02-01" as "01/02/2025"; any text that is not three dash-separated parts unchanged.
    static QString frenchDate(const QString& text);
    // "Presences", the year label, the last and first names with accents removed and
    // spaces as "-", the non-empty ones joined with "_".
    static QString fileName(const std::optional<QString>& year, const QString& lastName, const QString& firstName);
};
