#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "db/Record.h"
#include "models/teachers/TeacherRole.h"

// One row of `course_teachers`: a teacher in a course's team for one academic year,
// with a role and optional first and last days ("yyyy-MM-dd").
struct TeamLink
{
    QString courseId;
    QString teacherId;
    QString yearId;
    TeacherRole role = TeacherRole::Titulaire;
    std::optional<QString> startDate;
    std::optional<QString> endDate;

    // Keyed by (course_id, teacher_id, year_id). Decoding reads any role text other
    // than "suppleant" (and NULL) as titulaire, and a NULL or empty day as no day;
    // a longer stored day is cut to its first ten characters.
    static const RecordSchema<TeamLink>& schema();

    friend bool operator==(const TeamLink&, const TeamLink&) = default;
};

size_t qHash(const TeamLink& link, size_t seed = 0) noexcept;

// The extent of one academic year: the earliest start and the latest end among its
// periods; neither for a year without periods.
struct YearSpan
{
    QString id;
    std::optional<QString> start;
    std::optional<QString> end;

    friend bool operator==(const YearSpan&, const YearSpan&) = default;
};

// The rules on course teams. Days are compared as texts (calendar order for
// zero-padded days) and never parsed.
namespace CourseTeam {

// A stored day as read: none for an absent or empty text, else its first ten characters.
std::optional<QString> storedDay(const std::optional<QString>& text);

// Team order: titulaires first, by teacher id; then substitutes, those without a start
// day first, then by start day, then by teacher id. Stable.
QList<TeamLink> ordered(QList<TeamLink> links);

// The year containing today (latest start, then greatest id), else the year that
// ended last (latest end, then latest start, then greatest id). Years lacking a start
// or an end take no part.
std::optional<QString> currentYearId(const QString& today, const QList<YearSpan>& years);

// Who may write the course today: the active teachers linked to it in the current
// year whose days contain today. Empty without a current year.
QSet<QString> writers(const QString& courseId,
    const QList<TeamLink>& links,
    const QString& today,
    const QList<YearSpan>& years,
    const QSet<QString>& inactive);

// Whether every day of the link lies within the year's bounds; true without a year.
bool fitsYear(const TeamLink& link, const std::optional<YearSpan>& year);

// "du 01/10 au 15/12", "du 01/10", "au 15/12", or none without days.
std::optional<QString> datesLabel(const TeamLink& link);

// The name, the role (for a substitute or an inactive member), the days and
// "inactif depuis le dd/MM/yyyy", joined with " · ".
QString memberLabel(const QString& name, const TeamLink& link, const std::optional<QString>& inactiveSince);

// The links carried into `toYear`, in input order, without days: every titulaire, and
// the substitutes found in `keep` (whole value) whose teacher is not inactive.
QList<TeamLink> carryOver(
    const QList<TeamLink>& links, const QString& toYear, const QSet<QString>& inactive, const QSet<TeamLink>& keep);

} // namespace CourseTeam
