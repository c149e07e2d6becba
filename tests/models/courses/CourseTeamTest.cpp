/*
 * Checks the rules for the teachers linked to a course: their order, the current school year, who
 * may write today, whether the days of a link fit its year, the labels shown, and what moves on to
 * another year. Small builders turn short literals into links and year spans, and most rules are
 * tables of cases run by one parameterised test. Days are year-month-day texts, and a missing day
 * is an empty optional. The writers check builds on the current year, so a change in how that year
 * is picked also changes who may write.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QList>
#include <QSet>
#include <QString>

#include "models/courses/CourseTeam.h"

namespace {

using Day = std::optional<QString>;

// The teacher comes first here because it varies most, while TeamLink itself starts with the
// course. The defaults give a titulaire of course c1 in year y1 without days, so a case spells out
// only what it is about.
TeamLink link(const char* teacher,
    TeacherRole role = TeacherRole::Titulaire,
    Day start = std::nullopt,
    Day end = std::nullopt,
    const char* course = "c1",
    const char* year = "y1")
{
    return TeamLink {
        QString::fromUtf8(course), QString::fromUtf8(teacher), QString::fromUtf8(year), role, start, end
    };
}

// Either bound may be missing, which the current year and the fit check treat differently: the
// first leaves such a year out, the second takes the missing side as open.
YearSpan span(const char* id, Day start, Day end)
{
    return YearSpan { QString::fromUtf8(id), start, end };
}

// Passes the text through without reading it as a date, so malformed days reach the tested code
// unchanged. The tables also use it for expected ids and labels.
QString day(const char* text)
{
    return QString::fromUtf8(text);
}

// Keeps the order and any repeated ids, so the comparison sees the exact sequence.
QStringList teachers(const QList<TeamLink>& links)
{
    QStringList ids;
    for (const TeamLink& l : links) {
        ids.append(l.teacherId);
    }
    return ids;
}

constexpr TeacherRole T = TeacherRole::Titulaire;
constexpr TeacherRole S = TeacherRole::Suppleant;

} // namespace

TEST(TeacherRoleTest, StoredTextsAndFrenchLabelsInPickerOrder)
{
    // The list comparison covers the order as well as the contents.
    ASSERT_EQ(TeacherRoles::all(), (QList<TeacherRole> { T, S }));
    EXPECT_EQ(enumText(T), QStringLiteral("titulaire"));
    EXPECT_EQ(enumText(S), QStringLiteral("suppleant"));
    EXPECT_EQ(label(T), QStringLiteral("titulaire"));
    // The label has an accent and the ending "(e)" that the enum text lacks, so the two texts are
    // not interchangeable.
    EXPECT_EQ(label(S), QStringLiteral("suppléant(e)"));
}

TEST(CourseTeamOrderTest, TitulairesByIdThenSubstitutesByStartDayThenId)
{
    // Start days do not move titulaires: t-a comes before t-b although it starts a year later.
    // Among substitutes the one without a start day comes first. Then s-a and s-b share 2024-10-01
    // and are split by id, and s-late follows with November.
    const QList<TeamLink> input {
        link("s-late", S, day("2024-11-01")),
        link("t-b", T, day("2024-01-01")),
        link("s-b", S, day("2024-10-01")),
        link("s-none", S),
        link("t-a", T, day("2025-01-01")),
        link("s-a", S, day("2024-10-01"), day("2024-12-01")),
    };
    EXPECT_EQ(teachers(CourseTeam::ordered(input)), (QStringList { "t-a", "t-b", "s-none", "s-a", "s-b", "s-late" }));
}

TEST(CourseTeamOrderTest, EqualTeacherIdsKeepTheirInputOrder)
{
    // Three links of one teacher that differ only in the course, given as c2, c1, c3. An unstable
    // sort, or a tie-break on the course, could change that order.
    const QList<TeamLink> input {
        link("t", T, std::nullopt, std::nullopt, "c2"),
        link("t", T, std::nullopt, std::nullopt, "c1"),
        link("t", T, std::nullopt, std::nullopt, "c3"),
    };
    const QList<TeamLink> out = CourseTeam::ordered(input);
    // Compares whole links, since the teacher ids alone would look the same in any order.
    EXPECT_EQ(out, input);
}

// One row of the current year table. An expected value without content means that no year is
// current.
struct CurrentYearCase
{
    const char* name;
    const char* today;
    QList<YearSpan> years;
    std::optional<QString> expected;
};

class CurrentYearTest : public ::testing::TestWithParam<CurrentYearCase>
{
};

TEST_P(CurrentYearTest, PicksTheYearOfToday)
{
    const CurrentYearCase& c = GetParam();
    EXPECT_EQ(CourseTeam::currentYearId(day(c.today), c.years), c.expected) << c.name;
}

// The two years leave July and August 2025 uncovered, and the cases use that gap to test a day
// between two years.
const YearSpan y2024 = span("y2024", day("2024-09-01"), day("2025-06-30"));
const YearSpan y2025 = span("y2025", day("2025-09-01"), day("2026-06-30"));

// A year that contains today wins, with both bounds included. If several do, the later start
// decides, then the greater id. If none does, the year that ended last is taken, then the latest
// start, then the greater id: in the case with equal ends, c drops out for its earlier start and b
// beats a. A year that has not begun is not chosen, so 2025-07-01 still gives y2024.
INSTANTIATE_TEST_SUITE_P(Cases,
    CurrentYearTest,
    ::testing::Values(
        CurrentYearCase { "no period anywhere", "2025-01-10", { span("a", {}, {}), span("b", {}, {}) }, {} },
        CurrentYearCase { "every year starts later", "2024-08-31", { y2024, y2025 }, {} },
        CurrentYearCase { "inside a year", "2025-01-10", { y2024, y2025 }, day("y2024") },
        CurrentYearCase { "first day", "2024-09-01", { y2025, y2024 }, day("y2024") },
        CurrentYearCase { "last day", "2025-06-30", { y2024, y2025 }, day("y2024") },
        CurrentYearCase { "after the last day, before the next", "2025-07-01", { y2024, y2025 }, day("y2024") },
        CurrentYearCase { "next year's first day", "2025-09-01", { y2024, y2025 }, day("y2025") },
        CurrentYearCase { "two containing: later start wins",
            "2025-01-10",
            { span("b", day("2024-09-01"), day("2025-06-30")), span("a", day("2024-10-01"), day("2025-02-01")) },
            day("a") },
        CurrentYearCase { "two containing with equal starts: greater id",
            "2025-01-10",
            { span("b", day("2024-09-01"), day("2025-06-30")), span("a", day("2024-09-01"), day("2025-08-30")) },
            day("b") },
        CurrentYearCase { "ended: latest end wins",
            "2026-01-01",
            { span("long", day("2023-09-01"), day("2025-08-01")), span("short", day("2024-09-01"), day("2025-06-30")) },
            day("long") },
        CurrentYearCase { "ended with equal ends: latest start, then greater id",
            "2026-01-01",
            { span("a", day("2024-09-01"), day("2025-06-30")),
                span("c", day("2023-09-01"), day("2025-06-30")),
                span("b", day("2024-09-01"), day("2025-06-30")) },
            day("b") },
        CurrentYearCase { "a year with only one bound takes no part",
            "2025-01-10",
            { span("open", day("2024-01-01"), {}), y2024 },
            day("y2024") }));

// The inactive set holds teacher ids, and so does the expected set, which therefore ignores the
// order of the links.
struct WritersCase
{
    const char* name;
    QList<TeamLink> links;
    QSet<QString> inactive;
    QSet<QString> expected;
};

class WritersTest : public ::testing::TestWithParam<WritersCase>
{
};

TEST_P(WritersTest, LinkedActiveTeachersWhoseDaysContainToday)
{
    const WritersCase& c = GetParam();
    // Today is fixed at 2025-01-10, so y2024 is the current year in every row and a link of y2025
    // gives no writer.
    EXPECT_EQ(
        CourseTeam::writers(QStringLiteral("c1"), c.links, day("2025-01-10"), { y2024, y2025 }, c.inactive), c.expected)
        << c.name;
}

// Both days of a link are included: starting or ending on 2025-01-10 still counts, while a start
// on the 11th or an end on the 9th does not. A missing day leaves that side open. Role makes no
// difference, but an inactive teacher is left out even as titulaire.
INSTANTIATE_TEST_SUITE_P(Cases,
    WritersTest,
    ::testing::Values(WritersCase { "titulaire and substitute without days",
                          { link("t", T, {}, {}, "c1", "y2024"), link("s", S, {}, {}, "c1", "y2024") },
                          {},
                          { "t", "s" } },
        WritersCase { "starts today", { link("s", S, day("2025-01-10"), {}, "c1", "y2024") }, {}, { "s" } },
        WritersCase { "ends today", { link("s", S, {}, day("2025-01-10"), "c1", "y2024") }, {}, { "s" } },
        WritersCase { "starts after today", { link("s", S, day("2025-01-11"), {}, "c1", "y2024") }, {}, {} },
        WritersCase { "ended before today", { link("t", T, {}, day("2025-01-09"), "c1", "y2024") }, {}, {} },
        WritersCase { "inactive titulaire", { link("t", T, {}, {}, "c1", "y2024") }, { "t" }, {} },
        WritersCase { "another year", { link("t", T, {}, {}, "c1", "y2025") }, {}, {} },
        WritersCase { "another course", { link("t", T, {}, {}, "c2", "y2024") }, {}, {} }));

TEST(CourseTeamWritersTest, NoCurrentYearMeansNoWriter)
{
    const QList<TeamLink> links { link("t", T, {}, {}, "c1", "y2024") };
    // The link itself matches the course and the year, so only the missing current year can empty
    // the result. On 2024-08-01 the year y2024 has not begun, and the next call passes no years at
    // all.
    EXPECT_TRUE(CourseTeam::writers(QStringLiteral("c1"), links, day("2024-08-01"), { y2024 }, {}).isEmpty());
    EXPECT_TRUE(CourseTeam::writers(QStringLiteral("c1"), links, day("2025-01-10"), {}, {}).isEmpty());
}

// A missing year is a case of its own, apart from a year that exists without bounds.
struct FitsCase
{
    Day start;
    Day end;
    std::optional<YearSpan> year;
    bool fits;
};

class FitsYearTest : public ::testing::TestWithParam<FitsCase>
{
};

TEST_P(FitsYearTest, EveryDayWithinTheYearBounds)
{
    const FitsCase& c = GetParam();
    // The rows have no name, so a failure prints the two days, with a dash for a missing one.
    EXPECT_EQ(CourseTeam::fitsYear(link("s", S, c.start, c.end), c.year), c.fits)
        << c.start.value_or("-").toStdString() << " " << c.end.value_or("-").toStdString();
}

// Each given day is held against both bounds, not only its own side: a lone start on 2025-07-01
// fails because it lies past the end of the year, and a lone end on 2024-08-31 fails because it
// lies before the start. With no year, or on the side of a missing bound, nothing is refused.
INSTANTIATE_TEST_SUITE_P(Cases,
    FitsYearTest,
    ::testing::Values(FitsCase { day("1999-01-01"), day("2099-01-01"), std::nullopt, true },
        FitsCase { {}, {}, y2024, true },
        FitsCase { day("2024-09-01"), day("2025-06-30"), y2024, true },
        FitsCase { day("2024-08-31"), {}, y2024, false },
        FitsCase { {}, day("2025-07-01"), y2024, false },
        FitsCase { day("2025-07-01"), {}, y2024, false },
        FitsCase { {}, day("2024-08-31"), y2024, false },
        FitsCase { day("1990-01-01"), {}, span("open", {}, day("2025-06-30")), true },
        FitsCase { day("2030-01-01"), day("2031-01-01"), span("none", {}, {}), true }));

// No label is expected when both days are missing, rather than an empty text.
struct DatesLabelCase
{
    Day start;
    Day end;
    std::optional<QString> expected;
};

class DatesLabelTest : public ::testing::TestWithParam<DatesLabelCase>
{
};

TEST_P(DatesLabelTest, ShortDaysOfTheLink)
{
    const DatesLabelCase& c = GetParam();
    EXPECT_EQ(CourseTeam::datesLabel(link("s", S, c.start, c.end)), c.expected);
}

// The label drops the year and keeps day and month as written, so "2024-9-5" gives 5/9 without
// zeros. A doubled dash is read like a single one. A text that does not yield year, month and day,
// such as "2024-09" or "15/09/2024", is shown whole.
INSTANTIATE_TEST_SUITE_P(Cases,
    DatesLabelTest,
    ::testing::Values(DatesLabelCase { day("2024-10-01"), day("2024-12-15"), day("du 01/10 au 15/12") },
        DatesLabelCase { day("2024-10-01"), {}, day("du 01/10") },
        DatesLabelCase { {}, day("2024-12-15"), day("au 15/12") },
        DatesLabelCase { {}, {}, std::nullopt },
        DatesLabelCase { day("2024-9-5"), {}, day("du 5/9") },
        DatesLabelCase { day("15/09/2024"), {}, day("du 15/09/2024") },
        DatesLabelCase { day("2024--09-15"), {}, day("du 15/09") },
        DatesLabelCase { day("2024-09"), {}, day("du 2024-09") }));

// The inactive day can be missing or empty, and both mean that the teacher is active.
struct MemberLabelCase
{
    const char* name;
    TeamLink link;
    std::optional<QString> inactiveSince;
    QString expected;
};

class MemberLabelTest : public ::testing::TestWithParam<MemberLabelCase>
{
};

TEST_P(MemberLabelTest, PartsJoinedWithMiddleDots)
{
    const MemberLabelCase& c = GetParam();
    EXPECT_EQ(CourseTeam::memberLabel(QStringLiteral("Anne Ost"), c.link, c.inactiveSince), c.expected) << c.name;
}

// The role of a titulaire appears only once the teacher is inactive, whereas that of a substitute
// appears in each case here. The parts follow a fixed order: name, role, days, inactivity. The
// inactive day keeps its year and loses its time, so "2026-02-01T08:00:00Z" becomes 01/02/2026.
INSTANTIATE_TEST_SUITE_P(Cases,
    MemberLabelTest,
    ::testing::Values(MemberLabelCase { "active titulaire without days", link("t"), {}, QStringLiteral("Anne Ost") },
        MemberLabelCase { "empty inactive day is active", link("t"), day(""), QStringLiteral("Anne Ost") },
        MemberLabelCase { "substitute with days",
            link("s", S, day("2024-10-01"), day("2024-12-15")),
            {},
            QStringLiteral("Anne Ost · suppléant(e) · du 01/10 au 15/12") },
        MemberLabelCase { "active titulaire with an end day",
            link("t", T, {}, day("2025-01-31")),
            {},
            QStringLiteral("Anne Ost · au 31/01") },
        MemberLabelCase { "inactive titulaire, date and time",
            link("t"),
            day("2026-02-01T08:00:00Z"),
            QStringLiteral("Anne Ost · titulaire · inactif depuis le 01/02/2026") },
        MemberLabelCase { "inactive substitute with a start day",
            link("s", S, day("2024-10-01")),
            day("2026-02-01"),
            QStringLiteral("Anne Ost · suppléant(e) · du 01/10 · inactif depuis le 01/02/2026") }));

TEST(CourseTeamCarryOverTest, TitulairesAlwaysAndKeptActiveSubstitutesWithoutDays)
{
    const TeamLink inactiveTitulaire = link("t-inactive", T, day("2024-09-01"), day("2025-06-30"));
    const TeamLink titulaire = link("t", T);
    const TeamLink keptSubstitute = link("s-kept", S, day("2024-10-01"), day("2024-12-15"));
    const TeamLink keptButInactive = link("s-inactive", S);
    const TeamLink notKept = link("s-other", S);
    // Same teacher as the last entry of the keep set, but it starts one day later. The set
    // compares whole links, so this one no longer matches and stays behind.
    const TeamLink editedAfterwards = link("s-edited", S, day("2024-10-02"));
    const QSet<TeamLink> keep { keptSubstitute, keptButInactive, link("s-edited", S, day("2024-10-01")) };

    // The arguments are the links, the target year, the inactive teachers and the substitutes to
    // keep. Being inactive stops a substitute even when kept, but not a titulaire.
    const QList<TeamLink> carried = CourseTeam::carryOver(
        { inactiveTitulaire, keptSubstitute, notKept, titulaire, keptButInactive, editedAfterwards },
        QStringLiteral("y2"),
        { QStringLiteral("t-inactive"), QStringLiteral("s-inactive") },
        keep);

    // Carried links take the new year and lose both days. They keep the order of the input: s-kept
    // stays ahead of t, so titulaires are not moved to the front here.
    EXPECT_EQ(carried,
        (QList<TeamLink> {
            link("t-inactive", T, {}, {}, "c1", "y2"),
            link("s-kept", S, {}, {}, "c1", "y2"),
            link("t", T, {}, {}, "c1", "y2"),
        }));
}

TEST(CourseTeamCarryOverTest, EmptyKeepSetCarriesOnlyTitulaires)
{
    // The titulaire comes from course c9 to show that the course of a link is kept and only the
    // year is replaced.
    const QList<TeamLink> carried
        = CourseTeam::carryOver({ link("s", S), link("t", T, {}, {}, "c9") }, QStringLiteral("y2"), {}, {});
    EXPECT_EQ(carried, (QList<TeamLink> { link("t", T, {}, {}, "c9", "y2") }));
}
