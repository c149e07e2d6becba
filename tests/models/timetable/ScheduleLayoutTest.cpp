/*
 * Pins the arithmetic for drawing a day's timetable: reading a time text as minutes from midnight,
 * placing overlapping items side by side in lanes, and choosing the hours to show. Lanes and
 * hourRange both take items whose start and end are already in minutes.
 */
#include <gtest/gtest.h>

#include "models/timetable/ScheduleLayout.h"

using ScheduleLayout::Item;
using ScheduleLayout::Placed;

namespace {

Item item(const char* id, int startHour, int startMinute, int endHour, int endMinute)
{
    return Item { QString::fromLatin1(id), startHour * 60 + startMinute, endHour * 60 + endMinute };
}

} // namespace

// The results fit a text cut at its colons with empty pieces dropped, where two whole numbers in
// range must remain. So "12::30" gives 12 * 60 + 30 = 750, while "12:30:00" has three pieces and
// fails. A plus sign passes, a leading space does not, and 24:00 is out of range.
TEST(ScheduleLayoutTest, TimeTextsReadAsMinutesOnlyWhenWellFormed)
{
    const struct
    {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        { "08:30", 510 },
        { "00:00", 0 },
        { "23:59", 1439 },
        { "8:5", 485 },
        { "12::30", 750 },
        { ":12:30:", 750 },
        { "+08:30", 510 },
        { "24:00", std::nullopt },
        { "12:60", std::nullopt },
        { "-1:30", std::nullopt },
        { "12", std::nullopt },
        { "12:30:00", std::nullopt },
        { "ab:cd", std::nullopt },
        { " 8:30", std::nullopt },
        { "8h30", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduleLayout::minutes(QString::fromLatin1(c.text)), c.minutes) << c.text;
    }
}

// Each result holds the id, the lane from 0 and the number of lanes in its group. Items are taken
// by start, then id, and get the lowest free lane. In the long case A holds lane 0 until 12:00, so
// B, C and D use lane 1 in turn, D at the very minute C ends. All four report 2 lanes, as they
// form one group.
TEST(ScheduleLayoutTest, OverlappingItemsShareLanesAndTouchingOnesDoNot)
{
    const struct
    {
        const char* name;
        QList<Item> items;
        QList<Placed> placed;
    } cases[] = {
        { "touching ends", { item("B", 10, 0, 11, 0), item("A", 9, 0, 10, 0) }, { { "A", 0, 1 }, { "B", 0, 1 } } },
        { "a lane freed at the minute it ends",
            { item("A", 9, 0, 11, 0), item("B", 10, 0, 12, 0), item("C", 11, 0, 12, 0) },
            { { "A", 0, 2 }, { "B", 1, 2 }, { "C", 0, 2 } } },
        { "one long item holds the group open",
            { item("A", 9, 0, 12, 0), item("B", 9, 30, 10, 0), item("C", 10, 30, 11, 0), item("D", 11, 0, 13, 0) },
            { { "A", 0, 2 }, { "B", 1, 2 }, { "C", 1, 2 }, { "D", 1, 2 } } },
        { "equal times ordered by id",
            { item("b", 9, 0, 10, 0), item("a", 9, 0, 10, 0) },
            { { "a", 0, 2 }, { "b", 1, 2 } } },
        { "lanes restart in each group",
            { item("A", 8, 0, 9, 0), item("B", 8, 0, 9, 0), item("C", 8, 0, 9, 0), item("D", 9, 0, 10, 0) },
            { { "A", 0, 3 }, { "B", 1, 3 }, { "C", 2, 3 }, { "D", 0, 1 } } },
        { "up to midnight", { item("A", 22, 0, 23, 59), item("B", 23, 0, 23, 59) }, { { "A", 0, 2 }, { "B", 1, 2 } } },
        { "empty", {}, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduleLayout::lanes(c.items), c.placed) << c.name;
    }
}

// The band starts from 8 to 18 and can widen but not shrink. Starts round down and ends round up,
// so 7:15 gives 7, 19:10 gives 20 and 23:59 gives 24. An end exactly on the hour adds nothing.
TEST(ScheduleLayoutTest, TheBandOfHoursGrowsByWholeHoursAroundTheItems)
{
    using ScheduleLayout::HourRange;
    EXPECT_EQ(ScheduleLayout::hourRange({ item("A", 7, 15, 9, 0), item("B", 17, 0, 19, 10) }), (HourRange { 7, 20 }));
    EXPECT_EQ(ScheduleLayout::hourRange({ item("A", 8, 0, 18, 0), item("B", 12, 0, 13, 0) }), (HourRange { 8, 18 }));
    EXPECT_EQ(ScheduleLayout::hourRange({ item("A", 0, 0, 23, 59) }), (HourRange { 0, 24 }));
    EXPECT_EQ(ScheduleLayout::hourRange({ item("A", 18, 0, 18, 1) }), (HourRange { 8, 19 }));
    EXPECT_EQ(ScheduleLayout::hourRange({}), (HourRange { 8, 18 }));
    // The second argument replaces the default band, and with no items it comes back unchanged.
    EXPECT_EQ(ScheduleLayout::hourRange({}, HourRange { 9, 12 }), (HourRange { 9, 12 }));
}
