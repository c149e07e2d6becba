#include "services/students/StudentsAtRisk.h"

#include <QHash>
#include <QList>

#include "db/Database.h"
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

// The grades rule. The courses' evaluations of the window are walked course by course
// and evaluation by evaluation, from the (course) and the (evaluation, student, score)
// indexes; the course's sum and number of scores on 20 per student are kept in an array
// by the student's number, where a GROUP BY would sort every grade of the window. The
// score on 20 is computed by SQLite, so that a maximum of zero gives no value, as it
// gives none to an average; the average is the sum over the number of values, added in
// the order of the evaluations, as SQLite's own.
void addLowAverages(Database& db,
    const Candidates& candidates,
    const Window& window,
    double threshold,
    const OptionFilter& filter,
    QSet<QString>& ids)
{
    struct Sum
    {
        double total = 0.0;
        qint64 count = 0;
    };
    QList<Sum> sums(candidates.size());
    QList<int> touched;
    QList<bool> atRisk(candidates.size(), false);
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
    QByteArray course;
    db.visitRows(QStringLiteral("SELECT c.id, g.student_id, g.score * 20.0 / ev.max_score "
                                "FROM courses c CROSS JOIN evaluations ev ON ev.course_id = c.id "
                                "CROSS JOIN grades g ON g.evaluation_id = ev.id "
                                "WHERE ev.date BETWEEN ? AND ? AND ")
            + filter.courseClause(QStringLiteral("c.id")),
        { window.start, window.end },
        [&](const RowValues& row) {
            // The rows of one course follow one another.
            const QByteArray rowCourse = keyAt(row, 0);
            if (rowCourse != course) {
                closeCourse();
                course = QByteArray(rowCourse.constData(), rowCourse.size());
            }
            const int student = candidates.numberAt(row, 1);
            if (student < 0 || row.kindAt(2) == ValueKind::Null) {
                return true;
            }
            Sum& sum = sums[student];
            if (sum.count == 0) {
                touched.append(student);
            }
            sum.total += row.realAt(2);
            ++sum.count;
            return true;
        });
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
