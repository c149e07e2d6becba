#include "services/alerts/OtherSignals.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include <QHash>

#include "db/Database.h"
#include "db/Row.h"
#include "models/students/RosterSQL.h"
#include "services/alerts/WrittenRows.h"

namespace {

const QString kSignalFirstName
    = QStringLiteral("COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name) AS first_name");
const QString kSignalGroup = QStringLiteral("(? IS NULL OR se.class_group = ?)");

bool signalHasNull(const RowValues& row, int columns)
{
    for (int i = 0; i < columns; ++i) {
        if (row.kindAt(i) == ValueKind::Null) {
            return true;
        }
    }
    return false;
}

// The text at `index` of the current row as a hash key: a view on the row's bytes,
// valid while the row is.
QByteArray signalKeyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArray::fromRawData(static_cast<const char*>(text.data()), text.size_bytes());
}

// What the missing grades take from one student of the year.
struct SignalStudent
{
    int group = -1; // the number of its class group (a NULL one too)
    int path = 0; // 0: off a path, 1: on an individual path, else neither
    bool counted = false; // one of the year's students the missing grades count
};

// The facts of the student `id` by the numbers `ids`, when the missing grades count it.
const SignalStudent* signalCounted(const QString& id, const IdNumbers& ids, const std::vector<SignalStudent>& students)
{
    const int number = ids.find(id);
    if (number < 0 || std::size_t(number) >= students.size() || !students[std::size_t(number)].counted) {
        return nullptr;
    }
    return &students[std::size_t(number)];
}

// Students numbered once, with the raw names of those listed and the missing grades'
// facts of the year's students among them. The read of a year fills one with every
// student of the year; a kept basis holds one of the students it may be asked about.
struct SignalRoster
{
    IdNumbers ids;
    QByteArray text;
    // By student number: where its name starts in `text`, and its length (0: not
    // listed).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    std::vector<SignalStudent> students; // by student number

    int number(const RowValues& row, int index) { return ids.addUtf8(signalKeyAt(row, index)); }

    // The raw name of the row's student: its first name at 1, its last name at 2. A
    // student named again (one enrolment per student and year: not met) keeps the last.
    void name(const RowValues& row)
    {
        const auto at = std::size_t(number(row, 0));
        if (spans.size() <= at) {
            spans.resize(at + 1, { 0, 0 });
        }
        const auto start = std::uint32_t(text.size());
        text.append(signalKeyAt(row, 1));
        text.append(char(OtherSignalsBasis::nameSeparator));
        text.append(signalKeyAt(row, 2));
        spans[at] = { start, std::uint32_t(text.size()) - start };
    }
    // The facts of the row's student, one of the year's that the missing grades count.
    void count(const RowValues& row, const SignalStudent& student)
    {
        const auto at = std::size_t(number(row, 0));
        if (students.size() <= at) {
            students.resize(at + 1);
        }
        students[at] = student;
    }

    // The number of `id`, given now, neither listed nor counted, if it had none.
    int add(QAnyStringView id)
    {
        const int number = ids.add(id);
        const auto size = std::size_t(ids.size());
        if (spans.size() < size) {
            spans.resize(size, { 0, 0 });
        }
        if (students.size() < size) {
            students.resize(size);
        }
        return number;
    }
    // The same, a new number taking the name and facts that `from` has of the id.
    int take(QAnyStringView id, const SignalRoster& from)
    {
        const auto before = std::size_t(ids.size());
        const int number = add(id);
        const int at = std::size_t(number) == before ? ids.numberIn(number, from.ids) : -1;
        if (at < 0) {
            return number;
        }
        if (std::size_t(at) < from.spans.size() && from.spans[std::size_t(at)].second > 0) {
            const auto [start, length] = from.spans[std::size_t(at)];
            spans[std::size_t(number)] = { std::uint32_t(text.size()), length };
            text.append(from.text.constData() + start, qsizetype(length));
        }
        if (std::size_t(at) < from.students.size()) {
            students[std::size_t(number)] = from.students[std::size_t(at)];
        }
        return number;
    }
};

// Ids met on many rows, each numbered and made once.
class SignalIds
{
public:
    int operator()(const QByteArray& bytes)
    {
        const auto found = m_numbers.constFind(bytes);
        if (found != m_numbers.constEnd()) {
            return *found;
        }
        const QByteArray owned(bytes.constData(), bytes.size());
        const int number = int(m_ids.size());
        m_numbers.insert(owned, number);
        m_ids.append(QString::fromUtf8(owned));
        return number;
    }
    const QString& at(int number) const { return m_ids.at(number); }
    // Calls `visit` with each id met, in UTF-8, and its number.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (auto it = m_numbers.cbegin(); it != m_numbers.cend(); ++it) {
            visit(QUtf8StringView(it.key()), *it);
        }
    }
    // The number of an id already met, or -1.
    int find(const QString& id) const { return m_numbers.value(id.toUtf8(), -1); }
    int size() const { return int(m_ids.size()); }

private:
    QHash<QByteArray, int> m_numbers;
    QStringList m_ids;
};

// Who graded what in the year's evaluations, numbered by the pass that reads the
// grades for the averages: each evaluation's course, and one (evaluation, student)
// pair per grade.
struct SignalGrades
{
    SignalIds students;
    SignalIds courses;
    SignalIds evaluations;
    std::vector<int> evaluationCourse; // by evaluation number
    std::vector<std::pair<int, int>> graded; // (evaluation, student) numbers
    QHash<QString, QList<OtherSignalsBasis::Average>> averages; // by course, as a basis keeps them
};

// The most shares the grades are cut into. More would read little faster once the
// connections' pages are in memory, and the first read of each connection (its pages
// and memory taken for the first time) costs more than it saves: on the 1x bench
// school, seven parts opened the screen the first time in 0.8 to 1.1 s against 0.6 s
// with four, and the next times in 90 ms against 100 ms.
constexpr int kMostGradeShares = 2;

// One share of the year's courses, `?` the number of shares and `?` this one's: a
// course's rows all fall in one share and keep their order there, so that each sum
// adds the same values in the same order as a single pass would. An evaluation
// without a known course falls in the first share.
QString signalShare(const QString& courseColumn)
{
    return QStringLiteral(" AND COALESCE((SELECT rowid FROM courses WHERE id = ") + courseColumn
        + QStringLiteral("), 0) % ? = ?");
}

// " AND column IN (?, …)" with `ids` appended to `args`; nothing without ids.
QString signalOnly(const QString& column, const QStringList& ids, QVariantList& args)
{
    if (ids.isEmpty()) {
        return QString();
    }
    QString clause = QStringLiteral(" AND ") + column + QStringLiteral(" IN (");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        clause += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        args.append(ids[i]);
    }
    return clause + QLatin1Char(')');
}

// Every course average on 20 of the evaluations of the year's span that have a
// maximum above 0 (one without has no average to give), over the courses of one
// share. The same pass over the grades keeps who was graded in every evaluation of
// the span, whatever its maximum, for the missing grades.
void signalAverages(Database& db,
    const QString& start,
    const QString& end,
    const OptionFilter& filter,
    std::pair<int, int> share,
    SignalGrades& grades,
    const QStringList& onlyCourses = {})
{
    struct Sum
    {
        double sum = 0;
        int count = 0;
    };
    QHash<quint64, Sum> sums;
    // The grades come evaluation by evaluation: its numbers are looked up once.
    QByteArray lastEvaluation;
    int evaluation = -1;
    int course = -1;
    QVariantList args { start, end, share.second, share.first };
    db.visitRows(QStringLiteral("SELECT e.id, e.course_id, g.student_id, "
                                "CASE WHEN e.max_score > 0 THEN g.score * 20.0 / e.max_score END\n"
                                "FROM evaluations e CROSS JOIN grades g ON g.evaluation_id = e.id\n"
                                "WHERE e.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("e.course_id")) + signalShare(QStringLiteral("e.course_id"))
            + signalOnly(QStringLiteral("e.course_id"), onlyCourses, args),
        args,
        [&](const RowValues& row) {
            const QByteArray evaluationKey = signalKeyAt(row, 0);
            if (evaluation < 0 || evaluationKey != lastEvaluation) {
                lastEvaluation = QByteArray(evaluationKey.constData(), evaluationKey.size());
                evaluation = grades.evaluations(evaluationKey);
                if (size_t(evaluation) == grades.evaluationCourse.size()) {
                    grades.evaluationCourse.push_back(grades.courses(signalKeyAt(row, 1)));
                }
                course = grades.evaluationCourse[size_t(evaluation)];
            }
            const int student = grades.students(signalKeyAt(row, 2));
            grades.graded.emplace_back(evaluation, student);
            if (row.kindAt(3) == ValueKind::Null) {
                return true;
            }
            Sum& sum = sums[(quint64(quint32(course)) << 32) | quint32(student)];
            sum.sum += row.realAt(3);
            ++sum.count;
            return true;
        });
    std::vector<QList<OtherSignalsBasis::Average>> byCourse(std::size_t(grades.courses.size()));
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const int course = int(it.key() >> 32);
        byCourse[std::size_t(course)].append(OtherSignalsBasis::Average {
            grades.students.at(int(quint32(it.key()))), grades.courses.at(course), it->sum / it->count });
    }
    for (int course = 0; course < grades.courses.size(); ++course) {
        if (!byCourse[std::size_t(course)].isEmpty()) {
            grades.averages.insert(grades.courses.at(course), std::move(byCourse[std::size_t(course)]));
        }
    }
}

// Every student's absences and records of the sessions of the year's span.
void signalAttendance(Database& db,
    const QString& start,
    const QString& end,
    const OptionFilter& filter,
    QList<OtherSignalsBasis::Attendance>& out,
    const QStringList& onlyStudents = {})
{
    SignalIds students;
    std::vector<OtherSignalsBasis::Attendance> counts;
    const QByteArray absent("absent");
    QVariantList args { start, end };
    db.visitRows(QStringLiteral("SELECT ar.student_id, ar.status\n"
                                "FROM attendance_sessions asess CROSS JOIN attendance_records ar "
                                "ON ar.session_id = asess.id\n"
                                "WHERE asess.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("asess.course_id"))
            + signalOnly(QStringLiteral("ar.student_id"), onlyStudents, args),
        args,
        [&](const RowValues& row) {
            if (row.kindAt(0) == ValueKind::Null) {
                return true;
            }
            const size_t number = size_t(students(signalKeyAt(row, 0)));
            if (number == counts.size()) {
                counts.push_back(OtherSignalsBasis::Attendance { students.at(int(number)) });
            }
            OtherSignalsBasis::Attendance& count = counts[number];
            ++count.total;
            if (row.kindAt(1) != ValueKind::Null && signalKeyAt(row, 1) == absent) {
                ++count.absent;
            }
            return true;
        });
    out = QList<OtherSignalsBasis::Attendance>(counts.begin(), counts.end());
}

// Every student's count of concerning notes.
void signalNotes(Database& db, QHash<QString, int>& out)
{
    out.clear();
    db.visitRows(QStringLiteral("SELECT student_id, COUNT(*) FROM student_notes WHERE type = 'concerning' "
                                "GROUP BY student_id"),
        {},
        [&out](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Null) {
                out.insert(row.textAt(0), int(row.integerAt(1)));
            }
            return true;
        });
}

// The students listed (enrolled in the year, not archived, of the options and class
// group asked) with their raw names, every student's count of concerning notes, and
// the courses' names.
void signalStudents(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    SignalRoster& year,
    OtherSignalsBasis& out)
{
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
            + QStringLiteral(", s.last_name FROM student_enrollments se JOIN students s ON s.id = se.student_id\n"
                             "WHERE se.year_id = ? AND s.is_archived = 0 AND ")
            + filter.studentClause(QStringLiteral("s")) + QStringLiteral(" AND ") + kSignalGroup,
        { yearId, groupValue, groupValue },
        [&year](const RowValues& row) {
            if (!signalHasNull(row, 3)) {
                year.name(row);
            }
            return true;
        });
    signalNotes(db, out.concerningNotes);
    db.visitRows(QStringLiteral("SELECT id, name FROM courses"), {}, [&out](const RowValues& row) {
        if (row.kindAt(0) != ValueKind::Null && row.kindAt(1) != ValueKind::Null) {
            out.courseNames.insert(row.textAt(0), row.textAt(1));
        }
        return true;
    });
}

// What the missing grades are counted from besides the grades: who each course
// expects, each evaluation's expected count (summed over every student of the year as
// the read meets them), and what the graded students are to the year.
struct SignalExpected
{
    struct Evaluation
    {
        QString id;
        QString name;
        QString courseName;
        qint64 expected = 0;
    };
    // The students the basis knows, numbered as for its listed names, with the facts of
    // those the missing grades count: the graded ones are looked up here.
    std::shared_ptr<const IdNumbers> ids;
    std::vector<SignalStudent> students; // by number
    int groups = 0; // class groups numbered
    QHash<QString, int> groupNumbers; // by class group, a NULL one apart
    int nullGroup = -1;
    QHash<QString, QList<int>> courseGroups; // the class groups each course's level takes
    QSet<std::pair<QString, QString>> pathCourses; // (student, course) of the year
    QList<Evaluation> evaluations; // by id

    // The number of the class group at `index` of the row, given now if it had none.
    int groupNumber(const RowValues& row, int index)
    {
        if (row.kindAt(index) == ValueKind::Null) {
            if (nullGroup < 0) {
                nullGroup = groups++;
            }
            return nullGroup;
        }
        const QString text = row.textAt(index);
        const auto found = groupNumbers.constFind(text);
        if (found != groupNumbers.constEnd()) {
            return *found;
        }
        groupNumbers.insert(text, groups);
        return groups++;
    }
};

// The year's students that the missing grades count: enrolled, not archived, of the
// options and class group asked.
QString signalYearStudents(const QString& studentClause)
{
    return QStringLiteral("SELECT se.student_id, se.class_group, "
                          "CASE WHEN se.has_pae = 0 THEN 0 WHEN se.has_pae = 1 THEN 1 ELSE 2 END AS path "
                          "FROM student_enrollments se JOIN students s ON s.id = se.student_id AND s.is_archived = 0\n"
                          "WHERE se.year_id = ?1 AND (?2 IS NULL OR se.class_group = ?2) AND ")
        + studentClause;
}

// Who the evaluations of the year's span expect: the year's students summed per class
// group and matched to each course's level, and those whose own path holds the course.
// The grades that take from these counts are counted by the averages' pass, so that
// the year's grades are read once.
void signalExpected(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const QString& start,
    const QString& end,
    SignalRoster& year,
    SignalExpected& out)
{
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    const QString yearStudents = signalYearStudents(filter.studentClause(QStringLiteral("s")));
    const QString levelMatch = QStringLiteral("(tu.id IS NULL OR tu.study_level IS NULL OR ")
        + RosterSQL::groupClause(QStringLiteral("tu.study_level"), QStringLiteral("%1.class_group")) + QLatin1Char(')');
    db.visitRows(yearStudents, { yearId, groupValue }, [&](const RowValues& row) {
        if (row.kindAt(0) != ValueKind::Null) {
            year.count(row, SignalStudent { out.groupNumber(row, 1), int(row.integerAt(2)), true });
        }
        return true;
    });
    db.visitRows(QStringLiteral("WITH year_groups AS MATERIALIZED (\n"
                                "SELECT DISTINCT class_group FROM (")
            + yearStudents
            + QStringLiteral(") WHERE path = 0)\n"
                             "SELECT c.id, yg.class_group FROM courses c "
                             "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id JOIN year_groups yg ON ")
            + levelMatch.arg(QStringLiteral("yg")),
        { yearId, groupValue },
        [&](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Null) {
                out.courseGroups[row.textAt(0)].append(out.groupNumber(row, 1));
            }
            return true;
        });
    db.visitRows(QStringLiteral("SELECT student_id, course_id FROM student_path_courses WHERE year_id = ?"),
        { yearId },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 2)) {
                out.pathCourses.insert({ row.textAt(0), row.textAt(1) });
            }
            return true;
        });
    // Each evaluation expects the students off a path in the class groups its course's
    // level takes, and those whose path of the year holds its course; one that expects
    // nobody is not counted. Summed here from the rows above, where SQL would hold every
    // student of the year in a table of its own to count them.
    std::vector<qint64> groupSizes(std::size_t(out.groups), 0);
    for (const SignalStudent& student : year.students) {
        if (student.counted && student.path == 0) {
            ++groupSizes[std::size_t(student.group)];
        }
    }
    QHash<QString, qint64> onPaths;
    for (const auto& [student, course] : std::as_const(out.pathCourses)) {
        const SignalStudent* s = signalCounted(student, year.ids, year.students);
        if (s && s->path == 1) {
            ++onPaths[course];
        }
    }
    db.visitRows(QStringLiteral("SELECT e.id, e.name, c.name, e.course_id FROM evaluations e "
                                "JOIN courses c ON c.id = e.course_id WHERE e.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("e.course_id")) + QStringLiteral(" ORDER BY e.id"),
        { start, end },
        [&](const RowValues& row) {
            if (signalHasNull(row, 4)) {
                return true;
            }
            const QString course = row.textAt(3);
            qint64 expected = onPaths.value(course, 0);
            for (const int g : out.courseGroups.value(course)) {
                expected += groupSizes[std::size_t(g)];
            }
            if (expected > 0) {
                out.evaluations.append(
                    SignalExpected::Evaluation { row.textAt(0), row.textAt(1), row.textAt(2), expected });
            }
            return true;
        });
}

// The most ids bound to one query, well within what SQLite allows.
constexpr qsizetype kMostBoundIds = 10000;

// Students met after their basis was read (a first grade, record or note), numbered
// in `known` and read as the year's read reads every student: listed with a raw name
// and counted by the missing grades with their class group and path when enrolled in
// the year, not archived, of the options and class group asked; neither otherwise.
void signalMet(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const QStringList& ids,
    SignalRoster& known,
    SignalExpected& expected)
{
    for (const QString& id : ids) {
        known.add(id);
    }
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    for (qsizetype from = 0; from < ids.size(); from += kMostBoundIds) {
        QVariantList args { yearId, groupValue, groupValue };
        // The students first, by their ids, then each one's enrolment of the year: the
        // year's enrolments are never scanned.
        db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
                + QStringLiteral(", s.last_name, se.class_group, "
                                 "CASE WHEN se.has_pae = 0 THEN 0 WHEN se.has_pae = 1 THEN 1 ELSE 2 END\n"
                                 "FROM students s CROSS JOIN student_enrollments se ON se.student_id = s.id\n"
                                 "WHERE se.year_id = ? AND s.is_archived = 0 AND ")
                + filter.studentClause(QStringLiteral("s")) + QStringLiteral(" AND ") + kSignalGroup
                + signalOnly(QStringLiteral("s.id"), ids.mid(from, kMostBoundIds), args),
            args,
            [&](const RowValues& row) {
                if (row.kindAt(0) == ValueKind::Null) {
                    return true;
                }
                if (!signalHasNull(row, 3)) {
                    known.name(row);
                }
                known.count(row, SignalStudent { expected.groupNumber(row, 3), int(row.integerAt(4)), true });
                return true;
            });
    }
}

// The graded students that count against their evaluations' expected counts, by
// course, then evaluation id.
using SignalGradedCounts = QHash<QString, QHash<QString, qint64>>;
// `known`: the number in `expected` of each student met among the grades (-1: none).
void signalGraded(
    const SignalGrades& grades, const SignalExpected& expected, const std::vector<int>& known, SignalGradedCounts& out)
{
    // What each student and course met among the grades is to the year.
    std::vector<const SignalStudent*> students(size_t(grades.students.size()), nullptr);
    for (int i = 0; i < grades.students.size(); ++i) {
        const int number = known[size_t(i)];
        if (number >= 0 && size_t(number) < expected.students.size() && expected.students[size_t(number)].counted) {
            students[size_t(i)] = &expected.students[size_t(number)];
        }
    }
    const size_t groups = size_t(expected.groups);
    std::vector<char> takes(size_t(grades.courses.size()) * groups, 0); // course x class group
    for (int i = 0; i < grades.courses.size(); ++i) {
        for (const int g : expected.courseGroups.value(grades.courses.at(i))) {
            takes[size_t(i) * groups + size_t(g)] = 1;
        }
    }
    std::vector<qint64> graded(size_t(grades.evaluations.size()), 0);
    for (const auto& [evaluation, studentNumber] : grades.graded) {
        const SignalStudent* student = students[size_t(studentNumber)];
        if (!student) {
            continue;
        }
        const int course = grades.evaluationCourse[size_t(evaluation)];
        bool counts = false;
        if (student->path == 0) {
            counts = takes[size_t(course) * groups + size_t(student->group)] != 0;
        } else if (student->path == 1) {
            counts = expected.pathCourses.contains({ grades.students.at(studentNumber), grades.courses.at(course) });
        }
        if (counts) {
            ++graded[size_t(evaluation)];
        }
    }
    for (int i = 0; i < grades.evaluations.size(); ++i) {
        if (graded[size_t(i)] > 0) {
            out[grades.courses.at(grades.evaluationCourse[size_t(i)])][grades.evaluations.at(i)] += graded[size_t(i)];
        }
    }
}

// The missing grades of each evaluation: the students its course expects minus those
// of them graded, most first, then by evaluation id.
QList<AlertItem> signalMissingGrades(const SignalGradedCounts& byCourse, const SignalExpected& expected)
{
    QHash<QString, qint64> graded;
    for (const QHash<QString, qint64>& counts : byCourse) {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            graded[it.key()] += *it;
        }
    }
    QList<AlertItem> items;
    for (const SignalExpected::Evaluation& evaluation : expected.evaluations) {
        const qint64 missing = evaluation.expected - graded.value(evaluation.id, 0);
        if (missing <= 0) {
            continue;
        }
        AlertItem item;
        item.kind = AlertItem::Kind::MissingGrades;
        item.evaluationId = evaluation.id;
        item.evaluationName = evaluation.name;
        item.courseName = evaluation.courseName;
        item.count = int(missing);
        item.testKey = QStringLiteral("missing-grades.") + item.evaluationId;
        items.append(item);
    }
    std::stable_sort(
        items.begin(), items.end(), [](const AlertItem& a, const AlertItem& b) { return a.count > b.count; });
    return items;
}

} // namespace

QByteArrayView ListedNames::raw(const QString& studentId) const
{
    if (!d || !d->ids) {
        return {};
    }
    const int number = d->ids->find(studentId);
    if (number < 0 || std::size_t(number) >= d->spans.size()) {
        return {};
    }
    const auto [start, length] = d->spans[std::size_t(number)];
    return QByteArrayView(d->text.constData() + start, qsizetype(length));
}

// The parts of a basis kept for reading some of them again.
struct OtherSignalsBasis::Parts
{
    QString start; // the year's span
    QString end;
    std::optional<QString> group;
    std::shared_ptr<const ListedNames::Data> names; // the basis' names
    SignalExpected expected;
    QHash<QString, QList<OtherSignalsBasis::Average>> averages; // by course
    SignalGradedCounts graded;
};

namespace {

// The names and the missing grades' facts of the students in `known`, for a basis.
void signalKeep(SignalRoster&& known, OtherSignalsBasis& basis, OtherSignalsBasis::Parts& parts)
{
    auto ids = std::make_shared<const IdNumbers>(std::move(known.ids));
    auto names = std::make_shared<ListedNames::Data>();
    names->ids = ids;
    names->text = std::move(known.text);
    names->spans = std::move(known.spans);
    basis.names = ListedNames(names);
    parts.names = std::move(names);
    parts.expected.ids = std::move(ids);
    parts.expected.students = std::move(known.students);
}

} // namespace

OtherSignalsBasis OtherSignals::readBasis(
    Database& db, const QString& yearId, const OptionFilter& filter, const std::optional<QString>& group)
{
    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
    if (const std::optional<Row> span = db.fetchOne(
            QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
            { yearId });
        span && !span->isNull(QStringLiteral("s")) && !span->isNull(QStringLiteral("e"))) {
        start = span->value(QStringLiteral("s")).toString();
        end = span->value(QStringLiteral("e")).toString();
    }
    OtherSignalsBasis out;
    // Each part fills fields of its own. The averages and the attendance are counted
    // over every row of the year's evaluations and sessions, then kept for the listed
    // students only, instead of being joined to them row by row. The grades take the
    // most time: they are cut by course into shares where connections are to spare. They
    // are read once, for the averages and the missing grades alike.
    const int gradeShares = std::clamp(db.partsAtOnce() - 2, 1, kMostGradeShares);
    std::vector<SignalGrades> grades(static_cast<size_t>(gradeShares));
    auto kept = std::make_shared<OtherSignalsBasis::Parts>();
    kept->start = start;
    kept->end = end;
    kept->group = group;
    SignalRoster year;
    std::vector<std::function<void(Database&)>> parts;
    for (int i = 0; i < gradeShares; ++i) {
        parts.emplace_back([&, i](Database& part) {
            signalAverages(part, start, end, filter, { i, gradeShares }, grades[size_t(i)]);
        });
    }
    parts.emplace_back([&](Database& part) { signalAttendance(part, start, end, filter, out.attendance); });
    parts.emplace_back([&](Database& part) {
        signalStudents(part, yearId, filter, group, year, out);
        signalExpected(part, yearId, filter, group, start, end, year, kept->expected);
    });
    db.runTogether(parts);
    // Of the year's students only those with a grade, a record or a note are ever asked
    // about: the basis keeps them alone (a year just imported, none), and lets go of the
    // rest of the year's roster here.
    SignalRoster known;
    std::vector<std::vector<int>> gradedNumbers(grades.size()); // by share and student number
    for (std::size_t i = 0; i < grades.size(); ++i) {
        gradedNumbers[i].resize(std::size_t(grades[i].students.size()));
        grades[i].students.forEach(
            [&](QUtf8StringView id, int number) { gradedNumbers[i][std::size_t(number)] = known.take(id, year); });
    }
    for (const OtherSignalsBasis::Attendance& count : std::as_const(out.attendance)) {
        known.take(count.studentId, year);
    }
    for (auto it = out.concerningNotes.cbegin(); it != out.concerningNotes.cend(); ++it) {
        known.take(it.key(), year);
    }
    year = SignalRoster();
    signalKeep(std::move(known), out, *kept);
    for (std::size_t i = 0; i < grades.size(); ++i) {
        // A course's grades all fall in one share.
        for (auto it = grades[i].averages.cbegin(); it != grades[i].averages.cend(); ++it) {
            kept->averages.insert(it.key(), *it);
            out.averages.append(*it);
        }
        signalGraded(grades[i], kept->expected, gradedNumbers[i], kept->graded);
    }
    out.missingGrades = signalMissingGrades(kept->graded, kept->expected);
    out.parts = std::move(kept);
    return out;
}

std::optional<OtherSignalsBasis> OtherSignals::readChanged(Database& db,
    const OtherSignalsBasis& kept,
    const QString& yearId,
    const OptionFilter& filter,
    const QList<RowChange>& written)
{
    if (!kept.parts || !kept.parts->names || !kept.parts->expected.ids) {
        return std::nullopt;
    }
    WrittenRows::Columns columns(db);
    QSet<QString> evaluations;
    QSet<QString> students;
    bool notes = false;
    for (const RowChange& change : written) {
        const auto add = [&](QSet<QString>& to, const QString& column) {
            for (const bool after : { false, true }) {
                const QVariant value = columns.valueOf(change, column, after);
                if (!value.isNull()) {
                    to.insert(value.toString());
                }
            }
        };
        if (change.table == QLatin1String("grades")) {
            add(evaluations, QStringLiteral("evaluation_id"));
        } else if (change.table == QLatin1String("attendance_records")) {
            add(students, QStringLiteral("student_id"));
        } else if (change.table == QLatin1String("student_notes")) {
            notes = true;
        } else if (change.table != QLatin1String("alert_events")) {
            return std::nullopt;
        }
    }
    OtherSignalsBasis out = kept;
    auto parts = std::make_shared<OtherSignalsBasis::Parts>(*kept.parts);
    // The students that the rows read again bring and the basis does not know yet (a
    // first grade, record or note): read for themselves below.
    const std::shared_ptr<const IdNumbers> knownIds = parts->expected.ids;
    QSet<QString> met;
    const auto meet = [&](const QString& id) {
        if (knownIds->find(id) < 0) {
            met.insert(id);
        }
    };
    std::optional<SignalGrades> grades;
    QStringList courses;
    if (!evaluations.isEmpty()) {
        // No evaluation was written since: their courses are those of then.
        QVariantList args;
        const QStringList ids(evaluations.cbegin(), evaluations.cend());
        courses = db.fetchStrings(QStringLiteral("SELECT DISTINCT course_id FROM evaluations WHERE 1")
                + signalOnly(QStringLiteral("id"), ids, args),
            args);
        if (!courses.isEmpty()) {
            grades.emplace();
            signalAverages(db, parts->start, parts->end, filter, { 0, 1 }, *grades, courses);
            for (int i = 0; i < grades->students.size(); ++i) {
                meet(grades->students.at(i));
            }
        }
    }
    if (!students.isEmpty()) {
        QList<OtherSignalsBasis::Attendance> counts;
        signalAttendance(db, parts->start, parts->end, filter, counts, QStringList(students.cbegin(), students.cend()));
        QList<OtherSignalsBasis::Attendance> attendance;
        for (const OtherSignalsBasis::Attendance& count : std::as_const(out.attendance)) {
            if (!students.contains(count.studentId)) {
                attendance.append(count);
            }
        }
        for (const OtherSignalsBasis::Attendance& count : std::as_const(counts)) {
            meet(count.studentId);
        }
        attendance.append(counts);
        out.attendance = std::move(attendance);
    }
    if (notes) {
        signalNotes(db, out.concerningNotes);
        for (auto it = out.concerningNotes.cbegin(); it != out.concerningNotes.cend(); ++it) {
            meet(it.key());
        }
    }
    if (!met.isEmpty()) {
        SignalRoster known;
        known.ids = *knownIds;
        known.text = parts->names->text;
        known.spans = parts->names->spans;
        known.students = std::move(parts->expected.students);
        signalMet(db, yearId, filter, parts->group, QStringList(met.cbegin(), met.cend()), known, parts->expected);
        signalKeep(std::move(known), out, *parts);
    }
    if (grades) {
        for (const QString& course : std::as_const(courses)) {
            parts->averages.remove(course);
            parts->graded.remove(course);
        }
        for (auto it = grades->averages.cbegin(); it != grades->averages.cend(); ++it) {
            parts->averages.insert(it.key(), *it);
        }
        std::vector<int> gradedNumbers(std::size_t(grades->students.size()));
        grades->students.forEach([&](QUtf8StringView id, int number) {
            gradedNumbers[std::size_t(number)] = parts->expected.ids->find(id);
        });
        signalGraded(*grades, parts->expected, gradedNumbers, parts->graded);
        out.averages.clear();
        for (const QList<OtherSignalsBasis::Average>& course : std::as_const(parts->averages)) {
            out.averages.append(course);
        }
        out.missingGrades = signalMissingGrades(parts->graded, parts->expected);
    }
    out.parts = std::move(parts);
    return out;
}
