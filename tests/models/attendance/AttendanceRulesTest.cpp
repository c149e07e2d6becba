/*
 * Checks the rules behind the attendance list: cleaning labels, counting days against a deadline,
 * grouping and filtering sessions by course, and choosing a row's tone. The current day is passed
 * in as a fixed value, so results do not depend on when the tests run. Sessions carry their day as
 * text, and several cases check what happens when that text is not a valid date. One test also
 * covers the draft made from a stored session.
 */
#include <gtest/gtest.h>

#include "models/attendance/AttendanceRules.h"
#include "models/attendance/SessionDraft.h"

namespace {

// Label and flags keep their defaults; the tests count on a new session being neither confirmed
// nor an exam.
AttendanceSession session(const QString& id, const QString& course, const QString& date)
{
    AttendanceSession s;
    s.id = id;
    s.courseId = course;
    s.date = date;
    return s;
}

Course course(const QString& id, const QString& name)
{
    Course c;
    c.id = id;
    c.name = name;
    return c;
}

} // namespace

TEST(AttendanceRulesTest, LabelsLoseBlanksButKeepLineBreaks)
{
    // Tabs, the no-break space and the thin space are removed like ordinary blanks. A line break
    // stops the trimming, so in "\n Séance" the space behind it stays as well. A label of blanks
    // alone becomes empty.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("  TP 1  "), QStringLiteral("TP 1") },
        { QStringLiteral("\t\u00A0Rattrapage\u2009"), QStringLiteral("Rattrapage") },
        { QStringLiteral("Séance\n"), QStringLiteral("Séance\n") },
        { QStringLiteral("\n Séance"), QStringLiteral("\n Séance") },
        { QStringLiteral(" \t "), QString() },
    };
    for (const auto& [given, stored] : cases) {
        EXPECT_EQ(AttendanceRules::trimLabel(given), stored) << given.toStdString();
    }
}

TEST(AttendanceRulesTest, CutOffAndDaysSinceCountCalendarDays)
{
    const QDate today(2025, 3, 10);
    EXPECT_EQ(AttendanceRules::overdueCutoff(7, today), QStringLiteral("2025-03-03"));
    // 1 March is 59 days after 1 January in 2025, so 60 days back lands on the last day of 2024.
    EXPECT_EQ(AttendanceRules::overdueCutoff(60, QDate(2025, 3, 1)), QStringLiteral("2024-12-31"));
    // A future day gives a negative number. A day that cannot be read, or is empty, gives 0, the
    // same as today, so it does not look overdue.
    const QList<std::pair<QString, int>> days {
        { QStringLiteral("2025-03-10"), 0 },
        { QStringLiteral("2025-03-09"), 1 },
        { QStringLiteral("2025-03-11"), -1 },
        { QStringLiteral("2024-03-10"), 365 },
        { QStringLiteral("10/03/2025"), 0 },
        { QString(), 0 },
    };
    for (const auto& [day, expected] : days) {
        EXPECT_EQ(AttendanceRules::daysSince(day, today), expected) << day.toStdString();
    }
}

TEST(AttendanceRulesTest, DeadlineIsClampedWithSevenByDefault)
{
    // Without a setting the deadline is 7 days; a setting is held between 1 and 60.
    EXPECT_EQ(AttendanceRules::deadlineDays(std::nullopt), 7);
    EXPECT_EQ(AttendanceRules::deadlineDays(0), 1);
    EXPECT_EQ(AttendanceRules::deadlineDays(365), 60);
    EXPECT_EQ(AttendanceRules::deadlineDays(12), 12);
}

TEST(AttendanceRulesTest, GroupsByCodePointNameThenDayStably)
{
    const QList<Course> courses { course("a", QStringLiteral("algèbre")),
        course("z", QStringLiteral("Zoologie")),
        course("e", QStringLiteral("Éthique")) };
    // Sessions 1 and 3 share a course and a day, to show that they keep their input order. Session
    // 5 names a course that is not in the list, so it appears in no group.
    const QList<AttendanceSession> sessions {
        session("1", "a", "2025-10-02"),
        session("2", "z", "2025-10-01"),
        session("3", "a", "2025-10-02"),
        session("4", "a", "2025-09-30"),
        session("5", "gone", "2025-09-30"),
        session("6", "e", "2025-09-30"),
    };
    const QList<CourseSessions> groups = AttendanceRules::groupByCourse(sessions, courses);
    ASSERT_EQ(groups.size(), 3);
    // Upper case before lower case, accented letters after the plain alphabet.
    EXPECT_EQ(groups[0].course.id, QStringLiteral("z"));
    // "algèbre" sorts after "Zoologie" because lower-case letters have higher code points than
    // upper-case ones; a sort by language rules would put it first.
    EXPECT_EQ(groups[1].course.id, QStringLiteral("a"));
    EXPECT_EQ(groups[2].course.id, QStringLiteral("e"));
    QStringList ids;
    for (const AttendanceSession& s : groups[1].sessions) {
        ids.append(s.id);
    }
    EXPECT_EQ(ids, QStringList({ "4", "1", "3" }));
}

TEST(AttendanceRulesTest, ADraftOfAStoredSessionKeepsItsValues)
{
    AttendanceSession stored = session("1", "c", "2025-10-02");
    stored.label = QStringLiteral(" TP ");
    stored.isExam = true;
    // The second argument is a fallback day, used when the stored date cannot be read.
    const SessionDraft d = SessionDraft::fromSession(stored, QDate(2030, 1, 1));
    EXPECT_EQ(d.courseId, QStringLiteral("c"));
    EXPECT_EQ(d.date, QDate(2025, 10, 2));
    // The blanks are kept: making a draft does not trim the label.
    EXPECT_EQ(d.label, QStringLiteral(" TP "));
    EXPECT_TRUE(d.isExam);
    stored.date = QStringLiteral("02/10/2025");
    EXPECT_EQ(SessionDraft::fromSession(stored, QDate(2030, 1, 1)).date, QDate(2030, 1, 1));
}

TEST(AttendanceRulesTest, ListFiltersKeepTheAskedGroupsAndSessions)
{
    AttendanceSession confirmed = session("c", "a", "2025-03-01");
    confirmed.isConfirmed = true;
    const QList<CourseSessions> groups {
        { course("a", QStringLiteral("Algèbre")),
            { session("old", "a", "2024-01-01"),
                confirmed,
                session("today", "a", "2025-03-10"),
                session("tomorrow", "a", "2025-03-11") } },
        { course("b", QStringLiteral("Biologie")), { session("b1", "b", "2025-03-02") } },
    };
    const QString today = QStringLiteral("2025-03-10");
    // Writes a group as its course id, a colon and its session ids, each followed by a space. This
    // accounts for the trailing spaces in the expected texts.
    const auto ids = [](const QList<CourseSessions>& kept) {
        QStringList out;
        for (const CourseSessions& g : kept) {
            out.append(g.course.id + QLatin1Char(':'));
            for (const AttendanceSession& s : g.sessions) {
                out.last() += s.id + QLatin1Char(' ');
            }
        }
        return out;
    };
    struct Case
    {
        AttendanceRules::SessionListFilters filters;
        QStringList expected;
    };
    // The filters stand in this order: one course, a flag limiting the list to the courses that
    // follow it, and a flag for sessions still to confirm. That last flag drops the confirmed
    // session "c" and tomorrow's, but keeps today's. A group whose course is filtered out
    // disappears entirely.
    const QList<Case> cases {
        { {}, { "a:old c today tomorrow ", "b:b1 " } },
        { { QStringLiteral("b"), false, {}, false }, { "b:b1 " } },
        { { std::nullopt, true, { QStringLiteral("a") }, false }, { "a:old c today tomorrow " } },
        { { std::nullopt, true, {}, false }, {} }, // no current teacher: nothing
        { { std::nullopt, false, {}, true }, { "a:old today ", "b:b1 " } },
        { { QStringLiteral("a"), false, {}, true }, { "a:old today " } },
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ids(AttendanceRules::filterGroups(groups, cases[i].filters, today)), cases[i].expected) << i;
    }
}

TEST(AttendanceRulesTest, RowToneAndCountLabel)
{
    // Starts with every condition met and removes one at a time, which shows the order of
    // precedence: future, confirmed, exam, pending.
    const QString today = QStringLiteral("2025-03-10");
    AttendanceSession s = session("1", "a", "2025-03-11");
    s.isExam = true;
    s.isConfirmed = true;
    EXPECT_EQ(AttendanceRules::toneOf(s, today), AttendanceRules::SessionTone::Future);
    s.date = today;
    // Today no longer counts as future, so the confirmed flag decides, ahead of the exam flag that
    // is still set.
    EXPECT_EQ(AttendanceRules::toneOf(s, today), AttendanceRules::SessionTone::Confirmed);
    s.isConfirmed = false;
    EXPECT_EQ(AttendanceRules::toneOf(s, today), AttendanceRules::SessionTone::Exam);
    s.isExam = false;
    EXPECT_EQ(AttendanceRules::toneOf(s, today), AttendanceRules::SessionTone::Pending);
    // French keeps the singular for 0 as well as for 1.
    EXPECT_EQ(AttendanceRules::countLabel(0), QStringLiteral("0 séance"));
    EXPECT_EQ(AttendanceRules::countLabel(1), QStringLiteral("1 séance"));
    EXPECT_EQ(AttendanceRules::countLabel(2), QStringLiteral("2 séances"));
}
