#include "services/alerts/AlertInputs.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QStringList>

#include "db/Database.h"
#include "db/Row.h"
#include "models/alerts/CrossCourseAlerts.h"
#include "models/courses/CourseTeam.h"
#include "services/access/CourseTeamStore.h"
#include "services/alerts/WrittenRows.h"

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
    int course = 0; // the course's number, in the order first read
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
// any run of absences before it; an older one changes no rule's answer. A course
// without an absence raises no alert unless a run of no absence is one (a series
// length below 1), so its marks are kept only then. Marks keep the order they were
// read in, which the rules keep among the marks of one day.
class StudentMarks
{
public:
    StudentMarks(QList<AttendanceMark>& out, qsizetype courses, bool everyCourse)
        : m_out(out)
        , m_newestOther(size_t(courses))
        , m_absent(size_t(courses), false)
        , m_everyCourse(everyCourse)
    {
    }

    void addAbsence(const AlertSession& session, const QString& status)
    {
        m_absences.push_back(Mark { &session, status, m_read++ });
        touch(session.course);
        m_absent[size_t(session.course)] = true;
    }

    void addOther(const AlertSession& session, const QString& status)
    {
        Mark& newest = m_newestOther[size_t(session.course)];
        // Read later, so on the same day it comes after the kept one.
        if (!newest.session || !(session.date < newest.session->date)) {
            if (!newest.session) {
                touch(session.course);
            }
            newest = Mark { &session, status, m_read };
        }
        ++m_read;
    }

    // Hands the student's kept marks over, in the order read, and starts on the next.
    void finish(const QString& studentId)
    {
        std::vector<const Mark*> kept;
        kept.reserve(m_absences.size() + m_touched.size());
        for (const Mark& mark : m_absences) {
            kept.push_back(&mark);
        }
        for (const int course : m_touched) {
            const Mark& other = m_newestOther[size_t(course)];
            if (other.session && (m_everyCourse || m_absent[size_t(course)])) {
                kept.push_back(&other);
            }
        }
        std::sort(kept.begin(), kept.end(), [](const Mark* a, const Mark* b) { return a->read < b->read; });
        for (const Mark* mark : kept) {
            m_out.append(AttendanceMark {
                studentId, mark->session->courseId, mark->session->periodId, mark->session->date, mark->status });
        }
        for (const int course : m_touched) {
            m_newestOther[size_t(course)] = Mark();
            m_absent[size_t(course)] = false;
        }
        m_touched.clear();
        m_absences.clear();
        m_read = 0;
    }

private:
    struct Mark
    {
        const AlertSession* session = nullptr;
        QString status;
        qsizetype read = 0; // its place in the order read
    };

    void touch(int course)
    {
        if (!m_newestOther[size_t(course)].session && !m_absent[size_t(course)]) {
            m_touched.push_back(course);
        }
    }

    QList<AttendanceMark>& m_out;
    std::vector<Mark> m_absences;
    std::vector<Mark> m_newestOther; // by course number
    std::vector<bool> m_absent; // by course number: whether the student missed one of its sessions
    std::vector<int> m_touched; // the courses of the student's marks
    bool m_everyCourse = false;
    qsizetype m_read = 0;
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

// What reading students again needs: the computation's year as first read.
struct AlertBasis::Context
{
    QString me;
    AlertThresholds thresholds;
    QString start;
    QString end;
    QString today;
    QHash<QByteArray, AlertSession> sessions;
    qsizetype courses = 0;
    QHash<QByteArray, AlertEvaluation> evaluations;

    bool within(const QString& day) const { return day >= start && day <= end && day <= today; }
};

const QStringList& AlertBasis::studentTables()
{
    return WrittenRows::followedTables();
}

std::shared_ptr<const AlertBasis> AlertBasis::read(Database& db,
    const QString& me,
    const QString& yearId,
    const OptionFilter& filter,
    const QString& today,
    const AlertThresholds& thresholds,
    const PersonalStudents& personalStudents)
{
    auto basis = std::make_shared<AlertBasis>();
    auto context = std::make_shared<Context>();
    basis->m_context = context;
    context->me = me;
    context->thresholds = thresholds;
    context->today = today;
    const std::optional<QSet<QString>> restriction = alertCourseRestriction(db, me, yearId, today);
    const QSet<QString> personal = personalStudents(db, me, yearId, restriction, filter);
    if (personal.isEmpty()) {
        return basis;
    }
    QStringList personalIds(personal.cbegin(), personal.cend());
    std::sort(personalIds.begin(), personalIds.end());
    QVariantList activeArgs;
    const QString activeList = alertIdList(personalIds, activeArgs);
    // Found by their ids ("+" keeps SQLite from walking every unarchived student instead).
    QStringList students = db.fetchStrings(
        QStringLiteral("SELECT id FROM students WHERE +is_archived = 0 AND id IN ") + activeList, activeArgs);
    if (students.isEmpty()) {
        return basis;
    }
    std::sort(students.begin(), students.end());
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
        return basis;
    }
    context->start = periods.first().start;
    context->end = periods.first().end;
    for (const AlertPeriod& period : std::as_const(periods)) {
        context->end = std::max(context->end, period.end);
    }

    // The same course ids, days and names come back on many rows: each is made once and
    // shared by what carries it.
    TextPool texts;
    // The sessions of the year's span; the records of the students are read from the
    // index by student alone and matched to their session here.
    QHash<QByteArray, int> courses;
    db.visitRows(QStringLiteral("SELECT id, course_id, date FROM attendance_sessions WHERE ")
            + filter.courseClause(QStringLiteral("course_id"))
            + QStringLiteral(" AND date BETWEEN ? AND ? AND date <= ?"),
        { context->start, context->end, today },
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
            context->sessions.insert(
                row.bytesAt(0), AlertSession { texts(course), *number, date, std::move(periodId) });
            return true;
        });
    context->courses = courses.size();

    // The evaluations that may count: a maximum above 0, a day within the year when they
    // have one.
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
                if (!context->within(*date)) {
                    return true;
                }
            }
            const QByteArray id = row.bytesAt(0);
            context->evaluations.insert(
                id, AlertEvaluation { texts(id), row.textAt(1), texts(keyAt(row, 2)), std::move(date), maxScore });
            return true;
        });

    readStudents(db, *context, students, basis->m_students);
    return basis;
}

std::shared_ptr<const AlertBasis> AlertBasis::withStudents(
    Database& db, const QSet<QString>& students, QStringList* again) const
{
    auto copy = std::make_shared<AlertBasis>(*this);
    QStringList read;
    for (const QString& id : students) {
        if (m_students.contains(id)) {
            read.append(id);
        }
    }
    std::sort(read.begin(), read.end());
    if (!read.isEmpty()) {
        readStudents(db, *m_context, read, copy->m_students);
    }
    if (again) {
        *again = std::move(read);
    }
    return copy;
}

void AlertBasis::readStudents(
    Database& db, const Context& context, const QStringList& students, QHash<QString, Student>& out)
{
    AlertInputs read;
    // The same ids, days and statuses come back on thousands of rows: each is made once
    // and shared by the marks that carry it.
    TextPool texts;
    for (const QString& id : students) {
        texts.keep(id);
    }
    // The students' ids, one list of placeholders for every read below.
    QVariantList studentArgs;
    const QString studentList = alertIdList(students, studentArgs);

    if (!context.sessions.isEmpty()) {
        // The statuses by their bytes: four texts, on every row.
        struct Status
        {
            QByteArray bytes;
            QString text;
            bool absent = false;
        };
        QList<Status> statuses;
        StudentMarks marks(read.attendance, context.courses, context.thresholds.seriesLength < 1);
        QByteArray student;
        QString studentId;
        db.visitRows(
            QStringLiteral("SELECT student_id, session_id, status FROM attendance_records WHERE student_id IN ")
                + studentList + QStringLiteral(" ORDER BY student_id, session_id"),
            studentArgs,
            [&](const RowValues& row) {
                const auto session = context.sessions.constFind(keyAt(row, 1));
                if (session == context.sessions.constEnd()) {
                    return true;
                }
                const QByteArray id = keyAt(row, 0);
                if (id != student) {
                    marks.finish(studentId);
                    student = QByteArray(id.constData(), id.size());
                    studentId = texts(student);
                }
                const QByteArray bytes = keyAt(row, 2);
                auto status = statuses.cbegin();
                while (status != statuses.cend() && status->bytes != bytes) {
                    ++status;
                }
                if (status == statuses.cend()) {
                    const QString text = texts(bytes);
                    statuses.append(
                        Status { QByteArray(bytes.constData(), bytes.size()), text, text == QLatin1String("absent") });
                    status = statuses.cend() - 1;
                }
                if (status->absent) {
                    marks.addAbsence(*session, status->text);
                } else {
                    marks.addOther(*session, status->text);
                }
                return true;
            });
        marks.finish(studentId);
    }

    const QString& me = context.me;
    QVariantList noteArgs = studentArgs;
    noteArgs << me << context.start << context.end;
    db.visitRows(QStringLiteral("SELECT student_id, created_at, author_teacher_id FROM student_notes\n"
                                "WHERE student_id IN ")
            + studentList
            + QStringLiteral(" AND type = 'concerning' AND (is_private = 0 OR author_teacher_id IS ?)"
                             " AND substr(created_at, 1, 10) BETWEEN ? AND ?"),
        noteArgs,
        [&read, &me](const RowValues& row) {
            const std::optional<QString> author = alertOptionalText(row, 2);
            read.notes.append(NoteMark { row.textAt(0), row.textAt(1), author && *author == me });
            return true;
        });

    // The students' grades from the index by student, which holds the score and the
    // entry time: no grade row is read. Of each student's grades only the newest the
    // low-average rule may need are kept: as many as it averages, and at least as many
    // as it asks for before it averages at all.
    if (!context.evaluations.isEmpty()) {
        const qsizetype wanted
            = std::max({ 1, context.thresholds.gradesCount, context.thresholds.minGrades });
        StudentGrades grades(read.grades, wanted);
        QByteArray student;
        QString studentId;
        db.visitRows(
            QStringLiteral("SELECT student_id, evaluation_id, score, graded_at FROM grades WHERE student_id IN ")
                + studentList + QStringLiteral(" ORDER BY student_id"),
            studentArgs,
            [&](const RowValues& row) {
                const auto evaluation = context.evaluations.constFind(keyAt(row, 1));
                if (evaluation == context.evaluations.constEnd()) {
                    return true;
                }
                QString enteredAt;
                if (!evaluation->date) {
                    enteredAt = row.textAt(3);
                    if (!context.within(enteredAt.left(10))) {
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

    // Events of one second follow their ids, which are drawn in the order they are
    // recorded: a reopening made in the same second as the resolution it answers comes
    // after it, on every computer whatever order the events arrived in.
    db.visitRows(
        QStringLiteral("SELECT student_id, rule, course_id, action, teacher_id, at, comment FROM alert_events\n"
                       "WHERE student_id IN ")
            + studentList + QStringLiteral(" ORDER BY at, id"),
        studentArgs,
        [&read](const RowValues& row) {
            const std::optional<AlertRule> rule = AlertRules::fromRawValue(row.textAt(1));
            if (rule) {
                read.events.append(AlertEvent { row.textAt(0),
                    *rule,
                    alertOptionalText(row, 2),
                    row.textAt(3),
                    alertOptionalText(row, 4),
                    row.textAt(5),
                    alertOptionalText(row, 6) });
            }
            return true;
        });

    // Each student's rows in the order read.
    for (const QString& id : students) {
        out.insert(id, Student());
    }
    for (AttendanceMark& mark : read.attendance) {
        out[mark.studentId].attendance.append(std::move(mark));
    }
    for (NoteMark& note : read.notes) {
        out[note.studentId].notes.append(std::move(note));
    }
    for (GradeMark& grade : read.grades) {
        out[grade.studentId].grades.append(std::move(grade));
    }
    for (AlertEvent& event : read.events) {
        out[event.studentId].events.append(std::move(event));
    }
}

std::optional<QSet<QString>> AlertBasis::changedStudents(Database& db, const DataStamp& then, qint64 position)
{
    const std::optional<QList<RowChange>> written = WrittenRows::since(db, then, position);
    if (!written) {
        return std::nullopt;
    }
    WrittenRows::Columns columns(db);
    QSet<QString> students;
    for (const RowChange& change : *written) {
        if (!studentTables().contains(change.table)) {
            return std::nullopt;
        }
        for (const bool after : { false, true }) {
            const QVariant student = columns.valueOf(change, QStringLiteral("student_id"), after);
            if (!student.isNull()) {
                students.insert(student.toString());
            }
        }
    }
    return students;
}

AlertInputs AlertBasis::inputs() const
{
    QStringList ids(m_students.keyBegin(), m_students.keyEnd());
    std::sort(ids.begin(), ids.end());
    return inputsOf(ids);
}

AlertInputs AlertBasis::inputsOf(const QStringList& students) const
{
    AlertInputs inputs;
    for (const QString& id : students) {
        const auto student = m_students.constFind(id);
        if (student == m_students.constEnd()) {
            continue;
        }
        inputs.students.insert(id);
        inputs.attendance.append(student->attendance);
        inputs.notes.append(student->notes);
        inputs.grades.append(student->grades);
        inputs.events.append(student->events);
    }
    return inputs;
}

AlertInputs AlertInputs::gather(Database& db,
    const QString& me,
    const QString& yearId,
    const OptionFilter& filter,
    const QString& today,
    const AlertThresholds& thresholds,
    const PersonalStudents& personalStudents)
{
    return AlertBasis::read(db, me, yearId, filter, today, thresholds, personalStudents)->inputs();
}
