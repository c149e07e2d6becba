/*
 * Pins how timetable entries are split among student groups and which of them clash. A group is an
 * option, a level and perhaps a letter; groups derives the list from the entries and a callback
 * for the number of groups, ungrouped returns the entries that fit none, and belongsTo matches one
 * entry to one group. Clashes looks at days and times alone and gathers overlapping entries into
 * one record. Times are minutes from midnight throughout.
 */
#include <gtest/gtest.h>

#include "models/timetable/GroupTimetable.h"

using GroupTimetable::Clash;
using GroupTimetable::Entry;
using GroupTimetable::Group;

namespace {

// Leaves day and times at their defaults, which is enough for tests of grouping. One entry may
// carry several options and so count for several groups.
Entry entry(const char* id, std::optional<int> level, QList<int> options, std::optional<QString> letter = {})
{
    Entry e;
    e.id = QString::fromLatin1(id);
    e.level = level;
    e.options = std::move(options);
    e.subgroup = std::move(letter);
    return e;
}

// Times become minutes from midnight, 9:45 giving 585. Level and option are the same for each
// entry, so the clash cases differ by time and day alone.
Entry at(const char* id, int day, int startHour, int startMinute, int endHour, int endMinute)
{
    Entry e = entry(id, 1, { 1 });
    e.day = day;
    e.start = startHour * 60 + startMinute;
    e.end = endHour * 60 + endMinute;
    return e;
}

// Without a letter the group stands for the whole level.
Group group(int option, int level, std::optional<QString> letter = {})
{
    return Group { option, level, std::move(letter) };
}

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");

} // namespace

TEST(GroupTimetableTest, AGroupLetterNeedsAWellFormedClassGroupOfTheCourseLevel)
{
    const struct
    {
        std::optional<QString> raw;
        std::optional<int> level;
        std::optional<QString> letter;
    } cases[] = {
        { QStringLiteral("BAC1A"), 1, A },
        { QStringLiteral("BAC3H"), 3, QStringLiteral("H") },
        { QStringLiteral("BAC1A"), 2, std::nullopt },
        { QStringLiteral("BAC1I"), 1, std::nullopt },
        { QStringLiteral("bac1A"), 1, std::nullopt },
        { QStringLiteral("BAC1"), 1, std::nullopt },
        { QStringLiteral("BAC12"), 1, std::nullopt },
        { QStringLiteral("BAC4A"), 4, std::nullopt },
        { QStringLiteral("BAC1A"), std::nullopt, std::nullopt },
        { std::nullopt, 1, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupTimetable::subgroup(c.raw, c.level), c.letter)
            << c.raw.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(GroupTimetableTest, GroupsFollowTheCountsTheVisibleOptionsAndTheLettersInUse)
{
    // The callback is asked by option and level. Option 5 has a single group here and the others
    // have two.
    const auto counts = [](int option, int) { return option == 5 ? 1 : 2; };
    const auto two = [](int, int) { return 2; };
    const QList<Entry> entries { entry("x", 1, { 3, 5 }) };

    // One entry with two options and two groups each gives four groups. The empty second argument
    // means that no option is filtered out.
    EXPECT_EQ(GroupTimetable::groups(entries, {}, two),
        (QList<Group> { group(3, 1, A), group(3, 1, B), group(5, 1, A), group(5, 1, B) }));
    // A count of 1 gives one group without a letter, not a lone group A.
    EXPECT_EQ(
        GroupTimetable::groups(entries, {}, counts), (QList<Group> { group(3, 1, A), group(3, 1, B), group(5, 1) }));
    EXPECT_EQ(GroupTimetable::groups(entries, { 3 }, two), (QList<Group> { group(3, 1, A), group(3, 1, B) }));

    // A letter beyond the count keeps its own timetable; a count of 1 ignores letters.
    const QList<Entry> lettered { entry("e", 2, { 1 }, QStringLiteral("E")), entry("f", 3, { 1 }, A) };
    // Level 2 has a count of 3, giving A, B and C; E is added because an entry uses it, and D is
    // not filled in between. Level 3 has a count of 1, so the A on its entry is ignored.
    EXPECT_EQ(GroupTimetable::groups(lettered, {}, [](int, int level) { return level == 2 ? 3 : 1; }),
        (QList<Group> { group(1, 2, A),
            group(1, 2, B),
            group(1, 2, QStringLiteral("C")),
            group(1, 2, QStringLiteral("E")),
            group(1, 3) }));

    // A count of 10 is cut to 8, as the letters end at H.
    const QList<Group> ten = GroupTimetable::groups({ entry("t", 1, { 2 }) }, {}, [](int, int) { return 10; });
    ASSERT_EQ(ten.size(), 8);
    EXPECT_EQ(ten.last(), group(2, 1, QStringLiteral("H")));

    // The first has no level and the second no option, so neither makes a group. Both must come
    // back from ungrouped, in their input order, or they would drop out of sight.
    const QList<Entry> stray { entry("n", std::nullopt, { 1 }), entry("o", 1, {}), entry("k", 1, { 1 }) };
    EXPECT_EQ(GroupTimetable::groups(stray, {}, two), (QList<Group> { group(1, 1, A), group(1, 1, B) }));
    EXPECT_EQ(GroupTimetable::ungrouped(stray), (QList<Entry> { stray.at(0), stray.at(1) }));
    EXPECT_TRUE(GroupTimetable::groups({}, {}, two).isEmpty());
    EXPECT_TRUE(GroupTimetable::ungrouped({}).isEmpty());
}

TEST(GroupTimetableTest, GroupsSortByOptionLevelThenLetterWithTheWholeLevelFirst)
{
    QList<Group> groups { group(2, 1), group(1, 2, B), group(1, 2), group(1, 1, A), group(1, 2, A) };
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QList<Group> { group(1, 1, A), group(1, 2), group(1, 2, A), group(1, 2, B), group(2, 1) }));
    // No letter and an empty letter are different values: the first sorts ahead of the second, and
    // the two are not equal.
    EXPECT_LT(group(1, 1), group(1, 1, QString()));
    EXPECT_NE(group(1, 1), group(1, 1, QString()));
    EXPECT_LE(group(1, 1, A), group(1, 1, A));
    EXPECT_GT(group(1, 1, B), group(1, 1, A));
}

// Option and level must match. Letters are compared just when both sides have one, so an entry of
// A also belongs to the group of the whole level, but an entry of B does not belong to A.
TEST(GroupTimetableTest, AWholeLevelSlotBelongsToEveryGroupOfItsLevel)
{
    EXPECT_TRUE(GroupTimetable::belongsTo(entry("w", 1, { 3 }), group(3, 1, A)));
    EXPECT_TRUE(GroupTimetable::belongsTo(entry("a", 1, { 3 }, A), group(3, 1, A)));
    EXPECT_TRUE(GroupTimetable::belongsTo(entry("a", 1, { 3 }, A), group(3, 1)));
    EXPECT_FALSE(GroupTimetable::belongsTo(entry("b", 1, { 3 }, B), group(3, 1, A)));
    EXPECT_FALSE(GroupTimetable::belongsTo(entry("o", 1, { 4 }), group(3, 1, A)));
    EXPECT_FALSE(GroupTimetable::belongsTo(entry("l", 2, { 3 }), group(3, 1, A)));
}

// Entries that merely touch do not clash; one shared minute is enough. Overlap carries on through
// a third entry: Q (540 to 570) and R (585 to 660) are apart, but P (480 to 600) meets both, so
// all three form one clash from 480 to 660. Ids stand in order of start, hence m2 before m1, and
// the end is the latest one, so m3 and m4 end at 540 although m4 stops at 525.
TEST(GroupTimetableTest, ClashesAreStrictOverlapsGatheredThroughEachOther)
{
    const struct
    {
        const char* name;
        QList<Entry> entries;
        QList<Clash> clashes;
    } cases[] = {
        { "touching ends", { at("a", 1, 8, 0, 10, 0), at("b", 1, 10, 0, 12, 0) }, {} },
        { "one minute over",
            { at("a", 1, 8, 0, 10, 0), at("b", 1, 9, 59, 11, 0) },
            { Clash { 1, 480, 660, { "a", "b" } } } },
        { "through one another",
            { at("R", 1, 9, 45, 11, 0), at("P", 1, 8, 0, 10, 0), at("Q", 1, 9, 0, 9, 30) },
            { Clash { 1, 480, 660, { "P", "Q", "R" } } } },
        { "by day, then time",
            { at("t1", 2, 8, 0, 9, 0),
                at("t2", 2, 8, 0, 9, 0),
                at("m2", 1, 14, 0, 15, 0),
                at("m1", 1, 14, 30, 16, 0),
                at("m3", 1, 8, 0, 9, 0),
                at("m4", 1, 8, 30, 8, 45) },
            { Clash { 1, 480, 540, { "m3", "m4" } },
                Clash { 1, 840, 960, { "m2", "m1" } },
                Clash { 2, 480, 540, { "t1", "t2" } } } },
        { "same time on different days", { at("a", 1, 8, 0, 9, 0), at("b", 3, 8, 0, 9, 0) }, {} },
        { "up to midnight",
            { at("a", 5, 23, 0, 23, 59), at("b", 5, 23, 58, 23, 59) },
            { Clash { 5, 1380, 1439, { "a", "b" } } } },
        { "empty", {}, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupTimetable::clashes(c.entries), c.clashes) << c.name;
    }
}
