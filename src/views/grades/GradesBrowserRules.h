#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/Course.h"
#include "models/grades/Evaluation.h"
#include "models/grades/JurySession.h"
#include "models/programme/AcademicPeriod.h"
#include "views/lists/CalendarRecord.h"

// What the evaluations and juries browser derives from the grades store: the
// filtered lists, the calendar records and the count labels.
namespace GradesBrowserRules {

enum class Mode {
    Evaluations,
    JurySessions,
};
// "evaluations", "jurySessions"; any other stored text reads as evaluations.
Mode modeFromRaw(const QString& raw);
QString rawText(Mode mode);

struct CourseEvaluations
{
    Course course;
    QList<Evaluation> evaluations;
};

struct PeriodSessions
{
    AcademicPeriod period;
    QList<JurySession> sessions;
};

// The pairs of one course when a course filter is given, then only the personal
// teacher's courses when `myCoursesOnly` (none without a personal teacher).
QList<CourseEvaluations> filterEvaluations(const QList<CourseEvaluations>& groups,
    const std::optional<QString>& courseFilter,
    bool myCoursesOnly,
    const QSet<QString>& personalCourseIds);

// With `myCoursesOnly`, only the sessions with at least one linked course among the
// personal teacher's courses; pairs left empty are dropped.
QList<PeriodSessions> filterSessions(const QList<PeriodSessions>& groups,
    bool myCoursesOnly,
    const QSet<QString>& personalCourseIds,
    const std::function<QList<Course>(const QString& sessionId)>& coursesInJury);

QList<CalendarRecord> evaluationRecords(const QList<CourseEvaluations>& groups);
QList<CalendarRecord> sessionRecords(const QList<JurySession>& sessions);

QString evaluationCount(int count); // "1 évaluation", "2 évaluations"
QString juryCount(int count); // "1 jury", "2 jurys"

} // namespace GradesBrowserRules
