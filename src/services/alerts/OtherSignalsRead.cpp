#include "services/alerts/OtherSignalsReadParts.h"

#include <algorithm>
#include <tuple>

#include <QHash>

#include "db/Database.h"
#include "db/Row.h"
#include "models/students/RosterSQL.h"

namespace OtherSignalsReadParts {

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

// The facts of the student `id` by the numbers `ids`, when the missing grades count it.
const SignalStudent* signalCounted(const QString& id, const IdNumbers& ids, const std::vector<SignalStudent>& students)
{
    const int number = ids.find(id);
    if (number < 0 || std::size_t(number) >= students.size() || !students[std::size_t(number)].counted) {
        return nullptr;
    }
    return &students[std::size_t(number)];
}

// One share of the year's courses, `?` the number of shares and `?` this one's: a
// course's rows all fall in one share and keep their order there, so that each sum
// adds the same values in the same order as a single pass would. An evaluation
// without a known course falls in the first share.
QString signalShare(const QString& courseColumn)
{
    return QStringLiteral(" AND COALESCE((SELECT rowid FROM courses WHERE id = ") + courseColumn
        + QStringLiteral("), 0) % ? = ?");
}

} // namespace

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
    const QStringList& onlyCourses)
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
    const QStringList& onlyStudents)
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

namespace {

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

} // namespace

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

namespace {

// The most ids bound to one query, well within what SQLite allows.
constexpr qsizetype kMostBoundIds = 10000;

} // namespace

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

} // namespace OtherSignalsReadParts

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
