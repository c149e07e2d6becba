#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "models/attendance/AttendanceSession.h"
#include "models/courses/Course.h"

// The sessions of one course, as the sessions list groups them.
struct CourseSessions
{
    Course course;
    QList<AttendanceSession> sessions; // oldest first
};

// The pure rules of attendance: labels, the confirmation deadline and its dates, and
// the grouping of sessions by course. "Today" is always given by the caller (the local
// calendar day).
namespace AttendanceRules {

// The label without its leading and trailing blanks: tabs and the Unicode space
// separators (the no-break space among them). Line breaks are kept.
QString trimLabel(const QString& label);

// The deadline in days from the stored setting: an integer limited to 1..60; anything
// else (missing, or stored as another kind) counts as 7.
int deadlineDays(const std::optional<qint64>& stored);

// The last day, as "yyyy-MM-dd", on which an unconfirmed session is overdue: `days`
// calendar days before today.
QString overdueCutoff(int days, const QDate& today);

// Whole calendar days from the stored day to today (negative for a later day); 0 for
// a text that is not a "yyyy-MM-dd" day.
int daysSince(const QString& day, const QDate& today);

// The sessions under their courses: groups by course name (code points after canonical
// composition), sessions of a group by day, both stable; sessions whose course is
// not among `courses` are left out.
QList<CourseSessions> groupByCourse(const QList<AttendanceSession>& sessions, const QList<Course>& courses);

// The sessions list's three filters.
struct SessionListFilters
{
    std::optional<QString> courseId; // one course only
    bool myCoursesOnly = false; // only the courses in `personalCourseIds`
    QSet<QString> personalCourseIds;
    bool toConfirmOnly = false; // unconfirmed sessions of today or earlier
};

// The groups after the filters, in their order; a group may end with no session.
QList<CourseSessions> filterGroups(
    const QList<CourseSessions>& groups, const SessionListFilters& filters, const QString& today);

// How a session's row icon looks, the first rule that applies: a later day, confirmed,
// an exam, anything else.
enum class SessionTone {
    Future,
    Confirmed,
    Exam,
    Pending,
};
SessionTone toneOf(const AttendanceSession& session, const QString& today);

// "0 séance", "1 séance", "2 séances".
QString countLabel(int count);

} // namespace AttendanceRules
