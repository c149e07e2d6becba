/*
 * Checks the plain functions that filter evaluations and jury sessions, turn them into calendar
 * records and word their counts. No widget or database takes part: small builders make the input
 * values, and the results are compared directly. The filters keep the grouping by course or by
 * period, and the records flatten it into one list.
 */
#include <gtest/gtest.h>

#include "views/grades/GradesBrowserRules.h"
#include "views/style/Colours.h"

using namespace GradesBrowserRules;

namespace {

Course course(const QString& id, const QString& name, const QString& colour = {})
{
    Course c;
    c.id = id;
    c.name = name;
    c.color = colour;
    return c;
}

// No date means undated. The records test also passes an empty text, which has to count as undated
// too.
Evaluation evaluation(const QString& id, const QString& name, const std::optional<QString>& date = std::nullopt)
{
    Evaluation e;
    e.id = id;
    e.name = name;
    e.date = date;
    return e;
}

JurySession session(const QString& id, const QString& date = {})
{
    JurySession s;
    s.id = id;
    s.name = id;
    s.date = date;
    return s;
}

// The order of the groups is kept, so comparing the result checks the order as well as the
// content.
QStringList courseIds(const QList<CourseEvaluations>& groups)
{
    QStringList ids;
    for (const auto& g : groups) {
        ids.append(g.course.id);
    }
    return ids;
}

} // namespace

TEST(GradesBrowserRules, EvaluationFiltersNarrowByCourseThenByPersonalCourses)
{
    const QList<CourseEvaluations> groups {
        { course("art", "Art"), { evaluation("e1", "DS") } },
        { course("math", "Maths"), { evaluation("e2", "DS") } },
    };
    struct Case
    {
        const char* name;
        std::optional<QString> filter;
        bool mine;
        QSet<QString> personal;
        QStringList kept;
    };
    // Two cases are easy to get wrong. An empty personal set with "mine" on keeps nothing instead
    // of switching the filter off, and "math" with only "art" as a personal course keeps nothing
    // because both conditions must hold.
    const Case cases[] = {
        { "no filter", std::nullopt, false, {}, { "art", "math" } },
        { "one course", QString("math"), false, {}, { "math" } },
        { "a course that is gone", QString("old"), false, {}, {} },
        { "mine", std::nullopt, true, { "art" }, { "art" } },
        { "mine without personal teacher", std::nullopt, true, {}, {} },
        { "course and mine", QString("math"), true, { "art" }, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(courseIds(filterEvaluations(groups, c.filter, c.mine, c.personal)), c.kept) << c.name;
    }
}

TEST(GradesBrowserRules, MyCoursesKeepsOnlySessionsLinkedToThem)
{
    AcademicPeriod q1;
    q1.id = "q1";
    const QList<PeriodSessions> groups { { q1, { session("linked"), session("other"), session("unlinked") } } };
    // Plays the lookup from a session to its courses: one session leads to a personal course, one
    // to somebody else's, and one to no course at all.
    const auto linked = [](const QString& id) {
        if (id == "linked") {
            return QList<Course> { course("mine", "A") };
        }
        if (id == "other") {
            return QList<Course> { course("theirs", "B") };
        }
        return QList<Course> {};
    };
    const QList<PeriodSessions> mine = filterSessions(groups, true, { "mine" }, linked);
    ASSERT_EQ(mine.size(), 1);
    ASSERT_EQ(mine[0].sessions.size(), 1);
    EXPECT_EQ(mine[0].sessions[0].id, "linked");
    // A period left without sessions is dropped, so the result is an empty list and not a group
    // with nothing in it.
    EXPECT_TRUE(filterSessions(groups, true, {}, linked).isEmpty());
    // With the filter off the lookup does not matter: even the session linked to no course stays,
    // hence 3.
    EXPECT_EQ(filterSessions(groups, false, {}, linked)[0].sessions.size(), 3);
}

TEST(GradesBrowserRules, RecordsCarryDayDotAndSortKey)
{
    const QList<CalendarRecord> records = evaluationRecords({
        { course("c", "Chimie", "#112233"), { evaluation("e1", "TP", "2025-10-02"), evaluation("e2", "DS", "") } },
        { course("d", "Droit", "nope"), { evaluation("e3", "Oral") } },
    });
    // Records come out in the order of the input: "TP" precedes "DS" although its sort key is the
    // later one. Sorting is left to whoever uses the key.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].day, QString("2025-10-02"));
    EXPECT_EQ(records[0].sortKey, "Chimie|TP");
    EXPECT_EQ(records[0].dotKey, "c");
    EXPECT_EQ(records[0].dotColor, QColor("#112233"));
    EXPECT_FALSE(records[1].day); // empty date text: undated
    EXPECT_FALSE(records[2].day);
    // "nope" is not a colour, so the dot falls back to the named purple.
    EXPECT_EQ(records[2].dotColor, Colours::named(Colours::Named::Purple));

    const QList<CalendarRecord> juries = sessionRecords({ session("j", "2025-06-30"), session("k") });
    // Jury sessions have no course to take a key from, so the dot key is a fixed text.
    EXPECT_EQ(juries[0].dotKey, "jury");
    EXPECT_EQ(juries[0].day, QString("2025-06-30"));
    EXPECT_FALSE(juries[1].day);
}

TEST(GradesBrowserRules, CountsAndModes)
{
    // French keeps the singular for zero; the plural starts at two.
    EXPECT_EQ(evaluationCount(0), QStringLiteral("0 évaluation"));
    EXPECT_EQ(evaluationCount(1), QStringLiteral("1 évaluation"));
    EXPECT_EQ(evaluationCount(2), QStringLiteral("2 évaluations"));
    EXPECT_EQ(juryCount(1), QStringLiteral("1 jury"));
    EXPECT_EQ(juryCount(3), QStringLiteral("3 jurys"));
    EXPECT_EQ(modeFromRaw("jurySessions"), Mode::JurySessions);
    // A text that matches no mode falls back to the evaluations, so an unknown stored value still
    // gives a usable screen.
    EXPECT_EQ(modeFromRaw("juries"), Mode::Evaluations);
    EXPECT_EQ(rawText(Mode::JurySessions), "jurySessions");
}
