#include "services/alerts/AlertInputs.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QStringList>

#include "db/Database.h"
#include "db/Row.h"
#include "db/Statement.h"
#include "models/alerts/CrossCourseAlerts.h"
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
    QString id;
    QByteArray idBytes;
    QString courseId;
    int course = 0; // the course's number, in the order first read
    QString date;
    std::optional<QString> periodId;
    qsizetype place = 0; // its place among its course's sessions, by day, then id
};

// The order a student's marks of one course take for the rules: by day, then in the
// order read, which is the order of the sessions' ids.
bool isEarlierSession(const AlertSession* a, const AlertSession* b)
{
    return a->date != b->date ? a->date < b->date : a->idBytes < b->idBytes;
}

struct AlertEvaluation
{
    QString id;
    QString name;
    QString courseId;
    std::optional<QString> date;
    double maxScore = 0;
};

// The text at `index` of the current row as a hash key: a view on the row's bytes, no
// copy, valid while the row is.
QByteArray keyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArray::fromRawData(static_cast<const char*>(text.data()), text.size_bytes());
}

// Texts kept once, by their UTF-8 bytes: asking for a text already seen gives the kept
// copy, which shares its characters instead of holding its own, and costs no copy.
class TextPool
{
public:
    QString operator()(const QByteArray& bytes)
    {
        auto found = m_texts.constFind(bytes);
        if (found == m_texts.constEnd()) {
            // A copy of the key: `bytes` may be a view on a row that goes away.
            const QByteArray owned(bytes.constData(), bytes.size());
            found = m_texts.insert(owned, QString::fromUtf8(owned));
        }
        return *found;
    }
    QString keep(const QString& text) { return *m_texts.insert(text.toUtf8(), text); }

private:
    QHash<QByteArray, QString> m_texts;
};

// The attendance of one student at a time, read in the order of its sessions' ids:
// every absence, and of the other marks only the newest of each course. That one ends
// any run of absences before it; an older one changes no rule's answer. Marks keep the
// order they were read in, which the rules keep among the marks of one day.
class StudentMarks
{
public:
    explicit StudentMarks(QList<AttendanceMark>& out)
        : m_out(out)
    {
    }

    void add(const AlertSession& session, const QString& status, bool absent)
    {
        if (!absent) {
            const auto found = m_newestOther.constFind(session.course);
            if (found != m_newestOther.constEnd()) {
                Pending& kept = m_pending[*found];
                // Read later, so on the same day it comes after the kept one.
                if (session.date < kept.session->date) {
                    return;
                }
                kept.kept = false;
            }
            m_newestOther.insert(session.course, int(m_pending.size()));
        }
        m_pending.push_back(Pending { &session, status, true });
    }

    // Hands the student's kept marks over, in the order read, and starts on the next.
    void finish(const QString& studentId)
    {
        for (const Pending& mark : m_pending) {
            if (mark.kept) {
                m_out.append(AttendanceMark {
                    studentId, mark.session->courseId, mark.session->periodId, mark.session->date, mark.status });
            }
        }
        m_pending.clear();
        m_newestOther.clear();
    }

private:
    struct Pending
    {
        const AlertSession* session = nullptr;
        QString status;
        bool kept = true;
    };

    QList<AttendanceMark>& m_out;
    std::vector<Pending> m_pending;
    QHash<int, int> m_newestOther; // course number -> its newest other mark in m_pending
};

// The absences of one student at a time, read in the order of their sessions' ids,
// with of each course they missed the one other mark that decides where a run of
// absences ends: one after the course's last absence if there is one, else the newest
// before it. Each is found by asking for the student's mark at the course's sessions
// next to that absence, one at a time, instead of reading every mark. Marks keep the
// order of their sessions' ids, which the rules keep among the marks of one day.
class StudentAbsences
{
public:
    StudentAbsences(
        Database& db, QList<AttendanceMark>& out, const QList<std::vector<AlertSession*>>& byCourse, TextPool& texts)
        : m_probe(db, QStringLiteral("SELECT status FROM attendance_records WHERE session_id = ? AND student_id = ?"))
        , m_out(out)
        , m_byCourse(byCourse)
        , m_texts(texts)
    {
    }

    void add(const AlertSession& session) { m_absences.push_back(&session); }

    // Hands the student's marks over and starts on the next.
    void finish(const QString& studentId)
    {
        // The last absence of each course the student missed.
        QHash<int, const AlertSession*> last;
        for (const AlertSession* session : m_absences) {
            const AlertSession*& kept = last[session->course];
            if (!kept || session->place > kept->place) {
                kept = session;
            }
        }
        std::vector<std::pair<const AlertSession*, QString>> marks;
        marks.reserve(m_absences.size() + size_t(last.size()));
        for (const AlertSession* session : m_absences) {
            marks.emplace_back(session, m_absent);
        }
        for (const AlertSession* session : std::as_const(last)) {
            const std::vector<AlertSession*>& sessions = m_byCourse[session->course];
            std::optional<std::pair<const AlertSession*, QString>> other;
            for (qsizetype i = session->place + 1; !other && i < qsizetype(sessions.size()); ++i) {
                other = otherMark(sessions[size_t(i)], studentId);
            }
            for (qsizetype i = session->place - 1; !other && i >= 0; --i) {
                other = otherMark(sessions[size_t(i)], studentId);
            }
            if (other) {
                marks.push_back(std::move(*other));
            }
        }
        std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
            return a.first->idBytes < b.first->idBytes;
        });
        for (const auto& [session, status] : marks) {
            m_out.append(AttendanceMark { studentId, session->courseId, session->periodId, session->date, status });
        }
        m_absences.clear();
    }

private:
    // The student's mark at `session` when it is other than an absence.
    std::optional<std::pair<const AlertSession*, QString>> otherMark(
        const AlertSession* session, const QString& studentId)
    {
        m_probe.bindText(1, session->id);
        m_probe.bindText(2, studentId);
        const QVariant status = m_probe.value();
        if (!status.isValid() || status.toString() == m_absent) {
            return std::nullopt;
        }
        return std::make_pair(session, m_texts(status.toString().toUtf8()));
    }

    Statement m_probe;
    QList<AttendanceMark>& m_out;
    const QList<std::vector<AlertSession*>>& m_byCourse;
    TextPool& m_texts;
    const QString m_absent = QStringLiteral("absent");
    std::vector<const AlertSession*> m_absences;
};

// The newest grades of one student at a time, at most `count` of them, newest first
// as the low-average rule orders them.
class StudentGrades
{
public:
    StudentGrades(QList<GradeMark>& out, qsizetype count)
        : m_out(out)
        , m_count(count)
    {
    }

    // Whether a grade of that evaluation's day could still be kept, before it is made.
    bool mayKeep(const std::optional<QString>& date) const
    {
        if (qsizetype(m_kept.size()) < m_count || !date) {
            return true;
        }
        // Undated grades are the newest: a dated one comes after every one of them.
        const GradeMark& oldest = m_kept.back();
        return oldest.date && *date >= *oldest.date;
    }

    void add(GradeMark grade)
    {
        const auto at = std::upper_bound(m_kept.begin(), m_kept.end(), grade, &CrossCourseAlerts::isNewerGrade);
        if (at - m_kept.begin() >= m_count) {
            return;
        }
        m_kept.insert(at, std::move(grade));
        if (qsizetype(m_kept.size()) > m_count) {
            m_kept.pop_back();
        }
    }

    void finish()
    {
        for (GradeMark& grade : m_kept) {
            m_out.append(std::move(grade));
        }
        m_kept.clear();
    }

private:
    QList<GradeMark>& m_out;
    qsizetype m_count = 1;
    std::vector<GradeMark> m_kept;
};

} // namespace

AlertInputs AlertInputs::gather(Database& db,
    const QString& me,
    const QString& yearId,
    const OptionFilter& filter,
    const QString& today,
    const AlertThresholds& thresholds,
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
        QStringLiteral("SELECT id FROM students WHERE +is_archived = 0 AND id IN ") + activeList, activeArgs);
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
    // is made once and shared by the marks that carry it.
    TextPool texts;
    for (const QString& id : students) {
        texts.keep(id);
    }
    // The students' ids, one list of placeholders for every read below.
    QVariantList studentArgs;
    const QString studentList = alertIdList(students, studentArgs);

    // The sessions of the year's span, then the records of the students, read from
    // the index by student alone and matched to their session here.
    QHash<QByteArray, AlertSession> sessions;
    QHash<QByteArray, int> courses;
    db.visitRows(QStringLiteral("SELECT id, course_id, date FROM attendance_sessions WHERE ")
            + filter.courseClause(QStringLiteral("course_id"))
            + QStringLiteral(" AND date BETWEEN ? AND ? AND date <= ?"),
        { start, end, today },
        [&](const RowValues& row) {
            const QString date = texts(keyAt(row, 2));
            std::optional<QString> periodId;
            for (const AlertPeriod& period : std::as_const(periods)) {
                if (date >= period.start && date <= period.end) {
                    periodId = period.id;
                    break;
                }
            }
            const QByteArray course = keyAt(row, 1);
            auto number = courses.constFind(course);
            if (number == courses.constEnd()) {
                number = courses.insert(QByteArray(course.constData(), course.size()), int(courses.size()));
            }
            const QByteArray id = row.bytesAt(0);
            sessions.insert(id, AlertSession { texts(id), id, texts(course), *number, date, std::move(periodId) });
            return true;
        });
    // Each course's sessions by day, then id.
    QList<std::vector<AlertSession*>> byCourse(courses.size());
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        byCourse[it->course].push_back(&*it);
    }
    for (std::vector<AlertSession*>& list : byCourse) {
        std::sort(list.begin(), list.end(), &isEarlierSession);
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->place = qsizetype(i);
        }
    }
    // A run of no absence counts in no course unless the series length is below 1:
    // then every course's newest mark is read, otherwise only the absences and the
    // marks that end their runs.
    if (!sessions.isEmpty() && thresholds.seriesLength >= 1) {
        StudentAbsences absences(db, inputs.attendance, byCourse, texts);
        QByteArray student;
        QString studentId;
        db.visitRows(QStringLiteral("SELECT student_id, session_id FROM attendance_records WHERE student_id IN ")
                + studentList + QStringLiteral(" AND status = 'absent' ORDER BY student_id, session_id"),
            studentArgs,
            [&](const RowValues& row) {
                const auto session = sessions.constFind(keyAt(row, 1));
                if (session == sessions.constEnd()) {
                    return true;
                }
                const QByteArray id = keyAt(row, 0);
                if (id != student) {
                    absences.finish(studentId);
                    student = QByteArray(id.constData(), id.size());
                    studentId = texts(student);
                }
                absences.add(*session);
                return true;
            });
        absences.finish(studentId);
    } else if (!sessions.isEmpty()) {
        const QString absent = QStringLiteral("absent");
        StudentMarks marks(inputs.attendance);
        QByteArray student;
        QString studentId;
        db.visitRows(
            QStringLiteral("SELECT student_id, session_id, status FROM attendance_records WHERE student_id IN ")
                + studentList + QStringLiteral(" ORDER BY student_id, session_id"),
            studentArgs,
            [&](const RowValues& row) {
                const auto session = sessions.constFind(keyAt(row, 1));
                if (session == sessions.constEnd()) {
                    return true;
                }
                const QByteArray id = keyAt(row, 0);
                if (id != student) {
                    marks.finish(studentId);
                    student = QByteArray(id.constData(), id.size());
                    studentId = texts(student);
                }
                const QString status = texts(keyAt(row, 2));
                marks.add(*session, status, status == absent);
                return true;
            });
        marks.finish(studentId);
    }

    QVariantList noteArgs = studentArgs;
    noteArgs << me << start << end;
    db.visitRows(QStringLiteral("SELECT student_id, created_at, author_teacher_id FROM student_notes\n"
                                "WHERE student_id IN ")
            + studentList
            + QStringLiteral(" AND type = 'concerning' AND (is_private = 0 OR author_teacher_id IS ?)"
                             " AND substr(created_at, 1, 10) BETWEEN ? AND ?"),
        noteArgs,
        [&inputs, &me](const RowValues& row) {
            const std::optional<QString> author = alertOptionalText(row, 2);
            inputs.notes.append(NoteMark { row.textAt(0), row.textAt(1), author && *author == me });
            return true;
        });

    // The evaluations that may count (a maximum above 0, a day within the year when
    // they have one), then the students' grades from the index by student, which holds
    // the score and the entry time: no grade row is read. Of each student's grades only
    // the newest the low-average rule may need are kept: as many as it averages, and at
    // least as many as it asks for before it averages at all.
    QHash<QByteArray, AlertEvaluation> evaluations;
    db.visitRows(QStringLiteral("SELECT id, name, course_id, date, max_score FROM evaluations WHERE ")
            + filter.courseClause(QStringLiteral("course_id")),
        {},
        [&](const RowValues& row) {
            const double maxScore = row.realAt(4);
            if (maxScore <= 0) {
                return true;
            }
            std::optional<QString> date;
            if (row.kindAt(3) != ValueKind::Null) {
                date = texts(keyAt(row, 3));
                if (!within(*date)) {
                    return true;
                }
            }
            const QByteArray id = row.bytesAt(0);
            evaluations.insert(
                id, AlertEvaluation { texts(id), row.textAt(1), texts(keyAt(row, 2)), std::move(date), maxScore });
            return true;
        });
    if (!evaluations.isEmpty()) {
        const qsizetype wanted = std::max({ 1, thresholds.gradesCount, thresholds.minGrades });
        StudentGrades grades(inputs.grades, wanted);
        QByteArray student;
        QString studentId;
        db.visitRows(
            QStringLiteral("SELECT student_id, evaluation_id, score, graded_at FROM grades WHERE student_id IN ")
                + studentList + QStringLiteral(" ORDER BY student_id"),
            studentArgs,
            [&](const RowValues& row) {
                const auto evaluation = evaluations.constFind(keyAt(row, 1));
                if (evaluation == evaluations.constEnd()) {
                    return true;
                }
                QString enteredAt;
                if (!evaluation->date) {
                    enteredAt = row.textAt(3);
                    if (!within(enteredAt.left(10))) {
                        return true;
                    }
                }
                const QByteArray id = keyAt(row, 0);
                if (id != student) {
                    grades.finish();
                    student = QByteArray(id.constData(), id.size());
                    studentId = texts(student);
                }
                if (!grades.mayKeep(evaluation->date)) {
                    return true;
                }
                if (enteredAt.isNull()) {
                    enteredAt = row.textAt(3);
                }
                grades.add(GradeMark { studentId,
                    evaluation->id,
                    evaluation->name,
                    evaluation->courseId,
                    evaluation->date,
                    enteredAt,
                    row.realAt(2),
                    evaluation->maxScore });
                return true;
            });
        grades.finish();
    }

    // Events of one second are kept in the order they were recorded: a reopening
    // made in the same second as the resolution it answers must come after it (their
    // random ids would order them by chance).
    db.visitRows(
        QStringLiteral("SELECT student_id, rule, course_id, action, teacher_id, at, comment FROM alert_events\n"
                       "WHERE student_id IN ")
            + studentList + QStringLiteral(" ORDER BY at, rowid"),
        studentArgs,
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
