/*
 * Fills a small school database and checks the dashboard figures computed from it, first by
 * calling the read directly, then through the loader that keeps them for a screen. The fixture
 * tests share two years: one with terms, enrolments, grades and attendance, and one with none of
 * these. The read tests vary the period, the custom range and the option filter, and compare
 * reading in parts with reading in turn. The loader tests check which figures remain after
 * overlapping loads, a failed read, or a write that lands between two reads. One test needs no
 * database and works on plain values.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "services/dashboard/DashboardStats.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// A small school: one year with two terms, two courses of the same name and one
// other course, grades, attendance and evaluations inside and outside the terms.
class DashboardStatsTest : public SchoolFixture
{
protected:
    // The expected figures in the tests are worked out from these rows, so changing a date, score
    // or status here shifts several of them at once.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2024-2025"), true);
        m_empty = addYear(QStringLiteral("2025-2026"), false);
        // Clears every period, whichever year it belongs to, so that p1 and p2 are the only ones
        // and the second year has no term at all.
        exec(QStringLiteral("DELETE FROM academic_periods"));
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "('p1', ?, 'Q1', 'Q1', '2024-09-16', '2025-01-31'),"
                            "('p2', ?, 'Q2', 'Q2', '2025-02-01', '2025-06-30')"),
            { m_year, m_year });
        m_math = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
        m_math2 = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M2"));
        m_art = addCourse(m_year, QStringLiteral("Arts"), QStringLiteral("A1"));
        // The two Maths courses get different colours to show which one the merged row keeps:
        // compared as text, #FF0000 is greater than #00FF00. Arts is left with the colour it was
        // created with.
        exec(QStringLiteral("UPDATE courses SET color = '#FF0000' WHERE id = ?"), { m_math });
        exec(QStringLiteral("UPDATE courses SET color = '#00FF00' WHERE id = ?"), { m_math2 });
        m_ann = addStudent(QStringLiteral("Ann"), QStringLiteral("A"), 1);
        m_bob = addStudent(QStringLiteral("Bob"), QStringLiteral("B"), 2);
        enrol(m_ann, m_year, {});
        enrol(m_bob, m_year, {});

        // Q1: 15/30 = 10 and 12/20; max 0 is ignored. Q2: 18/20 in Arts.
        evaluation(QStringLiteral("e1"), m_math, QStringLiteral("2024-10-01"), 30, QStringLiteral("formal"));
        evaluation(QStringLiteral("e2"), m_math2, QStringLiteral("2024-11-01"), 20, QStringLiteral("informal"));
        evaluation(QStringLiteral("e0"), m_math, QStringLiteral("2024-11-02"), 0, QStringLiteral("formal"));
        evaluation(QStringLiteral("e3"), m_art, QStringLiteral("2025-03-01"), 20, QStringLiteral("formal"));
        evaluation(QStringLiteral("undated"), m_art, {}, 20, QStringLiteral("formal"));
        grade(QStringLiteral("e1"), m_ann, 15);
        grade(QStringLiteral("e2"), m_bob, 12);
        grade(QStringLiteral("e0"), m_ann, 5);
        grade(QStringLiteral("e3"), m_ann, 18);

        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES "
                            "('s1', ?, '2024-10-01', 'S1'), ('s2', ?, '2025-03-01', 'S2')"),
            { m_math, m_art });
        // Each of the four statuses occurs exactly once, late and present in Q1, absent and
        // excused in Q2, so a narrower window or filter shows up as a count falling to 0.
        attendance(QStringLiteral("s1"), m_ann, QStringLiteral("present"));
        attendance(QStringLiteral("s1"), m_bob, QStringLiteral("late"));
        attendance(QStringLiteral("s2"), m_ann, QStringLiteral("absent"));
        attendance(QStringLiteral("s2"), m_bob, QStringLiteral("excused"));
    }

    // The date is a QVariant so that an empty one can be passed, which is stored as NULL and gives
    // an evaluation without a date.
    void evaluation(const QString& id, const QString& course, const QVariant& date, double max, const QString& type)
    {
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES "
                            "(?, ?, ?, ?, ?, ?)"),
            { id, course, QStringLiteral("Éval ") + id, type, date, max });
    }
    // The row id is the evaluation id followed by the student id, so a test can add grades without
    // inventing ids, as long as it grades each student once per evaluation.
    void grade(const QString& evaluation, const QString& student, double score)
    {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                            "(?, ?, ?, ?, '2024-10-02T10:00:00Z')"),
            { evaluation + student, evaluation, student, score });
    }
    // As with grades, the id joins session and student, which allows one record per student and
    // session.
    void attendance(const QString& session, const QString& student, const QString& status)
    {
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { session + student, session, student, status });
    }

    // The lambda captures the arguments by reference; that holds because readBlocking returns only
    // once the read has finished. Leaving out the range and filter gives the plain figures of the
    // period.
    DashboardStats read(const QString& year,
        const QString& period,
        const std::optional<DashboardRange>& range = std::nullopt,
        const OptionFilter& filter = {})
    {
        return m_queue->readBlocking(
            [&](Database& db) { return DashboardStatsRead::read(db, year, period, range, filter); });
    }

    QString m_year, m_empty, m_math, m_math2, m_art, m_ann, m_bob;
};

// A status without a slice gives 0, so callers cannot tell a missing slice from one that counts
// nothing.
int countOf(const DashboardStats& stats, AttendanceStatus status)
{
    for (const AttendanceSlice& slice : stats.attendanceTotals) {
        if (slice.status == status) {
            return slice.count;
        }
    }
    return 0;
}

TEST_F(DashboardStatsTest, WholeYearCountsEveryDatedRow)
{
    const DashboardStats stats = read(m_year, QStringLiteral("year"));
    EXPECT_EQ(stats.studentCount, 2);
    EXPECT_EQ(stats.courseCount, 3);
    // e0 is among the four: its maximum of 0 keeps its grade out of the averages but not the
    // evaluation out of the count.
    EXPECT_EQ(stats.evaluationCount, 4); // the undated one never counts
    ASSERT_TRUE(stats.globalAverage);
    // Scores are brought to a scale of 20 before averaging: 15/30 becomes 10, and with 12 and 18
    // the mean is 40 / 3, about 13.33.
    EXPECT_NEAR(*stats.globalAverage, (10.0 + 12.0 + 18.0) / 3.0, 1e-9);
    EXPECT_EQ(stats.windowStart, QStringLiteral("2024-09-16"));
    EXPECT_EQ(stats.windowEnd, QStringLiteral("2025-06-30"));
    ASSERT_EQ(stats.periods.size(), 2);
    EXPECT_EQ(stats.periods.first().id, QStringLiteral("p1"));

    // Courses sharing a name form one row with the greatest colour text.
    ASSERT_EQ(stats.courseAverages.size(), 2);
    EXPECT_EQ(stats.courseAverages.at(0).courseName, QStringLiteral("Arts"));
    EXPECT_EQ(stats.courseAverages.at(0).courseColor, QStringLiteral("#007AFF"));
    EXPECT_EQ(stats.courseAverages.at(1).courseName, QStringLiteral("Maths"));
    EXPECT_EQ(stats.courseAverages.at(1).courseColor, QStringLiteral("#FF0000"));
    // Ann's 10 in one Maths course and Bob's 12 in the other are averaged together: 22 / 2 = 11.
    EXPECT_NEAR(stats.courseAverages.at(1).average, 11.0, 1e-9);

    EXPECT_EQ(countOf(stats, AttendanceStatus::Present), 1);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Late), 1);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Absent), 1);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Excused), 1);
    ASSERT_TRUE(stats.presentRate());
    // Late counts as present and excused is left out altogether: (1 present + 1 late) / (1 present
    // + 1 late + 1 absent) gives 66.67 percent.
    EXPECT_NEAR(*stats.presentRate(), 200.0 / 3.0, 1e-9);

    QStringList recent;
    for (const RecentEval& e : stats.recentEvaluations) {
        recent << e.id;
    }
    // Newest date first. The undated evaluation is missing here too, while e0 is listed in spite
    // of its maximum of 0.
    EXPECT_EQ(recent,
        (QStringList { QStringLiteral("e3"), QStringLiteral("e0"), QStringLiteral("e2"), QStringLiteral("e1") }));
}

TEST_F(DashboardStatsTest, PeriodAndCustomRangeNarrowTheWindowButNotTheLatestEvaluations)
{
    const DashboardStats q2 = read(m_year, QStringLiteral("Q2"));
    EXPECT_EQ(q2.windowStart, QStringLiteral("2025-02-01"));
    // Only e3, dated 1 March 2025, lies in the second term, so its 18 is the whole average. The
    // list of latest evaluations and the number of students still cover the year.
    EXPECT_EQ(q2.evaluationCount, 1);
    EXPECT_NEAR(*q2.globalAverage, 18.0, 1e-9);
    EXPECT_EQ(q2.recentEvaluations.size(), 4);
    EXPECT_EQ(q2.studentCount, 2);

    // Ends picked the wrong way round are ordered.
    const DashboardStats custom = read(
        m_year, QStringLiteral("Q2"), DashboardRange { QStringLiteral("2024-10-31"), QStringLiteral("2024-10-01") });
    EXPECT_EQ(custom.windowStart, QStringLiteral("2024-10-01"));
    EXPECT_EQ(custom.windowEnd, QStringLiteral("2024-10-31"));
    EXPECT_EQ(custom.evaluationCount, 1);
    EXPECT_NEAR(*custom.globalAverage, 10.0, 1e-9);
    EXPECT_EQ(countOf(custom, AttendanceStatus::Absent), 0);
}

TEST_F(DashboardStatsTest, OptionFilterRestrictsStudentsAndTheirFigures)
{
    const DashboardStats stats = read(m_year, QStringLiteral("year"), std::nullopt, OptionFilter(QSet<int> { 1 }));
    EXPECT_EQ(stats.studentCount, 1);
    EXPECT_NEAR(*stats.globalAverage, 14.0, 1e-9); // Ann: 10 and 18
    // The only late record is Bob's, and he has option 2.
    EXPECT_EQ(countOf(stats, AttendanceStatus::Late), 0);
}

// A student without an option is shown whatever the options: the filter keeps their
// marks and records beside those of the chosen option.
TEST_F(DashboardStatsTest, OptionFilterKeepsTheStudentsWithoutAnOption)
{
    const QString cid = addStudent(QStringLiteral("Cid"), QStringLiteral("C"), {});
    enrol(cid, m_year, {});
    // Cid's 8 goes to the same evaluation as Bob's 12. The Maths average of 9 therefore shows two
    // things at once: Cid's mark was kept and Bob's was dropped, since all three together would
    // give 10.
    grade(QStringLiteral("e2"), cid, 8);
    attendance(QStringLiteral("s1"), cid, QStringLiteral("present"));
    const DashboardStats stats = read(m_year, QStringLiteral("year"), std::nullopt, OptionFilter(QSet<int> { 1 }));
    EXPECT_EQ(stats.studentCount, 2);
    ASSERT_TRUE(stats.globalAverage);
    EXPECT_NEAR(*stats.globalAverage, (10.0 + 18.0 + 8.0) / 3.0, 1e-9);
    ASSERT_EQ(stats.courseAverages.size(), 2);
    EXPECT_NEAR(stats.courseAverages.at(1).average, 9.0, 1e-9); // Maths: Ann 10, Cid 8
    // Ann and Cid are both present in s1. Bob's two records, late and excused, are the ones the
    // filter removes.
    EXPECT_EQ(countOf(stats, AttendanceStatus::Present), 2);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Absent), 1);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Late), 0);
    EXPECT_EQ(countOf(stats, AttendanceStatus::Excused), 0);
}

TEST_F(DashboardStatsTest, OptionFilterHoldingEveryOptionGivesTheUnfilteredFigures)
{
    // Without options the students are not joined; with every option they are.
    const DashboardStats all = read(m_year, QStringLiteral("year"));
    // Options 1 and 2 cover both students of the fixture, so this filter leaves nobody out and any
    // difference would come from the join itself, such as a row counted twice.
    const DashboardStats both = read(m_year, QStringLiteral("year"), std::nullopt, OptionFilter(QSet<int> { 1, 2 }));
    EXPECT_EQ(both.studentCount, all.studentCount);
    ASSERT_TRUE(both.globalAverage && all.globalAverage);
    EXPECT_NEAR(*both.globalAverage, *all.globalAverage, 1e-9);
    ASSERT_EQ(both.courseAverages.size(), all.courseAverages.size());
    for (qsizetype i = 0; i < all.courseAverages.size(); ++i) {
        EXPECT_EQ(both.courseAverages.at(i).courseName, all.courseAverages.at(i).courseName);
        EXPECT_NEAR(both.courseAverages.at(i).average, all.courseAverages.at(i).average, 1e-9);
    }
    // The lists are compared whole, so the statuses must also come in the same order.
    EXPECT_EQ(both.attendanceTotals, all.attendanceTotals);
}

// The totals are read in parts at once outside a transaction and in turn inside one:
// the same figures either way, also when the courses of one name, a course's
// evaluations and the sessions fall into different parts, with and without options.
TEST_F(DashboardStatsTest, TotalsReadInPartsAtOnceEqualThoseReadInTurn)
{
    // Adds twelve evaluations and twelve sessions on 10 to 21 December 2024, inside the first
    // term. Courses and statuses alternate with different steps (2, 3 and 4) so that neighbouring
    // rows differ, and the growing maximum of 10 + i makes each evaluation scale its scores
    // differently.
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("x%1").arg(i);
        evaluation(id,
            i % 3 == 0 ? m_math2 : m_art,
            QStringLiteral("2024-12-%1").arg(i + 10),
            10 + i,
            QStringLiteral("formal"));
        grade(id, m_ann, i);
        grade(id, m_bob, 10 - i % 4);
        const QString session = QStringLiteral("t%1").arg(i);
        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, 'T')"),
            { session, i % 2 == 0 ? m_math : m_art, QStringLiteral("2024-12-%1").arg(i + 10) });
        attendance(session, m_ann, i % 3 == 0 ? QStringLiteral("absent") : QStringLiteral("present"));
        attendance(session, m_bob, i % 4 == 0 ? QStringLiteral("late") : QStringLiteral("excused"));
    }
    // Parts run at once wherever the computer runs more than one thread.
    if (QThread::idealThreadCount() > 1) {
        // readBlocking runs outside a transaction, where the read may be split. With a single
        // hardware thread there may be nothing to split, hence the condition around this check.
        EXPECT_GT(m_queue->readBlocking([](Database& db) { return db.partsAtOnce(); }), 1);
    }
    for (const OptionFilter& filter : { OptionFilter(), OptionFilter(QSet<int> { 2 }) }) {
        // writeBlocking supplies the transaction that forces the parts to run in turn, although
        // nothing is written. The check inside has to be an EXPECT, because an ASSERT returns
        // without a value and this lambda returns the figures.
        const auto inTurn = m_queue->writeBlocking([&](Database& db) {
            EXPECT_EQ(db.partsAtOnce(), 1);
            return DashboardStatsRead::read(db, m_year, QStringLiteral("year"), std::nullopt, filter);
        });
        const DashboardStats atOnce = read(m_year, QStringLiteral("year"), std::nullopt, filter);
        ASSERT_TRUE(inTurn.globalAverage && atOnce.globalAverage);
        // Averages are compared with a tolerance, since adding floating-point numbers in another
        // order can change the last digits. Counts, names and colours have to match exactly.
        EXPECT_NEAR(*atOnce.globalAverage, *inTurn.globalAverage, 1e-9);
        ASSERT_EQ(atOnce.courseAverages.size(), inTurn.courseAverages.size());
        for (qsizetype i = 0; i < inTurn.courseAverages.size(); ++i) {
            EXPECT_EQ(atOnce.courseAverages.at(i).courseName, inTurn.courseAverages.at(i).courseName);
            EXPECT_EQ(atOnce.courseAverages.at(i).courseColor, inTurn.courseAverages.at(i).courseColor);
            EXPECT_NEAR(atOnce.courseAverages.at(i).average, inTurn.courseAverages.at(i).average, 1e-9);
        }
        EXPECT_EQ(atOnce.attendanceTotals, inTurn.attendanceTotals);
        EXPECT_EQ(atOnce.evaluationCount, inTurn.evaluationCount);
    }
    // Every record of the window counts once, whichever part read it.
    const DashboardStats all = read(m_year, QStringLiteral("year"));
    // The first 1 in each sum comes from the fixture. Of i = 0 to 11, Ann is absent at 0, 3, 6 and
    // 9 and present at the other 8; Bob is late at 0, 4 and 8 and excused at the other 9.
    EXPECT_EQ(countOf(all, AttendanceStatus::Absent), 1 + 4);
    EXPECT_EQ(countOf(all, AttendanceStatus::Late), 1 + 3);
    EXPECT_EQ(countOf(all, AttendanceStatus::Excused), 1 + 9);
    EXPECT_EQ(countOf(all, AttendanceStatus::Present), 1 + 8);
}

TEST_F(DashboardStatsTest, EmptyYearHasNoWindowAndEveryBoundOpen)
{
    const DashboardStats stats = read(m_empty, QStringLiteral("Q1"));
    EXPECT_TRUE(stats.periods.isEmpty());
    EXPECT_FALSE(stats.windowStart);
    EXPECT_FALSE(stats.windowEnd);
    // Students are counted by enrolment in the year, so this stays 0 while the evaluations,
    // limited by dates alone, are all counted.
    EXPECT_EQ(stats.studentCount, 0);
    EXPECT_EQ(stats.evaluationCount, 4); // no year condition: every dated row counts
    // Q1 was asked for, but a year without such a term falls back to the whole year.
    EXPECT_EQ(
        DashboardStatsRead::effectivePeriod(QStringLiteral("Q1"), std::nullopt, stats.periods), QStringLiteral("year"));
}

TEST(DashboardStatsRules, PresentRateEffectivePeriodAndKey)
{
    DashboardStats stats;
    // Without a record that counts there is no rate at all, rather than 0 percent. Two excused
    // records alone give the same result, as they are not part of the divisor.
    EXPECT_FALSE(stats.presentRate());
    stats.attendanceTotals = { { AttendanceStatus::Excused, 2 } };
    EXPECT_FALSE(stats.presentRate());
    stats.attendanceTotals = { { AttendanceStatus::Present, 3 },
        { AttendanceStatus::Late, 1 },
        { AttendanceStatus::Absent, 4 },
        { AttendanceStatus::Excused, 2 } };
    // (3 present + 1 late) / (3 + 1 + 4 absent) = 4 / 8; the 2 excused change nothing.
    EXPECT_DOUBLE_EQ(*stats.presentRate(), 50.0);

    AcademicPeriod q1;
    q1.type = PeriodType::Q1;
    // A term is kept only if the year has a period of that type, and any range, even one with
    // empty ends, turns the result into custom.
    EXPECT_EQ(DashboardStatsRead::effectivePeriod(QStringLiteral("Q1"), std::nullopt, { q1 }), QStringLiteral("Q1"));
    EXPECT_EQ(DashboardStatsRead::effectivePeriod(QStringLiteral("Q2"), std::nullopt, { q1 }), QStringLiteral("year"));
    EXPECT_EQ(
        DashboardStatsRead::effectivePeriod(QStringLiteral("Q1"), DashboardRange {}, { q1 }), QStringLiteral("custom"));

    // The options are written in ascending order, so the same choice listed as 5, 1, 2 or 1, 2, 5
    // gives one key. A missing year leaves its place empty and a missing range leaves just the
    // ellipsis, which keeps the four places apart.
    EXPECT_EQ(DashboardStatsRead::loadKey(QStringLiteral("y"), { 5, 1, 2 }, QStringLiteral("Q1"), std::nullopt),
        QStringLiteral("y|[1, 2, 5]|Q1|…"));
    EXPECT_EQ(
        DashboardStatsRead::loadKey(
            std::nullopt, {}, QStringLiteral("year"), DashboardRange { QStringLiteral("a"), QStringLiteral("b") }),
        QStringLiteral("|[]|year|a…b"));
}

TEST_F(DashboardStatsTest, LoaderPublishesOnlyTheNewestOfOverlappingLoads)
{
    DashboardStatsLoader loader(fixedQueue(*m_queue));
    // A loader counts as loading from the moment it is made, before any load has been asked for.
    EXPECT_TRUE(loader.isLoading());
    // The first load (the empty year) is still on the queue when the second starts.
    auto older = loader.load(m_empty, QStringLiteral("year"), std::nullopt, {});
    auto newer = loader.load(m_year, QStringLiteral("year"), std::nullopt, {});
    // Both loads are awaited before checking: the older one must have finished too, or a late
    // overwrite of the newer figures would go unnoticed.
    TestSupport::await(std::move(newer));
    TestSupport::await(std::move(older));
    EXPECT_TRUE(loader.hasLoaded());
    EXPECT_FALSE(loader.isLoading());
    EXPECT_EQ(loader.stats().studentCount, 2);

    // And the other way round: a newer empty-year load wins over an older one.
    auto first = loader.load(m_year, QStringLiteral("year"), std::nullopt, {});
    auto second = loader.load(m_empty, QStringLiteral("year"), std::nullopt, {});
    TestSupport::await(std::move(first));
    TestSupport::await(std::move(second));
    EXPECT_EQ(loader.stats().studentCount, 0);
}

TEST_F(DashboardStatsTest, LoaderWithoutYearOrWithAFailingReadShowsNoFigures)
{
    DashboardStatsLoader loader(fixedQueue(*m_queue));
    // Without a year nothing is read: the loader stops loading but does not claim to have loaded.
    TestSupport::await(loader.load(std::nullopt, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_FALSE(loader.isLoading());
    EXPECT_FALSE(loader.hasLoaded());

    TestSupport::await(loader.load(m_year, QStringLiteral("year"), std::nullopt, {}));
    ASSERT_EQ(loader.stats().studentCount, 2);
    // Good figures are loaded first so that the reset is visible. Losing this single table empties
    // everything, student count included, and the failed read still counts as loaded.
    exec(QStringLiteral("DROP TABLE attendance_records"));
    TestSupport::await(loader.load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_TRUE(loader.hasLoaded());
    EXPECT_EQ(loader.stats().studentCount, 0);
    EXPECT_FALSE(loader.stats().globalAverage);
    EXPECT_FALSE(loader.stats().windowStart);
}

TEST_F(DashboardStatsTest, LoadersOfOneMakerShareTheirFiguresUntilTheFileChanges)
{
    const DashboardStatsLoader::Factory make = DashboardStatsLoader::over(fixedQueue(*m_queue));
    QObject screen;
    DashboardStatsLoader* first = make(&screen);
    TestSupport::await(first->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    ASSERT_EQ(first->stats().studentCount, 2);

    // Written through the shared queue after the first loader's read, so the second loader, asking
    // for the same year and period, must not reuse the kept 2.
    const QString cara = addStudent(QStringLiteral("Cara"), QStringLiteral("C"), 1);
    enrol(cara, m_year, {});
    DashboardStatsLoader* second = make(&screen);
    TestSupport::await(second->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_EQ(second->stats().studentCount, 3) << "a change since the first read";
    {
        // Opens a second connection to the same file, so the change does not pass through the
        // queue. The braces close it before the next load.
        Database other(m_dir.filePath(QStringLiteral("quillbrook.db")));
        other.execute(QStringLiteral("DELETE FROM student_enrollments WHERE student_id = ?"), { cara });
    }
    TestSupport::await(first->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_EQ(first->stats().studentCount, 2) << "another connection's commit";
    // Going to the empty year and back checks that figures kept for one year are not shown for the
    // other.
    TestSupport::await(second->load(m_empty, QStringLiteral("year"), std::nullopt, {}));
    TestSupport::await(second->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_EQ(second->stats().studentCount, 2);
}

TEST_F(DashboardStatsTest, FiguresReadBesideTheQueueAreReadAgainWhenAWriteCameInBetween)
{
    int asked = 0;
    std::shared_ptr<DatabaseQueue> queue = m_queue;
    QString cara;
    // Stands in for the queue source and counts how often it is asked. On the second request it
    // enrols a third student before handing out the queue, which places the write between the
    // loader's first request and its read; the test on exactly 2 makes it happen once.
    const QueueSource writingMidway = [this, queue, &asked, &cara]() -> DatabaseQueue& {
        if (++asked == 2) { // the read beside the queue is asked next
            cara = addStudent(QStringLiteral("Cara"), QStringLiteral("C"), 1);
            enrol(cara, m_year, {});
        }
        return *queue;
    };
    const DashboardStatsLoader::Factory make = DashboardStatsLoader::over(writingMidway);
    QObject screen;
    DashboardStatsLoader* loader = make(&screen);
    TestSupport::await(loader->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_GT(asked, 3) << "read again on the queue";
    // Cara is included, so the figures come from a read made after her enrolment.
    EXPECT_EQ(loader->stats().studentCount, 3);

    // Kept under the stamp of that second read: shown again while nothing is written.
    const int before = asked;
    TestSupport::await(loader->load(m_year, QStringLiteral("year"), std::nullopt, {}));
    EXPECT_EQ(asked, before + 1) << "only the stamp is read";
    EXPECT_EQ(loader->stats().studentCount, 3);
}

} // namespace
