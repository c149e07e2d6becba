/*
 * Stateless functions that turn the grades store's groups into what the browser shows. A raw
 * settings text becomes a Mode and back, the filters narrow lists grouped by course or by period,
 * and the record builders flatten what they are given into calendar entries. The input lists are
 * left untouched, and results keep their order.
 */
#include "views/grades/GradesBrowserRules.h"

#include "models/common/NumberTexts.h"
#include "views/style/Colours.h"

namespace GradesBrowserRules {

Mode modeFromRaw(const QString& raw)
{
    return raw == QStringLiteral("jurySessions") ? Mode::JurySessions : Mode::Evaluations;
}

// These texts are what the mode setting holds. Changing one here means changing modeFromRaw() too,
// or a saved choice of juries falls back to evaluations.
QString rawText(Mode mode)
{
    return mode == Mode::JurySessions ? QStringLiteral("jurySessions") : QStringLiteral("evaluations");
}

// A group is kept or dropped whole, by its course, and both conditions must hold: with the filter
// on course B and only course A personal, `myCoursesOnly` leaves nothing.
QList<CourseEvaluations> filterEvaluations(const QList<CourseEvaluations>& groups,
    const std::optional<QString>& courseFilter,
    bool myCoursesOnly,
    const QSet<QString>& personalCourseIds)
{
    QList<CourseEvaluations> kept;
    for (const CourseEvaluations& group : groups) {
        if (courseFilter && group.course.id != *courseFilter) {
            continue;
        }
        if (myCoursesOnly && !personalCourseIds.contains(group.course.id)) {
            continue;
        }
        kept.append(group);
    }
    return kept;
}

QList<PeriodSessions> filterSessions(const QList<PeriodSessions>& groups,
    bool myCoursesOnly,
    const QSet<QString>& personalCourseIds,
    const std::function<QList<Course>(const QString& sessionId)>& coursesInJury)
{
    // Without the switch, periods that have no session pass through as well, and `coursesInJury`
    // is not called.
    if (!myCoursesOnly) {
        return groups;
    }
    QList<PeriodSessions> kept;
    for (const PeriodSessions& group : groups) {
        PeriodSessions mine { group.period, {} };
        for (const JurySession& session : group.sessions) {
            const QList<Course> linked = coursesInJury(session.id);
            const bool any = std::any_of(linked.begin(), linked.end(), [&personalCourseIds](const Course& course) {
                return personalCourseIds.contains(course.id);
            });
            if (any) {
                mine.sessions.append(session);
            }
        }
        if (!mine.sessions.isEmpty()) {
            kept.append(mine);
        }
    }
    return kept;
}

QList<CalendarRecord> evaluationRecords(const QList<CourseEvaluations>& groups)
{
    QList<CalendarRecord> records;
    for (const CourseEvaluations& group : groups) {
        const QColor dot = Colours::fromHex(group.course.color, Colours::named(Colours::Named::Purple));
        for (const Evaluation& evaluation : group.evaluations) {
            CalendarRecord record;
            record.id = evaluation.id;
            // An empty date text counts as no date: the record's day stays unset.
            if (evaluation.date && !evaluation.date->isEmpty()) {
                record.day = evaluation.date;
            }
            record.dotKey = group.course.id;
            record.dotColor = dot;
            // The course name comes first, so sorting on this key keeps a course's evaluations
            // together: "Droit|Oral" comes before "Maths|Examen".
            record.sortKey = group.course.name + QLatin1Char('|') + evaluation.name;
            records.append(record);
        }
    }
    return records;
}

QList<CalendarRecord> sessionRecords(const QList<JurySession>& sessions)
{
    QList<CalendarRecord> records;
    for (const JurySession& session : sessions) {
        CalendarRecord record;
        record.id = session.id;
        if (!session.date.isEmpty()) {
            record.day = session.date;
        }
        record.dotKey = QStringLiteral("jury");
        record.dotColor = Colours::named(Colours::Named::Purple);
        record.sortKey = session.name;
        records.append(record);
    }
    return records;
}

QString evaluationCount(int count)
{
    // French keeps the singular below two, so 0 also reads "évaluation".
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" évaluation") : QStringLiteral(" évaluations"));
}

QString juryCount(int count)
{
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" jury") : QStringLiteral(" jurys"));
}

} // namespace GradesBrowserRules
