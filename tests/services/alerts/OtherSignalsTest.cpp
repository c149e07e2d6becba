/*
 * Tests the signals computed beside the cross alerts: low averages, absenteeism, students at risk,
 * concerning notes and missing grades. Small helpers write rows straight into the test database,
 * and the signals are then read either directly with the current thresholds or through the screen
 * store. The first tests fix bounds, group filters, expected students and maximums by hand-counted
 * cases; a larger one compares the result with plain SQL over a generated year. The tests that go
 * through the store check which of two overlapping loads publishes, and when a load reads the
 * database again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include <QSignalSpy>

#include "db/Row.h"
#include "models/alerts/AlertSettings.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// Holds one active year with a single period and two courses that belong to no teaching unit, so
// each of them expects every current student who is not on an individual path. The helpers date
// grades and sessions inside the period.
class OtherSignalsTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        m_other = addCourse(m_year, QStringLiteral("Histoire"), QStringLiteral("HIS"));
    }

    // Enrols the student in the active year; tests that need another year, no group or an
    // individual path call the base helpers themselves.
    QString student(const QString& last, const QString& group)
    {
        const QString id = addStudent(last, QStringLiteral("Léa"), {});
        enrol(id, m_year, group);
        return id;
    }
    // Each call creates its own evaluation, so one grade also produces a missing grade for every
    // other student the course expects. Two calls for the same course give two evaluations to
    // average.
    void graded(const QString& course, const QString& studentId, double score)
    {
        const QString evaluation = addEvaluation(course, QStringLiteral("Examen"), QStringLiteral("2025-10-01"));
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-01T10:00:00Z')"),
            { Uuid::generate(), evaluation, studentId, score });
    }
    // Creates one session per record, the absences first: 1 absent and 4 present make five
    // sessions and a rate of 1 / 5 = 20 %. All the sessions belong to the first course.
    void attendance(const QString& studentId, int absent, int present)
    {
        for (int i = 0; i < absent + present; ++i) {
            const QString session = addSession(m_course, QStringLiteral("2025-10-10"), true, QStringLiteral("S"));
            exec(QStringLiteral(
                     "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                { Uuid::generate(),
                    session,
                    studentId,
                    i < absent ? QStringLiteral("absent") : QStringLiteral("present") });
        }
    }
    // The notes are dated years before the active year and are still expected to count, since
    // concerning notes are not limited to the year's dates.
    void notes(const QString& studentId, int count)
    {
        for (int i = 0; i < count; ++i) {
            exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type) VALUES (?, ?, "
                                "'n', '2020-01-01T08:00:00Z', 'concerning')"),
                { Uuid::generate(), studentId });
        }
    }
    // Takes the thresholds from the settings at each call, so a test may change them between two
    // reads. The year and thresholds are copied into the lambda, which the queue runs with its own
    // database handle.
    OtherSignals read(const std::optional<QString>& group = std::nullopt)
    {
        const QString year = m_year;
        const AlertSettings::OtherThresholds t = AlertSettings::other(m_settings);
        return m_queue->readBlocking(
            [year, group, t](Database& db) { return OtherSignals::read(db, year, OptionFilter(), group, t); });
    }

    QString m_year;
    QString m_course;
    QString m_other;
};

} // namespace

// One student stands exactly on the three thresholds and another is beyond those for grades and
// absences, which shows that grades and absences compare strictly while notes include their bound.
TEST_F(OtherSignalsTest, ThresholdsAtTheirBoundAndStudentsAtRisk)
{
    const QString atThreshold = student(QStringLiteral("Pile"), QStringLiteral("BAC1"));
    graded(m_course, atThreshold, 10); // equal to 10 / 20: not listed
    attendance(atThreshold, 1, 4); // exactly 20 %: not listed
    notes(atThreshold, 3); // exactly 3: listed

    // Averages of 8 and 6 in two courses, both below 10, and 2 absences in 4 sessions, which is 50
    // % and above 20 %.
    const QString weak = student(QStringLiteral("Faible"), QStringLiteral("BAC1"));
    graded(m_course, weak, 8);
    graded(m_other, weak, 6);
    attendance(weak, 2, 2);

    const OtherSignals s = read();
    // Low averages are listed per course, so the one weak student gives two rows; the average of
    // exactly 10 gives none.
    ASSERT_EQ(s.lowGrade.size(), 2);
    EXPECT_EQ(s.lowGrade[0].courseName, QStringLiteral("Histoire")) << "lowest average first";
    EXPECT_EQ(s.lowGrade[0].subtitle(), QStringLiteral("Moy. 6.0 / 20 — Histoire"));
    ASSERT_EQ(s.absenteeism.size(), 1);
    EXPECT_EQ(s.absenteeism[0].subtitle(), QStringLiteral("Absence 50% (2/4 séances)"));
    // Being at risk takes both a low average and too many absences. The student appears once, with
    // the lowest course average, 6.0, and not the mean of 8 and 6.
    ASSERT_EQ(s.atRisk.size(), 1);
    EXPECT_EQ(s.atRisk[0].studentId, weak);
    EXPECT_EQ(s.atRisk[0].subtitle(), QStringLiteral("Moy. 6.0 / 20 · Absence 50%"));
    ASSERT_EQ(s.concerningNotes.size(), 1);
    EXPECT_EQ(s.concerningNotes[0].subtitle(), QStringLiteral("3 observations préoccupantes"));
    EXPECT_EQ(s.concerningNotes[0].testKey, QStringLiteral("concerning-notes.") + atThreshold);
    // Each evaluation was graded for one of the two students expected.
    EXPECT_EQ(s.missingGrades.size(), 3);
    // The total adds up the five lists, 2 low averages + 1 absentee + 1 at risk + 1 with notes + 3
    // missing grades = 8, so a student found in several lists counts in each.
    EXPECT_EQ(s.totalCount(), 8);
}

// Only one of two students is graded, and their group names share a prefix, so a filter that
// matched by prefix would give a different count.
TEST_F(OtherSignalsTest, MissingGradesAndTheExactGroupFilter)
{
    const QString bare = student(QStringLiteral("Nu"), QStringLiteral("BAC1"));
    const QString lettered = student(QStringLiteral("Lettre"), QStringLiteral("BAC1A"));
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Croquis"), QStringLiteral("2025-10-02"));
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, "
                        "'2025-10-02T10:00:00Z')"),
        { Uuid::generate(), evaluation, bare });
    // Without a filter the course expects both students and has one grade, so 2 - 1 = 1 is
    // missing, which also exercises the singular wording.
    OtherSignals s = read();
    ASSERT_EQ(s.missingGrades.size(), 1);
    EXPECT_EQ(s.missingGrades[0].subtitle(), QStringLiteral("1 note manquante — Dessin"));
    EXPECT_EQ(s.missingGrades[0].title(), QStringLiteral("Croquis"));
    // BAC1 selects only the bare group, not its lettered groups.
    EXPECT_TRUE(read(QStringLiteral("BAC1")).missingGrades.isEmpty());
    // Here the only student expected is the one without a grade, so the evaluation is listed
    // again.
    EXPECT_EQ(read(QStringLiteral("BAC1A")).missingGrades.size(), 1);
    // The id is not needed; the enrolment it came from is what makes the second student expected.
    Q_UNUSED(lettered);
}

// Who a course expects decides the count: its level's groups, the courses of a student's own path,
// never an archived student; a grade of a student the course does not expect takes nothing off.
TEST_F(OtherSignalsTest, MissingGradesCountOnlyTheStudentsACourseExpects)
{
    // The unit's level limits the course to class groups that begin with BAC1, which takes in
    // BAC1A and leaves out BAC2 and students without a group.
    const QString unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
    const QString levelled = addCourse(m_year, QStringLiteral("Gravure"), QStringLiteral("GRA"), unit);
    const QString first = student(QStringLiteral("Un"), QStringLiteral("BAC1"));
    const QString lettered = student(QStringLiteral("Lettre"), QStringLiteral("BAC1A"));
    const QString second = student(QStringLiteral("Deux"), QStringLiteral("BAC2"));
    const QString ungrouped = addStudent(QStringLiteral("Sans"), QStringLiteral("Léa"), {});
    // A null class group: the course without a unit still expects this student, the levelled one
    // does not.
    enrol(ungrouped, m_year, QVariant());
    const QString archived = addStudent(QStringLiteral("Ancien"), QStringLiteral("Léa"), {}, true);
    enrol(archived, m_year, QStringLiteral("BAC1"));
    // This student's group is BAC2, outside the course's level, but an individual path replaces
    // the group rule: only the courses written on the path expect the student, here the levelled
    // one.
    const QString path = addStudent(QStringLiteral("Parcours"), QStringLiteral("Léa"), {});
    enrol(path, m_year, QStringLiteral("BAC2"), QStringLiteral("pending"), true);
    exec(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
        { Uuid::generate(), path, m_year, levelled });
    // Enrolled in the other year only, so a grade from this student must not lower the count of
    // the active year.
    const QString lastYear = addYear(QStringLiteral("2024-2025"), false);
    const QString former = addStudent(QStringLiteral("Passé"), QStringLiteral("Léa"), {});
    enrol(former, lastYear, QStringLiteral("BAC1"));

    // The score is the same everywhere because only the presence of a grade matters to the count.
    const auto grade = [this](const QString& evaluation, const QString& studentId) {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, "
                            "'2025-10-02T10:00:00Z')"),
            { Uuid::generate(), evaluation, studentId });
    };
    // The levelled course expects Un, Lettre and Parcours; the open one the four
    // current students off a path.
    const QString sketch = addEvaluation(levelled, QStringLiteral("Esquisse"), QStringLiteral("2025-10-02"));
    const QString print = addEvaluation(levelled, QStringLiteral("Tirage"), QStringLiteral("2025-11-02"));
    const QString done = addEvaluation(levelled, QStringLiteral("Planche"), QStringLiteral("2025-12-02"));
    const QString open = addEvaluation(m_other, QStringLiteral("Oral"), QStringLiteral("2025-10-05"));
    const QString unscored = addEvaluation(m_other, QStringLiteral("Sans barème"), QStringLiteral("2025-10-06"));
    // A maximum of 0 rules an evaluation out of the averages but not out of the missing grades:
    // nobody is graded here, so all four expected students are missing.
    exec(QStringLiteral("UPDATE evaluations SET max_score = 0 WHERE id = ?"), { unscored });
    // Dated after the end of the only period, so it must not appear in any list even though nobody
    // is graded.
    addEvaluation(m_other, QStringLiteral("Hors année"), QStringLiteral("2026-03-01"));
    // Three students are expected and one of these four grades belongs to them, which leaves 3 - 1
    // = 2 missing.
    for (const QString& someone : { first, second, archived, former }) {
        grade(sketch, someone); // only Un counts
    }
    // Both are expected here, one by level and one by path, so 3 - 2 = 1 is missing.
    for (const QString& someone : { first, path }) {
        grade(print, someone);
    }
    // All three expected students are graded; with 0 missing the evaluation must not be listed.
    for (const QString& someone : { first, lettered, path }) {
        grade(done, someone);
    }
    // Of these three only the ungrouped student is expected by the open course: 4 - 1 = 3 missing.
    for (const QString& someone : { path, archived, ungrouped }) {
        grade(open, someone);
    }

    // One class group filter, with none meaning the whole year, and the evaluations it should list
    // with their missing counts.
    struct Case
    {
        std::optional<QString> group;
        QList<std::pair<QString, int>> expected; // most missing first, then by evaluation id
    };
    // The ids are generated anew in each run, so the order among equal counts cannot be written in
    // the table; it is worked out here from the real ids, by the same rule as the signals.
    const auto byId = [](QList<std::pair<QString, int>> list, const QHash<QString, QString>& ids) {
        std::stable_sort(list.begin(), list.end(), [&ids](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : ids.value(a.first) < ids.value(b.first);
        });
        return list;
    };
    // Holds only the evaluations that some case expects. The fully graded one and the one outside
    // the year have no entry, as they must never be listed.
    const QHash<QString, QString> ids { { QStringLiteral("Esquisse"), sketch },
        { QStringLiteral("Tirage"), print },
        { QStringLiteral("Oral"), open },
        { QStringLiteral("Sans barème"), unscored } };
    // Under BAC1 only one student remains, graded in both levelled evaluations, which leaves the
    // two open ones. Under BAC2 the open course expects one student and the levelled course the
    // one on a path, who lacks only the first of its grades.
    const QList<Case> cases {
        { std::nullopt,
            { { QStringLiteral("Sans barème"), 4 },
                { QStringLiteral("Oral"), 3 },
                { QStringLiteral("Esquisse"), 2 },
                { QStringLiteral("Tirage"), 1 } } },
        { QStringLiteral("BAC1"), { { QStringLiteral("Oral"), 1 }, { QStringLiteral("Sans barème"), 1 } } },
        { QStringLiteral("BAC2"),
            { { QStringLiteral("Sans barème"), 1 },
                { QStringLiteral("Oral"), 1 },
                { QStringLiteral("Esquisse"), 1 } } },
    };
    // The lists are compared whole and in order, so an extra evaluation, a wrong count or a wrong
    // sort all fail.
    for (const Case& c : cases) {
        const QList<std::pair<QString, int>> want = byId(c.expected, ids);
        QList<std::pair<QString, int>> got;
        for (const AlertItem& item : read(c.group).missingGrades) {
            got.append({ item.evaluationName, item.count });
        }
        EXPECT_EQ(got, want) << "group " << c.group.value_or(QStringLiteral("(all)")).toStdString();
    }
}

// Two loads of the same year overlap with a threshold change between them, so the result tells
// which load was published: an average of 12 is low under 15 but not under 10.
TEST_F(OtherSignalsTest, ANewerLoadOutdatesAnOlderOne)
{
    const QString weak = student(QStringLiteral("Faible"), QStringLiteral("BAC1"));
    graded(m_course, weak, 12);
    AlertCenter::Dependencies centerDeps;
    centerDeps.queue = fixedQueue(*m_queue);
    centerDeps.settings = &m_settings;
    // Declared before the store, which points to it, so that it is destroyed after the store.
    AlertCenter center(std::move(centerDeps));
    AlertsScreenStore::Dependencies deps;
    deps.queue = fixedQueue(*m_queue);
    deps.settings = &m_settings;
    deps.center = &center;
    AlertsScreenStore store(std::move(deps));
    // Set before both loads, unlike a spy made between them, so that the count at the end covers
    // every publication.
    QSignalSpy published(&store, &AlertsScreenStore::otherSignalsChanged);

    QCoro::Task<> older = store.loadSignals(m_year); // 12 is not below 10
    // Changed while the older load is pending: only the load called after this line is sure to
    // start from the threshold of 15.
    m_settings.setDouble(QString::fromLatin1(AlertSettings::gradeThreshold), 15.0);
    QCoro::Task<> newer = store.loadSignals(m_year);
    TestSupport::await(std::move(older));
    if (!newer.isReady()) { // the newer read may have ended too while the older was awaited
        EXPECT_EQ(published.count(), 0);
        EXPECT_TRUE(store.isLoading()) << "the newer load is still running";
    }
    TestSupport::await(std::move(newer));
    EXPECT_EQ(published.count(), 1) << "the older load never publishes";
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.otherSignals().lowGrade.size(), 1);
    // The groups come from the enrolments, and the only student is in BAC1.
    EXPECT_EQ(store.presentGroups(), QSet<ClassGroup>({ ClassGroup::bac1() }));
}

// An evaluation whose maximum is not above 0 gives no average: a negative maximum
// would turn every score into a negative average, listed as low and at risk.
TEST_F(OtherSignalsTest, EvaluationsWithoutAPositiveMaximumGiveNoAverage)
{
    const QString absent = student(QStringLiteral("Absent"), QStringLiteral("BAC1"));
    // 3 absences in 4 sessions are 75 %, well above the threshold, so only the lack of an average
    // can keep the student off the at-risk list.
    attendance(absent, 3, 1);
    for (const double maximum : { -20.0, 0.0 }) {
        graded(m_course, absent, 15);
        // Changes only the evaluation just added, since the one from the earlier round no longer
        // has a maximum of 20. With -20, a score of 15 would become 15 * 20 / -20 = -15.
        exec(QStringLiteral("UPDATE evaluations SET max_score = ? WHERE max_score = 20"), { maximum });
    }
    OtherSignals s = read();
    EXPECT_TRUE(s.lowGrade.isEmpty());
    EXPECT_TRUE(s.atRisk.isEmpty());
    // Absenteeism needs no average, so the student is still listed here.
    ASSERT_EQ(s.absenteeism.size(), 1);

    // Beside them an evaluation out of 20 alone makes the average.
    graded(m_other, absent, 6);
    s = read();
    // The course with the two unusable evaluations still gives no row; the single one is the other
    // course's.
    ASSERT_EQ(s.lowGrade.size(), 1);
    EXPECT_EQ(s.lowGrade[0].average, 6.0);
    ASSERT_EQ(s.atRisk.size(), 1);
    EXPECT_EQ(s.atRisk[0].average, 6.0);
}

namespace {

// The averages, absences and notes as one query each joins them to the students
// listed, row by row: what the signals are compared with.
QStringList referenceSignals(
    Database& db, const QString& year, const std::optional<QString>& group, const AlertSettings::OtherThresholds& t)
{
    // The year runs from the start of its first period to the end of its last. An aggregate
    // without grouping returns one row even when there is no period; its bounds are then null and
    // the date conditions match nothing.
    const std::optional<Row> span = db.fetchOne(
        QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
        { year });
    const QVariant start = span->value(QStringLiteral("s"));
    const QVariant end = span->value(QStringLiteral("e"));
    // A null value makes the first half of the group condition true, which lets all groups
    // through. It is bound twice because the condition names it twice.
    const QVariant g = group ? QVariant(*group) : QVariant();
    // Each query puts its own student column in place of %1. The placeholders in this join come
    // before those of the WHERE clause, so the values are bound as year, group, group, then dates
    // and threshold.
    const QString students = QStringLiteral(
        "JOIN students s ON s.id = %1 JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
        "AND (? IS NULL OR se.class_group = ?) AND s.is_archived = 0");
    QStringList rows;
    // Makes a row visitor that writes a prefix and the first two columns as one line, so that
    // queries of different shapes end up in a single ordered list.
    const auto add = [&rows](const QString& prefix) {
        return [&rows, prefix](const RowValues& row) {
            rows.append(prefix + row.textAt(0) + QLatin1Char(' ') + row.textAt(1));
            return true;
        };
    };
    // Scores are brought to a scale of 20 before averaging, so 8 out of 16 counts as 10. Only
    // averages strictly below the threshold are kept, lowest first, with ties ordered by student
    // and course.
    db.visitRows(QStringLiteral("SELECT s.id || ':' || e.course_id, printf('%.6f', AVG(g.score * 20.0 / e.max_score)) "
                                "AS a FROM grades g JOIN evaluations e ON e.id = g.evaluation_id "
                                "JOIN courses c ON c.id = e.course_id ")
            + students.arg(QStringLiteral("g.student_id"))
            + QStringLiteral(" WHERE e.max_score > 0 AND e.date BETWEEN ? AND ? GROUP BY s.id, c.id "
                             "HAVING AVG(g.score * 20.0 / e.max_score) < ? "
                             "ORDER BY AVG(g.score * 20.0 / e.max_score), s.id, c.id"),
        { year, g, g, start, end, t.grade },
        add(QStringLiteral("low ")));
    // Late and excused records count in the total but not as absences. The cast avoids integer
    // division, which would turn 1 / 4 into 0. The order follows the number of absences, not the
    // rate.
    db.visitRows(
        QStringLiteral("SELECT s.id, COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) || '/' || COUNT(*) "
                       "FROM attendance_records ar JOIN attendance_sessions asess ON asess.id = ar.session_id ")
            + students.arg(QStringLiteral("ar.student_id"))
            + QStringLiteral(" WHERE asess.date BETWEEN ? AND ? GROUP BY s.id HAVING "
                             "(CAST(COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) AS REAL) / COUNT(*)) * 100.0 > ? "
                             "ORDER BY COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) DESC, s.id"),
        { year, g, g, start, end, t.absence },
        add(QStringLiteral("absent ")));
    // No date limit applies here and the threshold itself is included. With a threshold of 0,
    // students without a concerning note still give no row, because the join starts from the
    // notes.
    db.visitRows(QStringLiteral("SELECT s.id, COUNT(*) FROM student_notes sn ")
            + students.arg(QStringLiteral("sn.student_id"))
            + QStringLiteral(" WHERE sn.type = 'concerning' GROUP BY s.id HAVING COUNT(*) >= ? "
                             "ORDER BY COUNT(*) DESC, s.id"),
        { year, g, g, t.notes },
        add(QStringLiteral("notes ")));
    // Missing grades: every expected student paired with each evaluation, graded or not.
    db.visitRows(QStringLiteral("SELECT e.id, COUNT(DISTINCT se.student_id) - COUNT(DISTINCT g.student_id) AS m "
                                "FROM evaluations e JOIN courses c ON c.id = e.course_id "
                                "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                                "JOIN student_enrollments se ON se.year_id = ? AND (? IS NULL OR se.class_group = ?) "
                                "AND ((se.has_pae = 0 AND (tu.id IS NULL OR tu.study_level IS NULL OR "
                                "(length(tu.study_level) > 0 AND substr(se.class_group, 1, length(tu.study_level)) "
                                "= tu.study_level))) OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM "
                                "student_path_courses spc WHERE spc.student_id = se.student_id "
                                "AND spc.year_id = se.year_id AND spc.course_id = c.id))) "
                                "JOIN students s ON s.id = se.student_id AND s.is_archived = 0 "
                                "LEFT JOIN grades g ON g.evaluation_id = e.id AND g.student_id = se.student_id "
                                "WHERE e.date BETWEEN ? AND ? GROUP BY e.id HAVING m > 0 ORDER BY m DESC, e.id"),
        { year, g, g, start, end },
        add(QStringLiteral("missing ")));
    return rows;
}

// Writes the signals in the text form and section order of the reference rows, so that two string
// lists can be compared. The at-risk list is left out, as the reference has no query for it.
QStringList signalRows(const OtherSignals& s)
{
    QStringList rows;
    // What follows the prefix of the test key is the student and course pair that the reference
    // joins with a colon. Six decimals on both sides keep tiny rounding differences in the
    // averages from mattering.
    for (const AlertItem& item : s.lowGrade) {
        rows.append(QStringLiteral("low ") + item.testKey.mid(QStringLiteral("low-grade.").size()) + QLatin1Char(' ')
            + QString::asprintf("%.6f", item.average));
    }
    for (const AlertItem& item : s.absenteeism) {
        rows.append(QStringLiteral("absent ") + item.studentId + QLatin1Char(' ') + QString::number(item.absenceCount)
            + QLatin1Char('/') + QString::number(item.totalCount));
    }
    for (const AlertItem& item : s.concerningNotes) {
        rows.append(QStringLiteral("notes ") + item.studentId + QLatin1Char(' ') + QString::number(item.count));
    }
    for (const AlertItem& item : s.missingGrades) {
        rows.append(QStringLiteral("missing ") + item.evaluationId + QLatin1Char(' ') + QString::number(item.count));
    }
    return rows;
}

} // namespace

// Over a varied year (class groups and none, an archived student, one of another year
// only, students on an individual path, a course of one level, evaluations out of the
// year, undated or without a positive maximum, marks of every status, notes of every
// type) the signals are, row for row and in order, those of the plain queries, for
// every class group and several thresholds.
TEST_F(OtherSignalsTest, TheSignalsMatchTheirPlainQueries)
{
    // The standard fixes the output of this generator for a given seed, and the plain remainder
    // avoids the library-dependent distributions, so the drawn values are the same in every run;
    // the row ids are not.
    std::mt19937 random(53);
    const auto pick = [&random](int below) { return int(random() % unsigned(below)); };
    const QStringList groups { QStringLiteral("BAC1"), QStringLiteral("BAC1A"), QStringLiteral("BAC2") };
    const QString lastYear = addYear(QStringLiteral("2024-2025"), false);
    QStringList everyone;
    const QString third = addCourse(m_year, QStringLiteral("Gravure"), QStringLiteral("GRA"));
    const QString levelled = addCourse(m_year,
        QStringLiteral("Reliure"),
        QStringLiteral("REL"),
        addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1")));
    const QStringList courses { m_course, m_other, third, levelled };
    // The special students have fixed indexes: 3 is archived, 5 is enrolled in the other year
    // only, 7 and 8 are on a path and 14 has no group. The others take the three groups in turn.
    for (int i = 0; i < 16; ++i) {
        const QString id = addStudent(QStringLiteral("Élève %1").arg(i), QStringLiteral("Léa"), {}, i == 3);
        const bool onPath = i == 7 || i == 8;
        enrol(id,
            i == 5 ? lastYear : m_year,
            i == 14 ? QVariant() : QVariant(groups[i % groups.size()]),
            QStringLiteral("pending"),
            onPath);
        if (onPath) {
            // Student 7 has the levelled course and a common one on this year's path. The rows of
            // student 8 are written for the other year, so that student is on a path this year but
            // no course expects them.
            for (const QString& course : { i == 7 ? levelled : m_other, m_course }) {
                exec(QStringLiteral(
                         "INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
                    { Uuid::generate(), id, i == 8 ? lastYear : m_year, course });
            }
        }
        everyone.append(id);
    }
    QStringList evaluations;
    const QList<QVariant> days { QStringLiteral("2025-09-15"),
        QStringLiteral("2025-10-01"),
        QStringLiteral("2025-12-20"),
        QStringLiteral("2026-03-01"), // after the year's last period
        QVariant() };
    // Four courses and five days repeat at different paces, so the ten evaluations spread over
    // different pairs of course and day.
    for (int i = 0; i < 10; ++i) {
        const QString id
            = addEvaluation(courses[i % courses.size()], QStringLiteral("E%1").arg(i), days[i % days.size()]);
        // Mixes scales of 16 and 20, so that forgetting to rescale would show. Evaluation 7 falls
        // within the year with a maximum of 0: it must be kept out of the averages yet still count
        // for missing grades.
        const double maximum = i == 7 ? 0.0 : i == 8 ? -10.0 : i % 2 ? 20.0 : 16.0;
        exec(QStringLiteral("UPDATE evaluations SET max_score = ? WHERE id = ?"), { maximum, id });
        evaluations.append(id);
    }
    for (const QString& evaluation : evaluations) {
        // Everyone may be graded, including the archived student, the one of the other year and
        // those a course does not expect, so the signals have to filter them out.
        for (const QString& someone : everyone) {
            // About one grade in four is left out to create missing ones. Scores go from 0 to 16
            // by halves, so they never exceed the smaller positive maximum.
            if (pick(4) != 0) {
                exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                                    "(?, ?, ?, ?, '2025-10-01T10:00:00Z')"),
                    { Uuid::generate(), evaluation, someone, pick(33) / 2.0 });
            }
        }
    }
    const QStringList statuses {
        QStringLiteral("absent"), QStringLiteral("present"), QStringLiteral("late"), QStringLiteral("excused")
    };
    for (int i = 0; i < 12; ++i) {
        // The last session falls after the year's end, so its records must not change the absence
        // rates.
        const QString day = i == 11 ? QStringLiteral("2026-04-01") : QStringLiteral("2025-10-%1").arg(10 + i);
        const QString session = addSession(courses[i % courses.size()], day, true, QStringLiteral("S"));
        for (const QString& someone : everyone) {
            if (pick(5) != 0) {
                exec(QStringLiteral(
                         "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                    { Uuid::generate(), session, someone, statuses[pick(4)] });
            }
        }
    }
    for (const QString& someone : everyone) {
        // Gives 0 to 4 concerning notes, on either side of the note thresholds used below. The
        // positive note added next must never be counted.
        notes(someone, pick(5));
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type) VALUES (?, ?, "
                            "'n', '2025-10-01T08:00:00Z', 'positive')"),
            { Uuid::generate(), someone });
    }

    // From the usual values to the extremes: no average exceeds 20, so 20.5 lists every one of
    // them, and an absence threshold of 0 lists anyone with a single absence.
    const QList<AlertSettings::OtherThresholds> thresholds {
        { 10.0, 20.0, 3 }, { 15.0, 5.0, 1 }, { 5.0, 50.0, 4 }, { 20.5, 0.0, 0 }
    };
    const QList<std::optional<QString>> filters {
        std::nullopt, QStringLiteral("BAC1"), QStringLiteral("BAC1A"), QStringLiteral("BAC2")
    };
    int compared = 0;
    for (const std::optional<QString>& group : filters) {
        for (const AlertSettings::OtherThresholds& t : thresholds) {
            const QString year = m_year;
            // The three lists come from the same database within one blocking read: the signals as
            // normally read, the signals under a savepoint, and the reference rows.
            const auto [got, alone, want] = m_queue->readBlocking([year, group, t](Database& db) {
                QStringList together = signalRows(OtherSignals::read(db, year, OptionFilter(), group, t));
                // Inside a transaction every part runs on this connection, the grades in one share.
                Savepoint hold(db);
                QStringList inTurn = signalRows(OtherSignals::read(db, year, OptionFilter(), group, t));
                return std::make_tuple(std::move(together), std::move(inTurn), referenceSignals(db, year, group, t));
            });
            // The lists include their order, so a difference in sorting fails as well as a wrong
            // or absent row.
            EXPECT_EQ(got, want) << "group " << group.value_or(QStringLiteral("(all)")).toStdString() << ", grade "
                                 << t.grade << ", absence " << t.absence << ", notes " << t.notes;
            EXPECT_EQ(alone, want) << "in turn, group " << group.value_or(QStringLiteral("(all)")).toStdString();
            compared += int(want.size());
        }
    }
    // Guards against a run where both sides agree only because they are empty.
    EXPECT_GT(compared, 40) << "the cases hold rows to compare";
}

// A change of threshold selects again from what was read: no read until the year,
// the class group or the alert centre's revision changes.
TEST_F(OtherSignalsTest, AThresholdChangeSelectsWithoutReadingAgain)
{
    const QString weak = student(QStringLiteral("Faible"), QStringLiteral("BAC1"));
    graded(m_course, weak, 12);
    AlertCenter::Dependencies centerDeps;
    centerDeps.queue = fixedQueue(*m_queue);
    centerDeps.settings = &m_settings;
    AlertCenter center(std::move(centerDeps));
    // Counts how often the store asks for its queue, not the SQL queries run. It is declared
    // before the store because the lambda keeps a reference to it.
    int reads = 0;
    AlertsScreenStore::Dependencies deps;
    // The lambda holds a shared pointer, so the queue stays alive as long as the store can ask for
    // it. The centre has its own access, which the counter does not see.
    std::shared_ptr<DatabaseQueue> queue = m_queue;
    deps.queue = [queue, &reads]() -> DatabaseQueue& {
        ++reads;
        return *queue;
    };
    deps.settings = &m_settings;
    deps.center = &center;
    AlertsScreenStore store(std::move(deps));

    TestSupport::await(store.loadSignals(m_year));
    EXPECT_TRUE(store.otherSignals().lowGrade.isEmpty());
    // The cost of a full load is kept as a baseline rather than fixed, so the test does not depend
    // on how many parts a load is split into.
    const int first = reads;
    EXPECT_GT(first, 0);
    m_settings.setDouble(QString::fromLatin1(AlertSettings::gradeThreshold), 15.0);
    TestSupport::await(store.loadSignals(m_year));
    EXPECT_EQ(reads, first + 1); // one look at the file's stamp, which answers with the basis kept
    // The average of 12 was not low under 10 and is under 15, so the new threshold was applied to
    // the values already read.
    ASSERT_EQ(store.otherSignals().lowGrade.size(), 1);

    // Written straight to the database without telling the centre. The second low average expected
    // below can appear only if the change of class group leads to a new read.
    graded(m_other, weak, 4);
    m_settings.setString(QString::fromLatin1(AlertSettings::groupFilter), QStringLiteral("BAC1"));
    TestSupport::await(store.loadSignals(m_year));
    EXPECT_GT(reads, first) << "another class group is read";
    EXPECT_EQ(store.otherSignals().lowGrade.size(), 2);

    const int grouped = reads;
    // Every grade becomes 2, a value absent from the earlier reads, so an average of 2.0 at the
    // end proves that the data were read again.
    exec(QStringLiteral("UPDATE grades SET score = 2"));
    // Awaited before the load, so that the load meets the new revision and does not answer from
    // what it kept.
    TestSupport::await(center.refresh()); // a new revision: the data may have changed
    TestSupport::await(store.loadSignals(m_year));
    EXPECT_GT(reads, grouped);
    ASSERT_EQ(store.otherSignals().lowGrade.size(), 2);
    EXPECT_EQ(store.otherSignals().lowGrade[0].average, 2.0);
}
