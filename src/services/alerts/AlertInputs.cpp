#include "services/alerts/AlertInputs.h"

#include <algorithm>

#include <QHash>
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

// A period of the year: its id and its first and last days.
struct AlertPeriod
{
    QString id;
    QString start;
    QString end;
};

struct AlertSession
{
    QString courseId;
    QString date;
    std::optional<QString> periodId;
};

struct AlertEvaluation
{
    QString id;
    QString name;
    QString courseId;
    std::optional<QString> date;
    double maxScore = 0;
};

// Texts kept once: asking for a text already seen gives the kept copy, which shares
// its characters instead of holding its own.
class TextPool
{
public:
    const QString& keep(const QString& text) { return *m_texts.insert(text); }
    QString operator()(QAnyStringView view)
    {
        const QString text = view.toString();
        const auto found = m_texts.constFind(text);
        return found == m_texts.constEnd() ? *m_texts.insert(text) : *found;
    }

private:
    QSet<QString> m_texts;
};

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
    // The year's periods, earliest first: the first that holds a day is the day's period.
    QList<AlertPeriod> periods;
    db.visitRows(QStringLiteral("SELECT id, start_date, end_date FROM academic_periods WHERE year_id = ? "
                                "ORDER BY start_date, id"),
        { yearId },
        [&periods](const RowValues& row) {
            periods.append(AlertPeriod { row.textAt(0), row.textAt(1), row.textAt(2) });
            return true;
        });
    if (periods.isEmpty()) {
        return inputs;
    }
    QString start = periods.first().start;
    QString end = periods.first().end;
    for (const AlertPeriod& period : std::as_const(periods)) {
        end = std::max(end, period.end);
    }
    const auto within
        = [&start, &end, &today](const QString& day) { return day >= start && day <= end && day <= today; };

    // The same ids, course ids, days and statuses come back on thousands of rows: each
    // is kept once and shared by the marks that carry it.
    TextPool texts;
    for (const QString& id : students) {
        texts.keep(id);
    }

    // The sessions of the year's span, then the records of the students, read from
    // the index by student alone and matched to their session here.
    QHash<QString, AlertSession> sessions;
    db.visitRows(QStringLiteral("SELECT id, course_id, date FROM attendance_sessions WHERE ")
            + filter.courseClause(QStringLiteral("course_id"))
            + QStringLiteral(" AND date BETWEEN ? AND ? AND date <= ?"),
        { start, end, today },
        [&](const RowValues& row) {
            const QString date = texts(row.textViewAt(2));
            std::optional<QString> periodId;
            for (const AlertPeriod& period : std::as_const(periods)) {
                if (date >= period.start && date <= period.end) {
                    periodId = period.id;
                    break;
                }
            }
            sessions.insert(row.textAt(0), AlertSession { texts(row.textViewAt(1)), date, std::move(periodId) });
            return true;
        });
    QVariantList attendanceArgs;
    const QString attendanceList = alertIdList(students, attendanceArgs);
    if (!sessions.isEmpty()) {
        db.visitRows(
            QStringLiteral("SELECT student_id, session_id, status FROM attendance_records WHERE student_id IN ")
                + attendanceList,
            attendanceArgs,
            [&](const RowValues& row) {
                const auto session = sessions.constFind(row.textViewAt(1).toString());
                if (session != sessions.constEnd()) {
                    inputs.attendance.append(AttendanceMark { texts(row.textViewAt(0)),
                        session->courseId,
                        session->periodId,
                        session->date,
                        texts(row.textViewAt(2)) });
                }
                return true;
            });
    }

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

    // The evaluations, then the students' grades from the index by student, which
    // holds the score and the entry time: no grade row is read.
    QHash<QString, AlertEvaluation> evaluations;
    db.visitRows(QStringLiteral("SELECT id, name, course_id, date, max_score FROM evaluations WHERE ")
            + filter.courseClause(QStringLiteral("course_id")),
        {},
        [&](const RowValues& row) {
            const QString id = row.textAt(0);
            std::optional<QString> date;
            if (row.kindAt(3) != ValueKind::Null) {
                date = texts(row.textViewAt(3));
            }
            evaluations.insert(id,
                AlertEvaluation { texts(id), row.textAt(1), texts(row.textViewAt(2)), std::move(date), row.realAt(4) });
            return true;
        });
    QVariantList gradeArgs;
    const QString gradeList = alertIdList(students, gradeArgs);
    if (!evaluations.isEmpty()) {
        db.visitRows(
            QStringLiteral("SELECT student_id, evaluation_id, score, graded_at FROM grades WHERE student_id IN ")
                + gradeList,
            gradeArgs,
            [&](const RowValues& row) {
                const auto evaluation = evaluations.constFind(row.textViewAt(1).toString());
                if (evaluation == evaluations.constEnd()) {
                    return true;
                }
                const QString enteredAt = row.textAt(3);
                if (!within(evaluation->date ? *evaluation->date : enteredAt.left(10))) {
                    return true;
                }
                inputs.grades.append(GradeMark { texts(row.textViewAt(0)),
                    evaluation->id,
                    evaluation->name,
                    evaluation->courseId,
                    evaluation->date,
                    enteredAt,
                    row.realAt(2),
                    evaluation->maxScore });
                return true;
            });
    }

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
