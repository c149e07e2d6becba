/*
 * Checks how CrossCourseAlerts::evaluate turns a student's attendance, notes and grades into
 * alerts, and how stored events mark those alerts as resolved or active again. The helpers build
 * short records for one default student and course, and run() passes them to evaluate with default
 * thresholds unless a test sets its own. Absences in one course are covered by a table of cases;
 * the week, notes and grades rules, the order of the result and the badge have tests of their own.
 * The last test covers the date helpers. Several tests rely on the default thresholds, so changing
 * those changes what is expected here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "models/alerts/CrossCourseAlerts.h"

namespace {

const QString kStudent = QStringLiteral("s1");
const QString kCourse = QStringLiteral("c1");

// Defaults place the mark in course c1 and period q1. Passing std::nullopt as the period makes a
// mark that belongs to no period, which is not the same as leaving the argument out.
AttendanceMark mark(const QString& date,
    const QString& status,
    const QString& course = kCourse,
    const std::optional<QString>& period = QStringLiteral("q1"),
    const QString& student = kStudent)
{
    return AttendanceMark { student, course, period, date, status };
}

// Leave the course out for rules that span courses, such as notes or the week. For a rule on one
// course it must match the alert's course, or the event belongs to another alert.
AlertEvent event(AlertRule rule,
    const QString& action,
    const QString& at,
    const std::optional<QString>& course = std::nullopt,
    const QString& student = kStudent)
{
    return AlertEvent { student, rule, course, action, QStringLiteral("t1"), at, std::nullopt };
}

// The entry time is the same for all grades built here. Grades of the same day therefore tie on it
// too, and an undated grade falls back on 2025-03-01.
GradeMark grade(const QString& evaluation, const std::optional<QString>& date, double score, double max = 20)
{
    return GradeMark { kStudent,
        evaluation,
        QStringLiteral("Éval ") + evaluation,
        kCourse,
        date,
        QStringLiteral("2025-03-01T10:00:00Z"),
        score,
        max };
}

// A note counts as a colleague's unless mine is set.
NoteMark note(const QString& at, bool mine = false)
{
    return NoteMark { kStudent, at, mine };
}

// The arguments stand in another order than in evaluate: thresholds and events come before notes
// and grades, because more tests need them. Only s1 and s2 are evaluated, so marks of another
// student are ignored.
QList<CrossAlert> run(const QList<AttendanceMark>& attendance,
    const AlertThresholds& thresholds = {},
    const QList<AlertEvent>& events = {},
    const QList<NoteMark>& notes = {},
    const QList<GradeMark>& grades = {})
{
    return CrossCourseAlerts::evaluate(
        { kStudent, QStringLiteral("s2") }, attendance, notes, grades, events, thresholds);
}

// The position in the list gives the day: index 0 is 2025-03-01, index 6 is 2025-03-07. The day is
// padded to two digits to form a valid date, which limits the list to 31 entries.
QList<AttendanceMark> statuses(const QStringList& oldestFirst)
{
    QList<AttendanceMark> marks;
    for (int i = 0; i < oldestFirst.size(); ++i) {
        marks.append(mark(QStringLiteral("2025-03-%1").arg(i + 1, 2, 10, QLatin1Char('0')), oldestFirst[i]));
    }
    return marks;
}

} // namespace

// Absences in one course: the run that ends with the newest mark, else the period
// holding more than the maximum.
struct OneCourseCase
{
    // Printed when a check fails, to tell which row of the table it was.
    const char* name;
    QStringList oldestFirst;
    int seriesLength;
    int repeatedMax;
    // Empty when no alert is expected for the course; count is then not read.
    std::optional<AlertRule> rule;
    int count;
};

// Adds nothing to the base class; it ties the table below to the test through its parameter type.
class OneCourseRules : public ::testing::TestWithParam<OneCourseCase>
{
};

TEST_P(OneCourseRules, GiveTheirAlert)
{
    const OneCourseCase& c = GetParam();
    AlertThresholds t;
    t.seriesLength = c.seriesLength;
    t.repeatedMax = c.repeatedMax;
    const QList<CrossAlert> alerts = run(statuses(c.oldestFirst), t);
    QList<CrossAlert> oneCourse;
    for (const CrossAlert& a : alerts) {
        // The week rule looks across courses and has a threshold that the table does not set, so
        // its alerts are put aside before counting.
        if (a.rule != AlertRule::AbsencesWeek) {
            oneCourse.append(a);
        }
    }
    if (!c.rule) {
        EXPECT_TRUE(oneCourse.isEmpty()) << c.name;
        return;
    }
    // Exactly one alert, even where both the series and the period rule are met. The assertion
    // also stops the test before an empty list is indexed.
    ASSERT_EQ(oneCourse.size(), 1) << c.name;
    EXPECT_EQ(oneCourse[0].rule, *c.rule) << c.name;
    EXPECT_EQ(oneCourse[0].count, c.count) << c.name;
    EXPECT_EQ(oneCourse[0].courseId, kCourse);
    // Turns the position of the newest absence back into its day as statuses() assigned it. For {
    // A, A, A, P, A } the last index is 4, so the day is 2025-03-05 and the present mark in
    // between plays no part.
    const qsizetype newestAbsence = c.oldestFirst.lastIndexOf(QStringLiteral("absent"));
    EXPECT_EQ(oneCourse[0].lastDate, QStringLiteral("2025-03-%1").arg(newestAbsence + 1, 2, 10, QLatin1Char('0')))
        << c.name;
}

// One-letter statuses keep a row of the table readable as a line of days.
const QString A = QStringLiteral("absent");
const QString P = QStringLiteral("present");
const QString L = QStringLiteral("late");
const QString E = QStringLiteral("excused");

// In the third row six absences exceed the maximum of 3, but the newest run of 2 reaches its
// length, so the series is reported with 2 and not 6. In the fourth the newest run is 2, short of
// 3, and the period's 4 absences are reported instead. The length is met when reached, the maximum
// only when exceeded. A late or excused mark ends a run just as a present one does.
INSTANTIATE_TEST_SUITE_P(Table,
    OneCourseRules,
    ::testing::Values(OneCourseCase { "series at its length", { P, A, A, A }, 3, 3, AlertRule::AbsenceSeries, 3 },
        OneCourseCase { "series one short", { P, A, A }, 3, 5, std::nullopt, 0 },
        OneCourseCase {
            "series wins over six in a period", { A, A, A, A, P, A, A }, 2, 3, AlertRule::AbsenceSeries, 2 },
        OneCourseCase {
            "broken series falls back on the period", { A, A, P, A, A }, 3, 3, AlertRule::AbsencesRepeated, 4 },
        OneCourseCase { "late breaks the run", { A, A, L, A }, 2, 5, std::nullopt, 0 },
        OneCourseCase { "excused breaks the run", { A, A, A, E, A }, 2, 5, std::nullopt, 0 },
        OneCourseCase { "period at its maximum does not qualify", { A, A, A, P }, 3, 3, std::nullopt, 0 },
        OneCourseCase { "one more qualifies", { A, A, A, P, A }, 3, 3, AlertRule::AbsencesRepeated, 4 }));

TEST(CrossCourseAlerts, AbsenceWithoutPeriodCountsForTheSeriesOnly)
{
    // The newest run is 03-04 and 03-05, so 2, although the second of them has no period. The
    // maximum of 0 is already exceeded in q1 by 03-04 alone, which shows again that the series
    // comes first.
    QList<AttendanceMark> marks { mark(QStringLiteral("2025-03-01"), A, kCourse, std::nullopt),
        mark(QStringLiteral("2025-03-02"), A, kCourse, std::nullopt),
        mark(QStringLiteral("2025-03-03"), P),
        mark(QStringLiteral("2025-03-04"), A),
        mark(QStringLiteral("2025-03-05"), A, kCourse, std::nullopt) };
    AlertThresholds t;
    t.seriesLength = 2;
    t.repeatedMax = 0;
    const QList<CrossAlert> alerts = run(marks, t);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].rule, AlertRule::AbsenceSeries);
    EXPECT_EQ(alerts[0].count, 2);
}

TEST(CrossCourseAlerts, SameDayMarksKeepTheirInputOrder)
{
    AlertThresholds t;
    t.seriesLength = 1;
    t.repeatedMax = 5;
    // The later mark of the same day is the newer one.
    EXPECT_EQ(run({ mark(QStringLiteral("2025-03-01"), P), mark(QStringLiteral("2025-03-01"), A) }, t).size(), 1);
    // With the present mark last, the newest run is 0 long, and one absence stays below the
    // maximum of 5. A sort that did not keep the order of equal dates could swap the two results.
    EXPECT_TRUE(run({ mark(QStringLiteral("2025-03-01"), A), mark(QStringLiteral("2025-03-01"), P) }, t).isEmpty());
}

TEST(CrossCourseAlerts, ResolutionHoldsUntilLaterEvidence)
{
    const QList<AttendanceMark> marks = statuses({ A, A, A });
    // Student, rule and course joined by bars; this is what ties an event to its alert.
    const QString key = CrossCourseAlerts::key(kStudent, AlertRule::AbsenceSeries, kCourse);
    EXPECT_EQ(key, QStringLiteral("s1|absence_series|c1"));
    // Resolved at noon UTC on the day of the newest absence: stays resolved.
    const AlertEvent resolved
        = event(AlertRule::AbsenceSeries, QStringLiteral("resolved"), QStringLiteral("2025-03-03T12:00:00Z"), kCourse);
    QList<CrossAlert> alerts = run(marks, {}, { resolved });
    ASSERT_EQ(alerts.size(), 1);
    // A resolved alert stays in the list and carries the event that resolved it. Callers must look
    // at isActive() or the badge count, not at the size of the list.
    EXPECT_EQ(alerts[0].resolution, resolved);
    EXPECT_EQ(CrossCourseAlerts::badgeCount(alerts), 0);
    // An absence the next day makes it active again.
    QList<AttendanceMark> more = marks;
    more.append(mark(QStringLiteral("2025-03-04"), A));
    // The resolution is dated 03-03 and the newest absence is now 03-04, so the old event no
    // longer covers the alert.
    alerts = run(more, {}, { resolved });
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].isActive());
    // The latest event decides: reopened after resolved is active, resolved after reopened resolved.
    const AlertEvent reopened
        = event(AlertRule::AbsenceSeries, QStringLiteral("reopened"), QStringLiteral("2025-03-03T13:00:00Z"), kCourse);
    EXPECT_TRUE(run(marks, {}, { resolved, reopened })[0].isActive());
    const AlertEvent resolvedAgain
        = event(AlertRule::AbsenceSeries, QStringLiteral("resolved"), QStringLiteral("2025-03-03T14:00:00Z"), kCourse);
    EXPECT_FALSE(run(marks, {}, { reopened, resolvedAgain })[0].isActive());
    // Same time: the later one in the list decides; order given reversed still picks by time.
    EXPECT_TRUE(run(marks,
        {},
        { resolved,
            event(AlertRule::AbsenceSeries,
                QStringLiteral("reopened"),
                QStringLiteral("2025-03-03T12:00:00Z"),
                kCourse) })[0]
                    .isActive());
    // The 14:00 resolution is listed before the 13:00 reopening and still wins. Position in the
    // list matters just for equal times.
    EXPECT_FALSE(run(marks, {}, { resolvedAgain, reopened })[0].isActive());
    // Another student's event does not apply.
    EXPECT_TRUE(run(marks,
        {},
        { event(AlertRule::AbsenceSeries,
            QStringLiteral("resolved"),
            QStringLiteral("2025-03-03T12:00:00Z"),
            kCourse,
            QStringLiteral("s2")) })[0]
                    .isActive());
}

TEST(CrossCourseAlerts, SeveralCoursesWithinSevenDays)
{
    // Last day of the window, which covers seven days with both ends included: 03-04 to 03-10.
    const QString d = QStringLiteral("2025-03-10");
    QList<AttendanceMark> marks { mark(QStringLiteral("2025-03-04"), A, QStringLiteral("A")),
        mark(QStringLiteral("2025-03-07"), A, QStringLiteral("B")),
        mark(d, A, QStringLiteral("C")) };
    AlertThresholds t;
    // High enough that single absences in a course cannot give a series alert beside the week
    // alert.
    t.seriesLength = 5;
    QList<CrossAlert> alerts = run(marks, t);
    ASSERT_EQ(alerts.size(), 1);
    const CrossAlert& week = alerts[0];
    EXPECT_EQ(week.rule, AlertRule::AbsencesWeek);
    // The id ends with a bare bar because this rule has no course; the courses are in courseIds
    // instead.
    EXPECT_EQ(week.id, QStringLiteral("s1|absences_week|"));
    EXPECT_EQ(week.count, 3);
    EXPECT_EQ(week.firstDate, QStringLiteral("2025-03-04"));
    EXPECT_EQ(week.lastDate, d);
    EXPECT_EQ(week.courseIds, QStringList({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }));
    EXPECT_FALSE(week.courseId.has_value());

    // d - 7 falls outside the window that ends on d.
    marks[0].date = QStringLiteral("2025-03-03");
    // Only B and C are left between 03-04 and 03-10, one course short of the three needed.
    EXPECT_TRUE(run(marks, t).isEmpty());

    // Resolved: only absences after the resolution's day can reopen it.
    marks[0].date = QStringLiteral("2025-03-04");
    // Dated on the day of the newest absence, so that absence is already covered by it.
    const AlertEvent resolved
        = event(AlertRule::AbsencesWeek, QStringLiteral("resolved"), QStringLiteral("2025-03-10T18:00:00Z"));
    alerts = run(marks, t, { resolved });
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_FALSE(alerts[0].isActive());
    marks.append(mark(QStringLiteral("2025-03-11"), A, QStringLiteral("A")));
    marks.append(mark(QStringLiteral("2025-03-12"), A, QStringLiteral("B")));
    // The window ending on 03-12 still holds A, B and C, so the alert exists. After 03-10 there
    // are only A and B, too few to make it active again.
    EXPECT_FALSE(run(marks, t, { resolved })[0].isActive()) << "two later courses are not three";
    marks.append(mark(QStringLiteral("2025-03-13"), A, QStringLiteral("D")));
    alerts = run(marks, t, { resolved });
    ASSERT_EQ(alerts.size(), 1);
    // Now A, B and D all fall after the resolution's day: three courses, enough to reopen on their
    // own.
    EXPECT_TRUE(alerts[0].isActive());
    EXPECT_EQ(alerts[0].lastDate, QStringLiteral("2025-03-13"));
}

TEST(CrossCourseAlerts, ConcerningNotes)
{
    // Three notes are not enough with the default threshold; the fourth fires. The first is the
    // teacher's own, which leaves 3 of the 4 as colleagues' notes.
    const QList<NoteMark> three { note(QStringLiteral("2025-03-01T08:00:00Z"), true),
        note(QStringLiteral("2025-03-02T08:00:00Z")),
        note(QStringLiteral("2025-03-03T08:00:00Z")) };
    EXPECT_TRUE(run({}, {}, {}, three).isEmpty());
    QList<NoteMark> four = three;
    four.append(note(QStringLiteral("2025-03-05T08:00:00.250Z")));
    QList<CrossAlert> alerts = run({}, {}, {}, four);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].rule, AlertRule::Notes);
    EXPECT_EQ(alerts[0].count, 4);
    EXPECT_EQ(alerts[0].colleagueNotes, 3);
    EXPECT_EQ(alerts[0].lastDate, QStringLiteral("2025-03-05"));
    // A note one second after the resolution reopens, even on the same day.
    const AlertEvent resolved
        = event(AlertRule::Notes, QStringLiteral("resolved"), QStringLiteral("2025-03-05T08:00:00Z"));
    // Notes are compared by time, where absences are compared by day. The quarter of a second in
    // the newest note's time is enough to place it after the resolution.
    EXPECT_TRUE(run({}, {}, { resolved }, four)[0].isActive());
    four.last().createdAt = QStringLiteral("2025-03-05T07:59:59Z");
    // The newest note is now one second before the resolution, so the alert still exists but stays
    // resolved.
    EXPECT_FALSE(run({}, {}, { resolved }, four)[0].isActive());
}

TEST(CrossCourseAlerts, LowAverageOfTheLatestGrades)
{
    // The default count takes the three newest grades. The 0 dated January must stay out: with it
    // the average would be 30 / 4 = 7.5 and the alert would fire.
    AlertThresholds t;
    // 8, 12 and 10 average 10: exactly 50 % does not fire.
    const QList<GradeMark> atThreshold { grade(QStringLiteral("e1"), QStringLiteral("2025-03-01"), 8),
        grade(QStringLiteral("e2"), QStringLiteral("2025-03-02"), 12),
        grade(QStringLiteral("e3"), QStringLiteral("2025-03-03"), 10),
        grade(QStringLiteral("old"), QStringLiteral("2025-01-01"), 0) };
    EXPECT_TRUE(run({}, t, {}, {}, atThreshold).isEmpty());

    QList<GradeMark> below = atThreshold;
    below[2].score = 9.7; // average 9.9
    QList<CrossAlert> alerts = run({}, t, {}, {}, below);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].count, 3);
    // Compared with a tolerance because 9.7 has no exact binary form.
    EXPECT_NEAR(*alerts[0].average20, 9.9, 1e-9);
    // Evaluations are listed from the newest to the oldest, the reverse of the input.
    EXPECT_EQ(
        alerts[0].evaluationIds, QStringList({ QStringLiteral("e3"), QStringLiteral("e2"), QStringLiteral("e1") }));
    EXPECT_EQ(alerts[0].lastDate, QStringLiteral("2025-03-03"));

    // An undated grade sorts first; its day is that of its entry.
    below.append(grade(QStringLiteral("undated"), std::nullopt, 2));
    // The latest three are now 2, 9.7 and 12, an average of 7.9. The alert's last day follows the
    // first of them, so it moves back to the entry day 03-01 although e3 is dated 03-03.
    alerts = run({}, t, {}, {}, below);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].evaluationIds.first(), QStringLiteral("undated"));
    EXPECT_EQ(alerts[0].lastDate, QStringLiteral("2025-03-01"));

    // A count below 1 averages the newest grade alone: 18, 18 and then 4 is 13.3 over
    // three, but 4 alone.
    QList<GradeMark> newestLow = atThreshold;
    newestLow[0].score = 18;
    newestLow[1].score = 18;
    newestLow[2].score = 4;
    EXPECT_TRUE(run({}, t, {}, {}, newestLow).isEmpty());
    t.gradesCount = 0;
    alerts = run({}, t, {}, {}, newestLow);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].evaluationIds, QStringList({ QStringLiteral("e3") }));
    EXPECT_EQ(alerts[0].count, 1);
}

// Grades of one day entered in the same second: the same ones count whatever order
// they come in.
TEST(CrossCourseAlerts, TiesAmongTheLatestGradesDoNotDependOnTheirOrder)
{
    AlertThresholds t;
    // Two of three tied grades are kept, so the choice between them shows. Evaluation ids break
    // the tie: a and b stay, with an average of (2 + 4) / 2 = 3. Had c been kept, the average
    // would be 1 or 2.
    t.gradesCount = 2;
    QList<GradeMark> grades { grade(QStringLiteral("c"), QStringLiteral("2025-03-01"), 0),
        grade(QStringLiteral("a"), QStringLiteral("2025-03-01"), 2),
        grade(QStringLiteral("b"), QStringLiteral("2025-03-01"), 4) };
    for (int turn = 0; turn < 3; ++turn) {
        // Three turns put each grade first once and end on the starting order.
        std::rotate(grades.begin(), grades.begin() + 1, grades.end());
        const QList<CrossAlert> alerts = run({}, t, {}, {}, grades);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].evaluationIds, QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
        // The fallback of -1 makes a missing average fail the check instead of reading an empty
        // optional.
        EXPECT_DOUBLE_EQ(alerts[0].average20.value_or(-1), 3);
    }
}

TEST(CrossCourseAlerts, GradesWithoutAPositiveMaximumAreLeftOut)
{
    // One usable grade is fewer than the two needed, whatever the others say.
    const QList<GradeMark> grades { grade(QStringLiteral("e1"), QStringLiteral("2025-03-01"), 1),
        grade(QStringLiteral("e2"), QStringLiteral("2025-03-02"), 0, 0),
        grade(QStringLiteral("e3"), QStringLiteral("2025-03-03"), 0, -5) };
    // e1 alone stands at 1 out of 20, well under half, so it is the number of usable grades that
    // holds the alert back. A maximum of 0 could not be divided by, and a negative one would give
    // a meaningless share.
    EXPECT_TRUE(run({}, {}, {}, {}, grades).isEmpty());
}

TEST(CrossCourseAlerts, OrderActiveFirstRepeatedLastNewestFirst)
{
    AlertThresholds t;
    t.seriesLength = 2;
    t.repeatedMax = 1;
    // Four courses have absences within a few days. Keeping the week alert out matters below,
    // where courseId is read from each alert and a week alert has none.
    t.weekCourses = 10;
    QList<AttendanceMark> marks {
        // c1: a series ending on 03-05.
        mark(QStringLiteral("2025-03-04"), A, QStringLiteral("c1")),
        mark(QStringLiteral("2025-03-05"), A, QStringLiteral("c1")),
        // c2: repeated, newest 03-09.
        mark(QStringLiteral("2025-03-07"), A, QStringLiteral("c2")),
        mark(QStringLiteral("2025-03-08"), P, QStringLiteral("c2")),
        mark(QStringLiteral("2025-03-09"), A, QStringLiteral("c2")),
        mark(QStringLiteral("2025-03-10"), P, QStringLiteral("c2")),
        // c3: a series ending on 03-08, resolved.
        mark(QStringLiteral("2025-03-07"), A, QStringLiteral("c3")),
        mark(QStringLiteral("2025-03-08"), A, QStringLiteral("c3")),
        // c4: a series ending on 03-06.
        mark(QStringLiteral("2025-03-05"), A, QStringLiteral("c4")),
        mark(QStringLiteral("2025-03-06"), A, QStringLiteral("c4")),
    };
    // The resolution of c3 is later than its newest absence, so it holds.
    const QList<CrossAlert> alerts = run(marks,
        t,
        { event(AlertRule::AbsenceSeries,
            QStringLiteral("resolved"),
            QStringLiteral("2025-03-20T10:00:00Z"),
            QStringLiteral("c3")) });
    QStringList order;
    for (const CrossAlert& a : alerts) {
        order.append(*a.courseId);
    }
    // c4 comes before c1 because 03-06 is newer than 03-05. c2 follows them despite its newer
    // 03-09, since repeated absences rank after a series. c3 is last because it is resolved,
    // although its 03-08 is newer than both other series.
    EXPECT_EQ(
        order, QStringList({ QStringLiteral("c4"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3") }));
    // Three alerts are active but the badge shows 2: repeated absences in c2 are listed without
    // being counted.
    EXPECT_EQ(CrossCourseAlerts::badgeCount(alerts), 2);
}

TEST(CrossCourseAlerts, OnlyTheGivenStudentsCount)
{
    // Four absences in a row would fire, but no student is asked for.
    EXPECT_TRUE(CrossCourseAlerts::evaluate({}, statuses({ A, A, A, A }), {}, {}, {}, {}).isEmpty());
    EXPECT_EQ(CrossCourseAlerts::badgeCount({}), 0);
    QList<AttendanceMark> other = statuses({ A, A, A });
    for (AttendanceMark& m : other) {
        // A student whose marks are present but who is not in the list given by run().
        m.studentId = QStringLiteral("someone else");
    }
    EXPECT_TRUE(run(other).isEmpty());
}

TEST(CrossCourseAlerts, DayTexts)
{
    using namespace CrossCourseAlerts;
    EXPECT_EQ(day(QStringLiteral("2025-03-14")), QStringLiteral("2025-03-14"));
    // Checks that a timestamp is reduced to a ten-character day, without fixing which day it is.
    EXPECT_EQ(day(QStringLiteral("2025-03-14T10:00:00+00:00")).size(), 10);
    EXPECT_EQ(day(QStringLiteral("junk")), QStringLiteral("junk"));
    // Six days back from 5 March crosses 29 February in 2024 and reaches the 28th; the next line
    // has no leap day and reaches the 27th.
    EXPECT_EQ(addingDays(-6, QStringLiteral("2024-03-05")), QStringLiteral("2024-02-28"));
    EXPECT_EQ(addingDays(-6, QStringLiteral("2025-03-05")), QStringLiteral("2025-02-27"));
    // Missing zeros are accepted on the way in and added on the way out. A text without three
    // numeric parts comes back unchanged, as the next two lines show.
    EXPECT_EQ(addingDays(1, QStringLiteral("2025-3-5")), QStringLiteral("2025-03-06"));
    EXPECT_EQ(addingDays(1, QStringLiteral("2025-03")), QStringLiteral("2025-03"));
    EXPECT_EQ(addingDays(1, QStringLiteral("a-b-c")), QStringLiteral("a-b-c"));
    // 10:00 at +02:00 is 08:00 UTC, one second after the other time. Compared as plain text, the
    // next line would wrongly come out as later, since "10" follows "08".
    EXPECT_TRUE(isLater(QStringLiteral("2025-03-01T10:00:00+02:00"), QStringLiteral("2025-03-01T07:59:59Z")));
    EXPECT_FALSE(isLater(QStringLiteral("2025-03-01T10:00:00+02:00"), QStringLiteral("2025-03-01T08:00:01Z")));
    // Texts that are not times are compared as text.
    EXPECT_TRUE(isLater(QStringLiteral("b"), QStringLiteral("a")));
}
