#include "services/alerts/OtherSignals.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QHash>

#include "db/Database.h"
#include "db/Row.h"
#include "models/students/RosterSQL.h"
#include "models/students/Student.h"
#include "platform/Settings.h"

namespace {

const QChar kSignalNameSeparator(0x1f);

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

QString signalRawName(const RowValues& row)
{
    return row.textAt(1) + kSignalNameSeparator + row.textAt(2);
}

QString signalFormat(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

// The text at `index` of the current row as a hash key: a view on the row's bytes,
// valid while the row is.
QByteArray signalKeyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArray::fromRawData(static_cast<const char*>(text.data()), text.size_bytes());
}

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
};

// Every course average on 20 of the evaluations of the year's span that have a
// maximum above 0 (one without has no average to give), and the courses' names. The
// same pass over the grades keeps who was graded in every evaluation of the span,
// whatever its maximum, for the missing grades.
void signalAverages(Database& db,
    const QString& start,
    const QString& end,
    const OptionFilter& filter,
    OtherSignalsBasis& out,
    SignalGrades& grades)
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
    db.visitRows(QStringLiteral("SELECT e.id, e.course_id, g.student_id, "
                                "CASE WHEN e.max_score > 0 THEN g.score * 20.0 / e.max_score END\n"
                                "FROM evaluations e CROSS JOIN grades g ON g.evaluation_id = e.id\n"
                                "WHERE e.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("e.course_id")),
        { start, end },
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
    out.averages.reserve(sums.size());
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        out.averages.append(OtherSignalsBasis::Average {
            grades.students.at(int(quint32(it.key()))), grades.courses.at(int(it.key() >> 32)), it->sum / it->count });
    }
    db.visitRows(QStringLiteral("SELECT id, name FROM courses"), {}, [&out](const RowValues& row) {
        if (row.kindAt(0) != ValueKind::Null && row.kindAt(1) != ValueKind::Null) {
            out.courseNames.insert(row.textAt(0), row.textAt(1));
        }
        return true;
    });
}

// Every student's absences and records of the sessions of the year's span.
void signalAttendance(
    Database& db, const QString& start, const QString& end, const OptionFilter& filter, OtherSignalsBasis& out)
{
    SignalIds students;
    std::vector<OtherSignalsBasis::Attendance> counts;
    const QByteArray absent("absent");
    db.visitRows(QStringLiteral("SELECT ar.student_id, ar.status\n"
                                "FROM attendance_sessions asess CROSS JOIN attendance_records ar "
                                "ON ar.session_id = asess.id\n"
                                "WHERE asess.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("asess.course_id")),
        { start, end },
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
    out.attendance = QList<OtherSignalsBasis::Attendance>(counts.begin(), counts.end());
}

// The students listed (enrolled in the year, not archived, of the options and class
// group asked) with their raw names, and every student's count of concerning notes.
void signalStudents(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    OtherSignalsBasis& out)
{
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
            + QStringLiteral(", s.last_name FROM student_enrollments se JOIN students s ON s.id = se.student_id\n"
                             "WHERE se.year_id = ? AND s.is_archived = 0 AND ")
            + filter.studentClause(QStringLiteral("s")) + QStringLiteral(" AND ") + kSignalGroup,
        { yearId, groupValue, groupValue },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 3)) {
                out.names.insert(row.textAt(0), signalRawName(row));
            }
            return true;
        });
    db.visitRows(QStringLiteral("SELECT student_id, COUNT(*) FROM student_notes WHERE type = 'concerning' "
                                "GROUP BY student_id"),
        {},
        [&out](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Null) {
                out.concerningNotes.insert(row.textAt(0), int(row.integerAt(1)));
            }
            return true;
        });
}

// What the missing grades are counted from besides the grades: the year's students
// the screen lists, who each course expects, and each evaluation's expected count.
struct SignalExpected
{
    struct Student
    {
        int group = -1; // the number of its class group (a NULL one too)
        int path = 0; // 0: off a path, 1: on an individual path, else neither
    };
    struct Evaluation
    {
        QString id;
        QString name;
        QString courseName;
        qint64 expected = 0;
    };
    QHash<QString, Student> students;
    int groups = 0; // class groups numbered
    QHash<QString, QList<int>> courseGroups; // the class groups each course's level takes
    QSet<std::pair<QString, QString>> pathCourses; // (student, course) of the year
    QList<Evaluation> evaluations; // by id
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
    SignalExpected& out)
{
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    const QString yearStudents = signalYearStudents(filter.studentClause(QStringLiteral("s")));
    const QString levelMatch = QStringLiteral("(tu.id IS NULL OR tu.study_level IS NULL OR ")
        + RosterSQL::groupClause(QStringLiteral("tu.study_level"), QStringLiteral("%1.class_group")) + QLatin1Char(')');
    QHash<QString, int> groupNumbers;
    int nullGroup = -1;
    const auto groupNumber = [&](const RowValues& row, int index) {
        if (row.kindAt(index) == ValueKind::Null) {
            if (nullGroup < 0) {
                nullGroup = out.groups++;
            }
            return nullGroup;
        }
        const QString text = row.textAt(index);
        const auto found = groupNumbers.constFind(text);
        if (found != groupNumbers.constEnd()) {
            return *found;
        }
        groupNumbers.insert(text, out.groups);
        return out.groups++;
    };
    db.visitRows(yearStudents, { yearId, groupValue }, [&](const RowValues& row) {
        if (row.kindAt(0) != ValueKind::Null) {
            out.students.insert(row.textAt(0), SignalExpected::Student { groupNumber(row, 1), int(row.integerAt(2)) });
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
                out.courseGroups[row.textAt(0)].append(groupNumber(row, 1));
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
    db.visitRows(QStringLiteral("WITH year_students AS MATERIALIZED (") + yearStudents
            + QStringLiteral(
                "),\ngroup_sizes AS MATERIALIZED (\n"
                "SELECT class_group, COUNT(*) AS n FROM year_students WHERE path = 0 GROUP BY class_group),\n"
                "expected AS MATERIALIZED (\n"
                "SELECT course_id, SUM(n) AS n FROM (\n"
                "SELECT c.id AS course_id, gs.n FROM courses c "
                "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id JOIN group_sizes gs ON ")
            + levelMatch.arg(QStringLiteral("gs"))
            + QStringLiteral("\nUNION ALL\n"
                             "SELECT spc.course_id, COUNT(*) FROM year_students ys "
                             "JOIN student_path_courses spc ON spc.student_id = ys.student_id AND spc.year_id = ?1\n"
                             "WHERE ys.path = 1 GROUP BY spc.course_id)\n"
                             "GROUP BY course_id)\n"
                             "SELECT e.id, e.name, c.name, x.n FROM evaluations e "
                             "JOIN courses c ON c.id = e.course_id JOIN expected x ON x.course_id = e.course_id\n"
                             "WHERE e.date BETWEEN ?3 AND ?4 AND ")
            + filter.courseClause(QStringLiteral("e.course_id")) + QStringLiteral(" ORDER BY e.id"),
        { yearId, groupValue, start, end },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 4)) {
                out.evaluations.append(
                    SignalExpected::Evaluation { row.textAt(0), row.textAt(1), row.textAt(2), row.integerAt(3) });
            }
            return true;
        });
}

// The missing grades of each evaluation: the students its course expects minus those
// of them graded, most first, then by evaluation id.
QList<AlertItem> signalMissingGrades(const SignalGrades& grades, const SignalExpected& expected)
{
    // What each student and course met among the grades is to the year.
    std::vector<const SignalExpected::Student*> students(size_t(grades.students.size()), nullptr);
    for (int i = 0; i < grades.students.size(); ++i) {
        const auto found = expected.students.constFind(grades.students.at(i));
        if (found != expected.students.constEnd()) {
            students[size_t(i)] = &*found;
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
        const SignalExpected::Student* student = students[size_t(studentNumber)];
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

    QList<AlertItem> items;
    for (const SignalExpected::Evaluation& evaluation : expected.evaluations) {
        const int number = grades.evaluations.find(evaluation.id);
        const qint64 missing = evaluation.expected - (number < 0 ? 0 : graded[size_t(number)]);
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

QString AlertItem::title() const
{
    return kind == Kind::MissingGrades ? evaluationName : studentName;
}

QString AlertItem::subtitle() const
{
    switch (kind) {
    case Kind::LowGrade:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 — ") + courseName;
    case Kind::Absenteeism:
        return QStringLiteral("Absence ") + signalFormat("%.0f", absenceRate) + QStringLiteral("% (")
            + QString::number(absenceCount) + QLatin1Char('/') + QString::number(totalCount)
            + QStringLiteral(" séances)");
    case Kind::MissingGrades:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("note manquante") : QStringLiteral("notes manquantes"))
            + QStringLiteral(" — ") + courseName;
    case Kind::AtRisk:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 · Absence ")
            + signalFormat("%.0f", absenceRate) + QLatin1Char('%');
    case Kind::ConcerningNotes:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("observation préoccupante") : QStringLiteral("observations préoccupantes"));
    }
    return {};
}

QSet<ClassGroup> OtherSignals::presentGroups(Database& db, const QString& yearId)
{
    QSet<ClassGroup> groups;
    const QStringList raw = db.fetchStrings(
        QStringLiteral(
            "SELECT DISTINCT class_group FROM student_enrollments WHERE year_id = ? AND class_group IS NOT NULL"),
        { yearId });
    for (const QString& text : raw) {
        if (const std::optional<ClassGroup> group = ClassGroup::parse(text)) {
            groups.insert(*group);
        }
    }
    return groups;
}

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
    // Each part fills fields of its own; the averages and the attendance are counted
    // here over every row of the year's evaluations and sessions, then kept for the
    // listed students only, instead of being joined to them row by row.
    // The grades are read once, for the averages and the missing grades alike.
    SignalGrades grades;
    SignalExpected expected;
    db.runTogether({
        [&](Database& part) { signalAverages(part, start, end, filter, out, grades); },
        [&](Database& part) { signalAttendance(part, start, end, filter, out); },
        [&](Database& part) { signalExpected(part, yearId, filter, group, start, end, expected); },
        [&](Database& part) { signalStudents(part, yearId, filter, group, out); },
    });
    out.missingGrades = signalMissingGrades(grades, expected);
    return out;
}

OtherSignals OtherSignals::select(const OtherSignalsBasis& basis, const AlertSettings::OtherThresholds& thresholds)
{
    OtherSignals out;
    std::vector<const OtherSignalsBasis::Average*> low;
    for (const OtherSignalsBasis::Average& average : basis.averages) {
        if (average.average < thresholds.grade && basis.names.contains(average.studentId)
            && basis.courseNames.contains(average.courseId)) {
            low.push_back(&average);
        }
    }
    std::sort(low.begin(), low.end(), [](const auto* a, const auto* b) {
        return std::tie(a->average, a->studentId, a->courseId) < std::tie(b->average, b->studentId, b->courseId);
    });
    for (const OtherSignalsBasis::Average* average : low) {
        AlertItem item;
        item.kind = AlertItem::Kind::LowGrade;
        item.studentId = average->studentId;
        item.studentName = basis.names.value(average->studentId);
        item.courseName = basis.courseNames.value(average->courseId);
        item.average = average->average;
        item.testKey = QStringLiteral("low-grade.") + item.studentId + QLatin1Char(':') + average->courseId;
        out.lowGrade.append(item);
    }

    std::vector<const OtherSignalsBasis::Attendance*> absent;
    for (const OtherSignalsBasis::Attendance& counts : basis.attendance) {
        if (counts.total > 0 && double(counts.absent) / double(counts.total) * 100.0 > thresholds.absence
            && basis.names.contains(counts.studentId)) {
            absent.push_back(&counts);
        }
    }
    std::sort(absent.begin(), absent.end(), [](const auto* a, const auto* b) {
        return a->absent != b->absent ? a->absent > b->absent : a->studentId < b->studentId;
    });
    for (const OtherSignalsBasis::Attendance* counts : absent) {
        AlertItem item;
        item.kind = AlertItem::Kind::Absenteeism;
        item.studentId = counts->studentId;
        item.studentName = basis.names.value(counts->studentId);
        item.absenceCount = counts->absent;
        item.totalCount = counts->total;
        item.absenceRate = double(item.absenceCount) / double(item.totalCount) * 100.0;
        item.testKey = QStringLiteral("absence.") + item.studentId;
        out.absenteeism.append(item);
    }

    out.missingGrades = basis.missingGrades;

    std::vector<std::pair<QString, int>> noted;
    for (auto it = basis.concerningNotes.cbegin(); it != basis.concerningNotes.cend(); ++it) {
        if (it.value() >= thresholds.notes && basis.names.contains(it.key())) {
            noted.emplace_back(it.key(), it.value());
        }
    }
    std::sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [studentId, count] : noted) {
        AlertItem item;
        item.kind = AlertItem::Kind::ConcerningNotes;
        item.studentId = studentId;
        item.studentName = basis.names.value(studentId);
        item.count = count;
        item.testKey = QStringLiteral("concerning-notes.") + item.studentId;
        out.concerningNotes.append(item);
    }

    // At risk: in both first lists, with the student's lowest course average.
    QHash<QString, double> rates;
    for (const AlertItem& item : std::as_const(out.absenteeism)) {
        rates.insert(item.studentId, item.absenceRate);
    }
    QSet<QString> taken;
    for (const AlertItem& low : std::as_const(out.lowGrade)) {
        const auto rate = rates.constFind(low.studentId);
        if (rate == rates.constEnd() || taken.contains(low.studentId)) {
            continue;
        }
        taken.insert(low.studentId);
        AlertItem item;
        item.kind = AlertItem::Kind::AtRisk;
        item.studentId = low.studentId;
        item.studentName = low.studentName;
        item.average = low.average;
        item.absenceRate = *rate;
        item.testKey = QStringLiteral("at-risk.") + item.studentId;
        out.atRisk.append(item);
    }
    for (QList<AlertItem>* list :
        { &out.lowGrade, &out.absenteeism, &out.missingGrades, &out.atRisk, &out.concerningNotes }) {
        for (AlertItem& item : *list) {
            item.id = QUuid::createUuid();
        }
    }
    return out;
}

OtherSignals OtherSignals::read(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const AlertSettings::OtherThresholds& thresholds)
{
    return select(readBasis(db, yearId, filter, group), thresholds);
}

void OtherSignals::composeNames(const Settings& settings)
{
    composeNames(settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false),
        settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false));
}

void OtherSignals::composeNames(bool lastNameFirst, bool lastNameUppercase)
{
    for (QList<AlertItem>* list : { &lowGrade, &absenteeism, &atRisk, &concerningNotes }) {
        for (AlertItem& item : *list) {
            const qsizetype cut = item.studentName.indexOf(kSignalNameSeparator);
            if (cut >= 0) {
                item.studentName = DisplayNameSettings::compose(
                    item.studentName.left(cut), item.studentName.mid(cut + 1), lastNameFirst, lastNameUppercase);
            }
        }
    }
}
