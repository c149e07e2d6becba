/*
 * Checks the calculations and French wording behind the weekly timetable on hand-made values, with
 * no database or widget. The builders below make slots, periods and teachers. The grid tests pass
 * slots to compute and then question the grid it returns, while the group test chains its calls:
 * the slots of a group give entries, entries give clashes, and a clash is worded with the same
 * slots. Slots carry their times as text such as "08:30", whereas the geometry and the group
 * entries count minutes from midnight, so 08:30 is 510 there.
 */
#include <gtest/gtest.h>

#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridGeometry.h"

namespace {

// Days count from Monday as 1, so 6 is Saturday and 7 Sunday. Start and end are taken as given,
// without a check, which lets a test pass reversed or unreadable times.
GridSlot slot(const QString& id,
    int day,
    const QString& start,
    const QString& end,
    const QString& code = QStringLiteral("MATH101"))
{
    GridSlot grid;
    grid.slot.id = id;
    grid.slot.courseId = QStringLiteral("c-") + code;
    grid.slot.dayOfWeek = day;
    grid.slot.startTime = start;
    grid.slot.endTime = end;
    grid.courseCode = code;
    grid.courseName = QStringLiteral("Analyse");
    return grid;
}

// Takes the times in minutes and writes them twice, as text in the grid slot and as numbers in the
// entry, so both halves describe the same hours: 600 becomes "10:00" in one and stays 600 in the
// other.
PeriodSlot periodSlot(const QString& id,
    const QString& code,
    std::optional<int> level,
    QList<int> options,
    std::optional<QString> letter,
    int day,
    int start,
    int end)
{
    PeriodSlot p;
    p.grid = slot(id, day, ScheduleTexts::clock(start), ScheduleTexts::clock(end), code);
    // Filled by position: the order here must follow the declaration order of the entry's fields.
    p.entry = { id, level, options, letter, day, start, end };
    return p;
}

// The dates are ISO text, year first, so their alphabetical order is also their order in time.
AcademicPeriod period(const QString& id, const QString& start, const QString& end, PeriodType type = PeriodType::Q1)
{
    AcademicPeriod p;
    p.id = id;
    p.startDate = start;
    p.endDate = end;
    p.type = type;
    return p;
}

// No value for inactive means an active teacher; a date means one who has left.
Teacher teacher(const QString& id, std::optional<QString> inactive = std::nullopt)
{
    Teacher t;
    t.id = id;
    t.firstName = id;
    t.lastName = id;
    t.inactiveSince = inactive;
    return t;
}

} // namespace

// One input and the whole hours, first and last, that the grid must then span.
struct HourCase
{
    QList<GridSlot> slots;
    int lo;
    int hi;
};

class GridHoursTest : public ::testing::TestWithParam<HourCase>
{
};

TEST_P(GridHoursTest, TheBandCoversEightToSixAndEveryDrawnWeekdaySlot)
{
    const auto grid = WeekGridGeometry::compute(GetParam().slots);
    EXPECT_EQ(grid.lo, GetParam().lo);
    EXPECT_EQ(grid.hi, GetParam().hi);
}

// The band starts from 8 to 18 and can only grow, by whole hours: 07:30 pulls the start down to 7
// and 18:10 pushes the end up to 19, while an end at exactly 18:00 adds nothing.
INSTANTIATE_TEST_SUITE_P(Cases,
    GridHoursTest,
    ::testing::Values(HourCase { {}, 8, 18 },
        HourCase { { slot("a", 6, "06:00", "22:00") }, 8, 18 }, // Saturday plays no part
        HourCase { { slot("a", 1, "07:30", "09:00") }, 7, 18 },
        HourCase { { slot("a", 2, "16:00", "18:10") }, 8, 19 },
        HourCase { { slot("a", 2, "16:00", "18:00") }, 8, 18 },
        HourCase { { slot("a", 3, "7h", "09:00"), slot("b", 3, "10:00", "06:00") }, 8, 18 })); // unread, reversed

TEST(WeekGridGeometryTest, HalfHoursAreTakenOnlyByOverlapAndCreationProposesAnHourWithinTheGrid)
{
    const auto grid = WeekGridGeometry::compute({ slot("a", 1, "08:00", "09:30"), slot("bad", 1, "10:00", "10:00") });
    EXPECT_TRUE(WeekGridGeometry::covered(grid, 1, 9 * 60)); // 09:00 overlaps
    EXPECT_FALSE(WeekGridGeometry::covered(grid, 1, 9 * 60 + 30)); // 09:30 only touches
    EXPECT_FALSE(WeekGridGeometry::covered(grid, 1, 10 * 60)); // a reversed slot covers nothing
    EXPECT_FALSE(WeekGridGeometry::covered(grid, 2, 8 * 60));
    // The proposal takes no day, so it depends on the grid's end and not on the slots: 08:00 is
    // taken on Monday and still gives 60, while 17:30 gives the 30 minutes left before 18:00.
    EXPECT_EQ(WeekGridGeometry::creationDuration(grid, 8 * 60), 60);
    EXPECT_EQ(WeekGridGeometry::creationDuration(grid, 17 * 60 + 30), 30);
    // Ten hours from 8 to 18, in halves, make 20 cells. The slot of no length gets no block, so
    // Monday has one.
    EXPECT_EQ(grid.cellCount(), 20);
    EXPECT_EQ(grid.blocksOf(1).size(), 1);
}

TEST(WeekGridGeometryTest, OverlappingSlotsShareTheColumnAndTinyBlocksKeepAMinimumSize)
{
    auto grid = WeekGridGeometry::compute({ slot("a", 1, "08:00", "10:00"),
        slot("b", 1, "09:00", "11:00"),
        slot("c", 2, "08:00", "10:00"),
        slot("d", 2, "10:00", "12:00"),
        slot("e", 3, "08:00", "08:10") });
    const auto& monday = grid.blocksOf(1);
    ASSERT_EQ(monday.size(), 2);
    EXPECT_EQ(monday.at(0).laneCount, 2);
    EXPECT_EQ(monday.at(1).lane, 1);
    // Two lanes share 200, so the second starts at 100; a margin of 2 on each side gives x 102 and
    // width 96. At 48 an hour, 09:00 lies 48 below the top and two hours take 96; a margin of 1
    // above and below gives y 49 and height 94.
    const QRectF second = WeekGridGeometry::blockRect(grid, monday.at(1), 200, 48);
    EXPECT_DOUBLE_EQ(second.x(), 102);
    EXPECT_DOUBLE_EQ(second.width(), 96);
    EXPECT_DOUBLE_EQ(second.y(), 49);
    EXPECT_DOUBLE_EQ(second.height(), 94);
    for (const auto& block : grid.blocksOf(2)) {
        EXPECT_EQ(block.laneCount, 1); // touching slots keep the full width
    }
    // Ten minutes at 48 an hour are 8, less than the minimum, so the block is drawn 14 high.
    const QRectF tiny = WeekGridGeometry::blockRect(grid, grid.blocksOf(3).at(0), 200, 48);
    EXPECT_DOUBLE_EQ(tiny.height(), 14);
    WeekGridGeometry::Block many = grid.blocksOf(3).at(0);
    // Forty lanes would leave 5 each, and 1 after the margins; the minimum width of 10 applies
    // instead. The block is a copy, so the grid itself keeps its lanes.
    many.laneCount = 40;
    EXPECT_DOUBLE_EQ(WeekGridGeometry::blockRect(grid, many, 200, 48).width(), 10);
}

TEST(ScheduleTextsTest, TooltipsIdentifiersAndWeekendNotices)
{
    const GridSlot math = slot("a", 1, "08:00", "10:00");
    EXPECT_EQ(ScheduleTexts::blockToolTip(math, true, {}),
        QStringLiteral("MATH101 — Analyse, lundi 08:00–10:00. Cliquez pour modifier."));
    EXPECT_EQ(ScheduleTexts::blockToolTip(math, false, {}), QStringLiteral("MATH101 — Analyse, lundi 08:00–10:00"));
    EXPECT_EQ(ScheduleTexts::blockToolTip(math, false, { QStringLiteral("Ana Zorn"), QStringLiteral("Bob Roy") }),
        QStringLiteral("MATH101 — Analyse, lundi 08:00–10:00 · Ana Zorn · Bob Roy"));
    // The identifier writes the time as four digits without a colon, 510 giving 0830, while the
    // tooltip shows 08:30.
    EXPECT_EQ(ScheduleTexts::addCellId(1, 8 * 60 + 30), QStringLiteral("schedule.grid.add.1:0830"));
    EXPECT_EQ(ScheduleTexts::addCellToolTip(1, 8 * 60 + 30), QStringLiteral("Ajouter un créneau le lundi à 08:30"));
    // French uses the singular for zero, so the plural starts at 2.
    EXPECT_EQ(ScheduleTexts::slotCount(0), QStringLiteral("0 créneau"));
    EXPECT_EQ(ScheduleTexts::slotCount(1), QStringLiteral("1 créneau"));
    EXPECT_EQ(ScheduleTexts::slotCount(2), QStringLiteral("2 créneaux"));
    EXPECT_EQ(ScheduleTexts::weekendNotice({ slot("s", 6, "08:00", "10:00", QStringLiteral("ART1")) }),
        QStringLiteral("1 créneau le week-end non affiché : ART1 (samedi 08:00–10:00)"));
    // Day 9 is no weekday, yet its slot is counted and listed with "?" for the day, so it doesn't
    // vanish silently from the screen.
    EXPECT_EQ(ScheduleTexts::weekendNotice({ slot("s", 7, "08:00", "10:00", QStringLiteral("ART1")),
                  slot("t", 9, "09:00", "10:00", QStringLiteral("ART2")) }),
        QStringLiteral("2 créneaux le week-end non affichés : ART1 (dimanche 08:00–10:00), ART2 (? 09:00–10:00)"));
}

TEST(ScheduleScreenRulesTest, TheDefaultPeriodHoldsTodayElseTheFirstByStartDate)
{
    const auto periods = ScheduleScreenRules::sortedPeriods({ period("q2", "2026-02-01", "2026-06-30", PeriodType::Q2),
        period("q1", "2025-09-15", "2026-01-31"),
        period("q1b", "2025-09-15", "2025-12-31") });
    ASSERT_EQ(periods.size(), 3);
    EXPECT_EQ(periods.at(0).id, QStringLiteral("q1")); // equal start dates keep their order
    EXPECT_EQ(periods.at(1).id, QStringLiteral("q1b"));
    // Both end days belong to a period. 2025-09-15 lies in q1 and in q1b, and the earlier in the
    // list wins; the last two dates lie outside every period and fall back to the first one.
    const std::vector<std::pair<QString, QString>> cases {
        { "2026-03-10", "q2" },
        { "2026-02-01", "q2" },
        { "2026-06-30", "q2" },
        { "2025-09-15", "q1" },
        { "2025-08-01", "q1" },
        { "2026-07-01", "q1" },
    };
    for (const auto& [today, expected] : cases) {
        EXPECT_EQ(ScheduleScreenRules::defaultPeriodId(periods, today), expected) << today.toStdString();
    }
    EXPECT_FALSE(ScheduleScreenRules::defaultPeriodId({}, QStringLiteral("2026-01-01")));
    EXPECT_EQ(ScheduleScreenRules::periodSegment(periods.at(2)), QStringLiteral("Q2"));
}

TEST(ScheduleScreenRulesTest, ColleaguesOfferedAndComparedLeaveOutThePersonalTeacherAndInactiveOnes)
{
    // The last teacher has an inactive date that is present but empty, and still counts as active.
    const QList<Teacher> teachers {
        teacher("me"), teacher("ana"), teacher("bob", QStringLiteral("2025-10-01")), teacher("cy", QString())
    };
    // Of these, "me" is the personal teacher and "gone" matches no teacher, so one colleague is
    // left to compare. The candidates are then those not yet chosen: "cy" is in the list already
    // and "bob" is inactive, which leaves "ana".
    const QStringList ids { "cy", "me", "gone" };
    QStringList compared;
    for (const Teacher& t : ScheduleScreenRules::comparedTeachers(ids, teachers, "me")) {
        compared.append(t.id);
    }
    EXPECT_EQ(compared, QStringList { "cy" });
    QStringList offered;
    for (const Teacher& t : ScheduleScreenRules::compareCandidates(ids, teachers, "me")) {
        offered.append(t.id);
    }
    EXPECT_EQ(offered, QStringList { "ana" });
    EXPECT_EQ(ScheduleScreenRules::shownTeacherIds("me", { teacher("cy") }), (QStringList { "me", "cy" }));
}

TEST(ScheduleScreenRulesTest, GroupTimetablesShowWholeLevelSlotsInEveryGroupAndNameTheirClashes)
{
    // A slot with a level and option but no letter belongs to each group of that level, so "whole"
    // appears in A and in B. The orphan has no level and so appears in neither.
    const QList<PeriodSlot> slots {
        periodSlot("whole", "ALL1", 1, { 4 }, std::nullopt, 1, 8 * 60, 10 * 60),
        periodSlot("a1", "MATH1", 1, { 4 }, QStringLiteral("A"), 1, 9 * 60, 11 * 60),
        periodSlot("a2", "PHYS1", 1, { 4 }, QStringLiteral("A"), 1, 11 * 60, 12 * 60), // touches: no clash
        periodSlot("orphan", "FREE", std::nullopt, { 4 }, std::nullopt, 6, 10 * 60, 11 * 60),
    };
    const GroupTimetable::Group a { 4, 1, QStringLiteral("A") };
    const GroupTimetable::Group b { 4, 1, QStringLiteral("B") };
    QStringList inA;
    for (const PeriodSlot& s : ScheduleScreenRules::slotsIn(slots, a)) {
        inA.append(s.id());
    }
    EXPECT_EQ(inA, (QStringList { "whole", "a1", "a2" }));
    EXPECT_EQ(ScheduleScreenRules::slotsIn(slots, b).size(), 1);
    QList<GroupTimetable::Entry> entries;
    for (const PeriodSlot& s : ScheduleScreenRules::slotsIn(slots, a)) {
        entries.append(s.entry);
    }
    // 08:00–10:00 and 09:00–11:00 overlap for one hour, but the clash covers their whole joint
    // span, 08:00–11:00. The slot starting at 11:00 stays out.
    const auto clashes = GroupTimetable::clashes(entries);
    ASSERT_EQ(clashes.size(), 1);
    EXPECT_EQ(ScheduleScreenRules::clashText(clashes.at(0), ScheduleScreenRules::slotsIn(slots, a)),
        QStringLiteral("En parallèle lundi 08:00–11:00 : ALL1, MATH1"));
    // An unknown day becomes "?" and an identifier with no matching slot is left out, so the text
    // ends after the colon.
    EXPECT_EQ(ScheduleScreenRules::clashText({ 9, 60, 120, { "gone" } }, {}),
        QStringLiteral("En parallèle ? 01:00–02:00 : "));
    EXPECT_EQ(ScheduleScreenRules::orphansNotice(slots),
        QStringLiteral("1 créneau sans groupe — cours sans niveau ou sans option : FREE (samedi 10:00–11:00)"));
    EXPECT_TRUE(ScheduleScreenRules::orphansNotice({}).isEmpty());

    const auto code = [](int option) { return option == 4 ? QStringLiteral("GR") : QStringLiteral("?%1").arg(option); };
    EXPECT_EQ(ScheduleScreenRules::groupLabel(a, code), QStringLiteral("GR1A"));
    EXPECT_EQ(ScheduleScreenRules::groupLabel({ 4, 2, std::nullopt }, code), QStringLiteral("GR2"));
    // Option 0 gives a bare "?", not the "?0" that the function above would return; option 7 keeps
    // the function's "?7", without its level.
    EXPECT_EQ(ScheduleScreenRules::groupLabel({ 0, 1, std::nullopt }, code), QStringLiteral("?"));
    EXPECT_EQ(ScheduleScreenRules::groupLabel({ 7, 5, std::nullopt }, code), QStringLiteral("?7"));

    // A group chosen in one period gives way to the first group where it is missing.
    const QList<GroupTimetable::Group> groups { a, b };
    EXPECT_EQ(ScheduleScreenRules::currentGroup(groups, b), b);
    EXPECT_EQ(ScheduleScreenRules::currentGroup({ a }, b), a);
    EXPECT_FALSE(ScheduleScreenRules::currentGroup({}, b));
}
