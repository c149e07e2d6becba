#include "services/students/StudentsAtRisk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include "db/Database.h"
#include "db/Statement.h"
#include "models/common/IdNumbers.h"
#include "models/programme/OptionFilter.h"

namespace {

// The text at `index` of the current row: a view on the row's bytes, no copy, valid
// while the row is.
QByteArrayView keyAt(const RowValues& row, int index)
{
    const QAnyStringView text = row.textViewAt(index);
    return QByteArrayView(static_cast<const char*>(text.data()), text.size_bytes());
}

// The students the rules look at, numbered in the order read: every count below is
// kept by that number, and a row of grades, attendance or notes is matched to its
// student by one look-up of its id, read once for every grade and attendance record
// of the year.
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
                    m_ids.addUtf8(keyAt(row, 0));
                }
                return true;
            });
    }

    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    // The student's number, -1 for a student the rules do not look at. A `hint` (a
    // number) is tried first: one comparison of ids when the row's student is the
    // one expected.
    int numberAt(const RowValues& row, int index, int hint = -1) const
    {
        if (row.kindAt(index) != ValueKind::Text) {
            return -1;
        }
        const QByteArrayView key = keyAt(row, index);
        if (hint >= 0 && m_ids.equalsUtf8(hint, key)) {
            return hint;
        }
        return m_ids.findUtf8(key);
    }
    QString id(int number) const { return m_ids.id(number); }

private:
    IdNumbers m_ids;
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

struct Evaluation
{
    QString id;
    int course = 0; // numbered in the order read
    double max = 0.0;
};

// The window's evaluations, course by course (from the (course) index), with their
// maximum.
QList<Evaluation> windowEvaluations(Database& db, const Window& window, const OptionFilter& filter)
{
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
    return evaluations;
}

// Where each course's evaluations begin, and the end of the last.
QList<qsizetype> courseStarts(const QList<Evaluation>& evaluations)
{
    QList<qsizetype> starts;
    for (qsizetype e = 0; e < evaluations.size(); ++e) {
        if (e == 0 || evaluations.at(e).course != evaluations.at(e - 1).course) {
            starts.append(e);
        }
    }
    starts.append(evaluations.size());
    return starts;
}

// What the workers find, by student number: one count per student that every worker
// adds to, so that a large year's students take the same room whatever the number of
// workers. A student's attendance records of the year are far below what 32 bits hold.
// Counts and marks only grow, so their order between workers does not matter.
struct Findings
{
    explicit Findings(qsizetype students)
        : lowAverage(std::size_t(students))
        , records(std::size_t(students))
        , absent(std::size_t(students))
    {
    }

    std::vector<std::atomic<bool>> lowAverage;
    std::vector<std::atomic<qint32>> records;
    std::vector<std::atomic<qint32>> absent;
    QList<qint64> notes; // written by the one task that counts them
};

// The grades rule over one course's evaluations [from, to). The grades of each are read
// from the (evaluation, student, score) index, by one statement compiled once: each
// grade row then carries only what that index holds, where a join of the three tables
// would read the course and the maximum again for every grade. The sum and number of
// scores on 20 per student are kept in an array by the student's number, where a
// GROUP BY would sort every grade of the window. A maximum of zero gives no score on
// 20, as SQLite's division gives none, and the average is the sum over the number of
// values, added in the order of the evaluations, as SQLite's own.
class CourseAverages
{
public:
    CourseAverages(Database& db, const Candidates& candidates)
        : m_candidates(candidates)
        , m_slots(std::size_t(candidates.size()), 0)
        , m_grades(db, QStringLiteral("SELECT student_id, score * 20.0 FROM grades WHERE evaluation_id = ?"))
    {
    }

    void mark(const QList<Evaluation>& evaluations,
        qsizetype from,
        qsizetype to,
        double threshold,
        std::vector<std::atomic<bool>>& low)
    {
        // The grades of an evaluation come in the order of their students' ids, and the
        // evaluations of one course grade mostly the same students: the student of the
        // previous evaluation's grade at the same place is the first one tried.
        m_previous.clear();
        for (qsizetype e = from; e < to; ++e) {
            const Evaluation& evaluation = evaluations.at(e);
            // A maximum not above 0 gives no score on 20, as in the alerts.
            if (!(evaluation.max > 0.0)) {
                continue;
            }
            m_grades.bindText(1, evaluation.id);
            qsizetype place = 0;
            m_grades.visit([&](const RowValues& row) {
                const int hint = place < m_previous.size() ? m_previous.at(place) : -1;
                const int student = m_candidates.numberAt(row, 0, hint);
                if (place < m_previous.size()) {
                    m_previous[place] = student;
                } else {
                    m_previous.append(student);
                }
                ++place;
                if (student < 0 || row.kindAt(1) == ValueKind::Null) {
                    return true;
                }
                const double score = row.realAt(1) / evaluation.max;
                if (std::isnan(score)) {
                    return true;
                }
                std::uint32_t& slot = m_slots[std::size_t(student)];
                if (slot == 0) {
                    m_touched.push_back({ student, {} });
                    slot = std::uint32_t(m_touched.size());
                }
                Sum& sum = m_touched[slot - 1].second;
                sum.total += score;
                ++sum.count;
                return true;
            });
        }
        for (const auto& [student, sum] : m_touched) {
            if (sum.total / double(sum.count) < threshold) {
                low[std::size_t(student)].store(true, std::memory_order_relaxed);
            }
            m_slots[std::size_t(student)] = 0;
        }
        m_touched.clear();
    }

private:
    struct Sum
    {
        double total = 0.0;
        qint64 count = 0;
    };
    const Candidates& m_candidates;
    // By student number: the place in m_touched of the student's sum for the course
    // being read, plus one (0: none yet). Four bytes a student for each worker; the sums
    // themselves only for the course's graded students.
    std::vector<std::uint32_t> m_slots;
    std::vector<std::pair<int, Sum>> m_touched;
    QList<int> m_previous; // the students of the previous evaluation's grades, in order
    Statement m_grades;
};

// The absences rule's counts over the window's sessions of rows [first, last]. Their
// records are walked session by session from the (session, status, student) index, and
// counted per student where a GROUP BY would sort them.
void countAbsences(
    Statement& records, const Window& window, qint64 first, qint64 last, const Candidates& candidates, Findings& found)
{
    records.bindInteger(1, first);
    records.bindInteger(2, last);
    records.bindText(3, window.start);
    records.bindText(4, window.end);
    records.visit([&](const RowValues& row) {
        const int student = candidates.numberAt(row, 0);
        if (student >= 0) {
            found.records[std::size_t(student)].fetch_add(1, std::memory_order_relaxed);
            if (row.integerAt(1) != 0) {
                found.absent[std::size_t(student)].fetch_add(1, std::memory_order_relaxed);
            }
        }
        return true;
    });
}

// The notes rule's counts: the concerning notes per student.
QList<qint64> countConcerningNotes(Database& db, const Candidates& candidates)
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
    return counts;
}

// The sessions' row numbers cut into this many runs, for the workers to share.
constexpr qint64 kSessionRuns = 32;

} // namespace

namespace StudentsAtRisk {

// What the parts share, and what each finds. The first part to start reads the year's
// students and the window's evaluations, which the others wait for; the work is then
// cut into tasks, the notes, each course's grades and each run of sessions, dealt out
// to the parts in turn. Courses and sessions come in the random order of their ids, so
// the parts get about the same share; and each part reads mostly the same rows at every
// load, so that each helper's page cache holds its own share, not the whole year's. A
// part done with its share takes the tasks the others have not begun.
struct Reading::State
{
    State(const QString& y, const Thresholds& t, const OptionFilter& f)
        : yearId(y)
        , thresholds(t)
        , filter(f)
    {
    }

    void prepare(Database& db)
    {
        candidates.emplace(db, yearId, filter);
        if (candidates->isEmpty()) {
            return;
        }
        found.emplace(candidates->size());
        window = windowOf(db, yearId);
        evaluations = windowEvaluations(db, window, filter);
        courses = courseStarts(evaluations);
        // Two subqueries, each answered from one end of the table: MIN and MAX together
        // would walk every session.
        const auto rows = db.fetchOne(QStringLiteral("SELECT (SELECT MIN(rowid) FROM attendance_sessions) AS first, "
                                                     "(SELECT MAX(rowid) FROM attendance_sessions) AS last"));
        if (rows && rows->value(QStringLiteral("first")).isValid()) {
            firstSession = rows->value(QStringLiteral("first")).toLongLong();
            lastSession = rows->value(QStringLiteral("last")).toLongLong();
        }
    }

    qsizetype courseTasks() const { return courses.size() - 1; }
    qsizetype taskCount() const { return 1 + courseTasks() + kSessionRuns; }

    // Waits for the shared reads (made here by the first part), then runs the tasks
    // `part`, `part + parts`... that no other part has taken, then those still left of
    // the other parts' shares: a part that a busy processor slowed does not hold the
    // whole reading back, and the few tasks moved at the end leave each helper's page
    // cache with its own share.
    void work(Database& db, int part, int parts)
    {
        std::call_once(prepared, [this, &db]() { prepare(db); });
        if (candidates->isEmpty()) {
            return;
        }
        Tools tools;
        for (int step = 0; step < parts; ++step) {
            const int share = (part + step) % parts;
            for (qsizetype task = claim(share, parts); task >= 0; task = claim(share, parts)) {
                run(db, task, tools, *found);
            }
        }
    }

    // The statements a part compiles once for the tasks it runs.
    struct Tools
    {
        std::optional<CourseAverages> averages;
        std::optional<Statement> records;
    };

    // The next task of `share` that no part has taken yet, -1 when none is left.
    qsizetype claim(int share, int parts)
    {
        const qsizetype k = claimed[std::size_t(share)].fetch_add(1, std::memory_order_relaxed);
        const qsizetype task = share + k * parts;
        return task < taskCount() ? task : -1;
    }

    void run(Database& db, qsizetype task, Tools& tools, Findings& found)
    {
        if (task == 0) {
            found.notes = countConcerningNotes(db, *candidates);
            return;
        }
        if (task <= courseTasks()) {
            if (!tools.averages) {
                tools.averages.emplace(db, *candidates);
            }
            tools.averages->mark(
                evaluations, courses.at(task - 1), courses.at(task), thresholds.grade, found.lowAverage);
            return;
        }
        const qint64 span = lastSession - firstSession + 1;
        if (span <= 0) {
            return;
        }
        if (!tools.records) {
            tools.records.emplace(db,
                QStringLiteral("SELECT r.student_id, r.status = 'absent' FROM attendance_sessions se "
                               "CROSS JOIN attendance_records r ON r.session_id = se.id "
                               "WHERE se.rowid BETWEEN ? AND ? AND se.date BETWEEN ? AND ? AND ")
                    + filter.courseClause(QStringLiteral("se.course_id")));
        }
        const qint64 run = (span + kSessionRuns - 1) / kSessionRuns;
        const qint64 first = firstSession + (task - 1 - courseTasks()) * run;
        countAbsences(*tools.records, window, first, std::min(first + run - 1, lastSession), *candidates, found);
    }

    const QString yearId;
    const Thresholds thresholds;
    const OptionFilter filter;
    std::once_flag prepared;
    std::optional<Candidates> candidates;
    Window window;
    QList<Evaluation> evaluations;
    QList<qsizetype> courses;
    qint64 firstSession = 0;
    qint64 lastSession = -1;
    std::optional<Findings> found; // made with the candidates
    // How many tasks of each part's share have been taken, by it or by another part.
    std::vector<std::atomic<qsizetype>> claimed;
};

Reading::Reading(const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter)
    : m_state(std::make_shared<State>(yearId, thresholds, filter))
{
}

Reading::~Reading() = default;

std::vector<std::function<void(Database&)>> Reading::parts(int count)
{
    State* s = m_state.get();
    std::vector<std::function<void(Database&)>> parts;
    const int n = std::max(count, 1);
    s->claimed = std::vector<std::atomic<qsizetype>>(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        parts.push_back([s, i, n](Database& db) { s->work(db, i, n); });
    }
    return parts;
}

QSet<QString> Reading::result() const
{
    const State& s = *m_state;
    if (!s.candidates || s.candidates->isEmpty()) {
        return {};
    }
    const Findings& found = *s.found;
    QSet<QString> ids;
    for (int i = 0; i < int(s.candidates->size()); ++i) {
        const auto at = std::size_t(i);
        const qint32 records = found.records[at].load(std::memory_order_relaxed);
        const qint32 absent = found.absent[at].load(std::memory_order_relaxed);
        const bool oftenAbsent
            = records > 0 && static_cast<double>(absent) / static_cast<double>(records) * 100.0 > s.thresholds.absence;
        const qint64 notes = found.notes.value(i);
        if (found.lowAverage[at].load(std::memory_order_relaxed) || oftenAbsent
            || (notes > 0 && notes >= s.thresholds.notes)) {
            ids.insert(s.candidates->id(i));
        }
    }
    return ids;
}

QSet<QString> read(Database& db, const QString& yearId, const Thresholds& thresholds, const OptionFilter& filter)
{
    Reading reading(yearId, thresholds, filter);
    db.runTogether(reading.parts(db.partsAtOnce()));
    return reading.result();
}

} // namespace StudentsAtRisk
