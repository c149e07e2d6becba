#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "services/core/ShareCenter.h"

class Database;
class OptionFilter;

// One student's grades with their evaluation, course, maximum, coefficient and the
// comment to show (the group's comment for a group evaluation, then the student's
// own), as the student record's grades tab and the student's grade exports read them.
struct StudentGradeSheet
{
    struct Line
    {
        QString id;
        QString courseId;
        std::optional<QString> date; // the evaluation's day; none when it has none
        QString course;
        QString evaluation;
        double score = 0;
        double max = 20;
        double coefficient = 1;
        QString comment;
        bool commentIsPrivate = false;

        bool operator==(const Line&) const = default;
    };

    // Newest evaluation first, undated last.
    QList<Line> lines;
    // A year was asked and it has no period yet, so no grade can fall in it.
    bool yearWithoutPeriods = false;

    // Runs inside the caller's read. With a year, only evaluations dated between the
    // first start and the last end of the year's periods. Throws the database error.
    static StudentGradeSheet load(
        const QString& studentId, const std::optional<QString>& yearId, const OptionFilter& filter, Database& db);

    // A whole value without decimal point ("12"), any other the shortest text that
    // reads back the same, with a point ("12.5").
    static QString number(double value);

    // Only the lines of those courses; every line without a set.
    StudentGradeSheet restricted(const std::optional<QSet<QString>>& courses) const;
    // A line has a non-empty comment.
    bool hasComments() const;
    // By date (undated first), course, evaluation, then grade id.
    QList<Line> fileOrder() const;
    // "Date", "Cours", "Évaluation", "Note", "Sur" (and "Commentaire"), in file order.
    ShareTable table(bool includeComments) const;
};
