#include "services/students/StudentsAtRisk.h"

#include <cmath>

#include <QHash>
#include <QList>

#include "db/Database.h"
#include "db/Statement.h"
#include "models/programme/OptionFilter.h"

namespace {

// The text at `index` of the current row as a hash key: a view on the row's bytes, no
// copy, valid while the row is.
QByteArray keyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArray::fromRawData(static_cast<const char*>(text.data()), text.size_bytes());
}

// The students the rules look at, numbered in the order read: every count below is
// kept by that number, and a row of grades, attendance or notes is matched to its
// student by one look-up of its id.
class Candidates
{
public:
    Candidates(Database& db, const QString& yearId, const OptionFilter& filter)
    {
        db.visitRows(QStringLiteral("SELECT s.id FROM student_enrollments e "
                                    "JOIN students s ON s.id = e.student_id "
                                    "WHERE e.year_id = ? AND s.is_archived = 0 AND ")
                + filter.studentClause(QStringLiteral("s")),
            { yearId },
            [this](const RowValues& row) {
                if (row.kindAt(0) == ValueKind::Text) {
                    const QByteArray id = row.bytesAt(0);
                    if (!m_numbers.contains(id)) {
                        m_numbers.insert(id, int(m_ids.size()));
                        m_ids.append(id);
                    }
                }
                return true;
            });
    }

    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    // The student's number, -1 for a student the rules do not look at.
    int numberAt(const RowValues& row, int index) const
    {
        if (row.kindAt(index) != ValueKind::Text) {
            return -1;
        }
        return m_numbers.value(keyAt(row, index), -1);
    }
    QString id(int number) const { return QString::fromUtf8(m_ids.at(number)); }

private:
    QHash<QByteArray, int> m_numbers;
    QList<QByteArray> m_ids;
};

struct Window
{
    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
};

Window windowOf(Database& db, const QString& yearId)
{
    Window w;
    const auto row = db.fetchOne(
        QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
        { yearId });
    if (row) {
        if (row->value(QStringLiteral("s")).isValid()) {
            w.start = row->value(QStringLiteral("s")).toString();
        }
        if (row->value(QStringLiteral("e")).isValid()) {
            w.end = row->value(QStringLiteral("e")).toString();
        }
    }
    return w;
}

// The grades rule. The window's evaluations are read first, course by course (from the
// (course) index), with their maximum; then the grades of each, one evaluation at a
// time from the (evaluation, student, score) index, by one statement compiled once.
// Each grade row then carries only what that index holds: a join of the three tables
// would read the course and the maximum again for every grade. The course's sum and
// number of scores on 20 per student are kept in an array by the student's number,
// where a GROUP BY would sort every grade of the window. A maximum of zero gives no
// score on 20, as SQLite's division gives none, and the average is the sum over the
// number of values, added in the order of the evaluations, as SQLite's own.
void addLowAverages(Database& db,
    const Candidates& candidates,
    const Window& window,
    double threshold,
    const OptionFilter& filter,
    QSet<QString>& ids)
{
    struct Evaluation
    {
        QString id;
        int course = 0;
        double max = 0.0;
    };
    QList<Evaluation> evaluations;
    QString lastCourse;
    int courses = 0;
    db.visitRows(QStringLiteral("SELECT ev.id, c.id, ev.max_score FROM courses c "
                                "CROSS JOIN evaluations ev ON ev.course_id = c.id "
                                "WHERE ev.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("c.id")),
        { window.start, window.end },
        [&](const RowValues& row) {
            if (evaluations.isEmpty() || !QAnyStringView::equal(row.textViewAt(1), lastCourse)) {
                lastCourse = row.textAt(1);
                ++courses;
            }
            // A maximum that is no number reads as SQLite's arithmetic reads it.
            evaluations.append({ row.textAt(0), courses, row.kindAt(2) == ValueKind::Null ? 0.0 : row.realAt(2) });
            return true;
        });

    struct Sum
    {
        double total = 0.0;
        qint64 count = 0;
    };
    QList<Sum> sums(candidates.size());
    QList<int> touched;
    QList<bool> atRisk(candidates.size(), false);
    int course = 0;
    const auto closeCourse = [&]() {
        for (int student : std::as_const(touched)) {
            Sum& sum = sums[student];
            if (sum.total / double(sum.count) < threshold) {
                atRisk[student] = true;
            }
            sum = {};
        }
        touched.clear();
    };
    Statement grades(db, QStringLiteral("SELECT student_id, score * 20.0 FROM grades WHERE evaluation_id = ?"));
    for (qsizetype e = 0; e < evaluations.size(); ++e) {
        const Evaluation& evaluation = evaluations.at(e);
        // The grades of one course follow one another.
        if (evaluation.course != course) {
            closeCourse();
            course = evaluation.course;
        }
        if (evaluation.max == 0.0) {
            continue;
        }
        grades.bindText(1, evaluation.id);
        grades.visit([&](const RowValues& row) {
            const int student = candidates.numberAt(row, 0);
            if (student < 0 || row.kindAt(1) == ValueKind::Null) {
                return true;
            }
            const double score = row.realAt(1) / evaluation.max;
            if (std::isnan(score)) {
                return true;
            }
            Sum& sum = sums[student];
            if (sum.count == 0) {
                touched.append(student);
            }
            sum.total += score;
            ++sum.count;
            return true;
        });
    }
    closeCourse();
    for (int i = 0; i < atRisk.size(); ++i) {
        if (atRisk.at(i)) {
            ids.insert(candidates.id(i));
        }
    }
}

// The absences rule. The window's records are walked session by session from the
// (session, status, student) index, and counted per student where a GROUP BY would sort
// them.
void addFrequentAbsences(Database& db,
    const Candidates& candidates,
    const Window& window,
    double threshold,
    const OptionFilter& filter,
    QSet<QString>& ids)
{
    struct Count
    {
        qint64 records = 0;
        qint64 absent = 0;
    };
    QList<Count> counts(candidates.size());
    db.visitRows(QStringLiteral("SELECT r.student_id, r.status = 'absent' FROM attendance_sessions se "
                                "CROSS JOIN attendance_records r ON r.session_id = se.id "
                                "WHERE se.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("se.course_id")),
        { window.start, window.end },
        [&](const RowValues& row) {
            const int student = candidates.numberAt(row, 0);
            if (student >= 0) {
                Count& c = counts[student];
                ++c.records;
                if (row.integerAt(1) != 0) {
                    ++c.absent;
                }
            }
            return true;
        });
    for (int i = 0; i < counts.size(); ++i) {
        const Count& c = counts.at(i);
        if (c.records > 0 && static_cast<double>(c.absent) / static_cast<double>(c.records) * 100.0 > threshold) {
            ids.insert(candidates.id(i));
        }
    }
}

// The notes rule: the concerning notes counted per student.
void addConcerningNotes(Database& db, const Candidates& candidates, qint64 threshold, QSet<QString>& ids)
{
    QList<qint64> counts(candidates.size(), 0);
    db.visitRows(QStringLiteral("SELECT student_id FROM student_notes WHERE type = 'concerning'"),
        {},
        [&](const RowValues& row) {
            const int student = candidates.numberAt(row, 0);
            if (student >= 0) {
                ++counts[student];
            }
            return true;
        });
    for (int i = 0; i < counts.size(); ++i) {
        if (counts.at(i) > 0 && counts.at(i) >= threshold) {
            ids.insert(candidates.id(i));
        }
    }
}

} // namespace

namespace StudentsAtRisk {

QSet<QString> read(Database& db, const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter)
{
    const Candidates candidates(db, yearId, filter);
    if (candidates.isEmpty()) {
        return {};
    }
    const Window window = windowOf(db, yearId);
    QSet<QString> ids;
    addLowAverages(db, candidates, window, thresholds.grade, filter, ids);
    addFrequentAbsences(db, candidates, window, thresholds.absence, filter, ids);
    addConcerningNotes(db, candidates, thresholds.notes, ids);
    return ids;
}

} // namespace StudentsAtRisk
