#include "services/alerts/AlertInputs.h"

#include <algorithm>

#include <QStringList>

#include "db/Database.h"
#include "db/Row.h"
#include "models/courses/CourseTeam.h"
#include "services/access/CourseTeamStore.h"

namespace {

// "(?, ?, …)" with one placeholder per id, the ids appended to `args`.
QString alertIdList(const QStringList& ids, QVariantList& args)
{
    QString marks = QStringLiteral("(");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        args.append(ids[i]);
    }
    return marks + QLatin1Char(')');
}

std::optional<QString> alertOptionalText(const RowValues& row, int index)
{
    if (row.kindAt(index) == ValueKind::Null) {
        return std::nullopt;
    }
    return row.textAt(index);
}

// The course restriction of the current year: the courses of the teacher whose
// writers include the teacher today. None in any other year.
std::optional<QSet<QString>> alertCourseRestriction(
    Database& db, const QString& me, const QString& yearId, const QString& today)
{
    const QList<YearSpan> years = CourseTeamStore::yearSpans(db);
    if (CourseTeam::currentYearId(today, years) != yearId) {
        return std::nullopt;
    }
    const QSet<QString> inactive = CourseTeamStore::inactiveTeacherIds(db);
    const QList<TeamLink> links = CourseTeamStore::links(db, yearId);
    QSet<QString> restriction;
    for (const TeamLink& link : links) {
        if (link.teacherId == me && !restriction.contains(link.courseId)
            && CourseTeam::writers(link.courseId, links, today, years, inactive).contains(me)) {
            restriction.insert(link.courseId);
        }
    }
    return restriction;
}

} // namespace

AlertInputs AlertInputs::gather(Database& db,
    const QString& me,
    const QString& yearId,
    const OptionFilter& filter,
    const QString& today,
    const PersonalStudents& personalStudents)
{
    AlertInputs inputs;
    const std::optional<QSet<QString>> restriction = alertCourseRestriction(db, me, yearId, today);
    const QSet<QString> personal = personalStudents(db, me, yearId, restriction, filter);
    if (personal.isEmpty()) {
        return inputs;
    }
    QStringList personalIds(personal.cbegin(), personal.cend());
    std::sort(personalIds.begin(), personalIds.end());
    QVariantList activeArgs;
    const QString activeList = alertIdList(personalIds, activeArgs);
    const QStringList students = db.fetchStrings(
        QStringLiteral("SELECT id FROM students WHERE is_archived = 0 AND id IN ") + activeList, activeArgs);
    if (students.isEmpty()) {
        return inputs;
    }
    const std::optional<Row> span = db.fetchOne(
        QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
        { yearId });
    if (!span || span->isNull(QStringLiteral("s")) || span->isNull(QStringLiteral("e"))) {
        return inputs;
    }
    const QString start = span->value(QStringLiteral("s")).toString();
    const QString end = span->value(QStringLiteral("e")).toString();

    QVariantList attendanceArgs { yearId };
    const QString attendanceList = alertIdList(students, attendanceArgs);
    attendanceArgs << start << end << today;
    db.visitRows(
        QStringLiteral("SELECT ar.student_id, asess.course_id, asess.date, ar.status,\n"
                       "  (SELECT p.id FROM academic_periods p WHERE p.year_id = ? AND asess.date BETWEEN "
                       "p.start_date AND p.end_date ORDER BY p.start_date LIMIT 1) AS period_id\n"
                       "FROM attendance_records ar JOIN attendance_sessions asess ON asess.id = ar.session_id\n"
                       "WHERE ar.student_id IN ")
            + attendanceList + QStringLiteral(" AND ") + filter.courseClause(QStringLiteral("asess.course_id"))
            + QStringLiteral(" AND asess.date BETWEEN ? AND ? AND asess.date <= ?"),
        attendanceArgs,
        [&inputs](const RowValues& row) {
            inputs.attendance.append(AttendanceMark {
                row.textAt(0), row.textAt(1), alertOptionalText(row, 4), row.textAt(2), row.textAt(3) });
            return true;
        });

    QVariantList noteArgs;
    const QString noteList = alertIdList(students, noteArgs);
    noteArgs << me << start << end;
    db.visitRows(QStringLiteral("SELECT student_id, created_at, author_teacher_id FROM student_notes\n"
                                "WHERE student_id IN ")
            + noteList
            + QStringLiteral(" AND type = 'concerning' AND (is_private = 0 OR author_teacher_id IS ?)"
                             " AND substr(created_at, 1, 10) BETWEEN ? AND ?"),
        noteArgs,
        [&inputs, &me](const RowValues& row) {
            const std::optional<QString> author = alertOptionalText(row, 2);
            inputs.notes.append(NoteMark { row.textAt(0), row.textAt(1), author && *author == me });
            return true;
        });

    QVariantList gradeArgs;
    const QString gradeList = alertIdList(students, gradeArgs);
    gradeArgs << start << end << today;
    db.visitRows(QStringLiteral("SELECT g.student_id, e.id AS evaluation_id, e.name, e.course_id, e.date, g.graded_at, "
                                "g.score, e.max_score\n"
                                "FROM grades g JOIN evaluations e ON e.id = g.evaluation_id\n"
                                "WHERE g.student_id IN ")
            + gradeList + QStringLiteral(" AND ") + filter.courseClause(QStringLiteral("e.course_id"))
            + QStringLiteral(" AND COALESCE(e.date, substr(g.graded_at, 1, 10)) BETWEEN ? AND ?"
                             " AND COALESCE(e.date, substr(g.graded_at, 1, 10)) <= ?"),
        gradeArgs,
        [&inputs](const RowValues& row) {
            inputs.grades.append(GradeMark { row.textAt(0),
                row.textAt(1),
                row.textAt(2),
                row.textAt(3),
                alertOptionalText(row, 4),
                row.textAt(5),
                row.realAt(6),
                row.realAt(7) });
            return true;
        });

    // Events of one second are kept in the order they were recorded: a reopening
    // made in the same second as the resolution it answers must come after it (their
    // random ids would order them by chance).
    QVariantList eventArgs;
    const QString eventList = alertIdList(students, eventArgs);
    db.visitRows(
        QStringLiteral("SELECT student_id, rule, course_id, action, teacher_id, at, comment FROM alert_events\n"
                       "WHERE student_id IN ")
            + eventList + QStringLiteral(" ORDER BY at, rowid"),
        eventArgs,
        [&inputs](const RowValues& row) {
            const std::optional<AlertRule> rule = AlertRules::fromRawValue(row.textAt(1));
            if (rule) {
                inputs.events.append(AlertEvent { row.textAt(0),
                    *rule,
                    alertOptionalText(row, 2),
                    row.textAt(3),
                    alertOptionalText(row, 4),
                    row.textAt(5),
                    alertOptionalText(row, 6) });
            }
            return true;
        });

    inputs.students = QSet<QString>(students.cbegin(), students.cend());
    return inputs;
}
