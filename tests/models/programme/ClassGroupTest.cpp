/*
 * Checks class groups such as BAC1A from the raw text to the lists offered for a choice. Parsing
 * splits the text into a level and an optional letter, and that result drives names, sorting, JSON
 * and column decoding. The rules then combine the number of groups per level with the groups found
 * in data. A last test runs the SQL clause that matches a group to its level in a real in-memory
 * database. The raws() and group() helpers turn groups into text and back, so the expectations can
 * be written as plain strings.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QJsonValue>

#include "db/Database.h"
#include "models/common/DataCorruptedError.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/RosterSQL.h"

namespace {

QStringList raws(const QList<ClassGroup>& groups)
{
    QStringList out;
    for (const ClassGroup& g : groups) {
        out.append(g.rawValue());
    }
    return out;
}

// Dereferences the parse result unchecked, so the text must start with a known level. An odd
// ending such as BAC1Z is fine.
ClassGroup group(const char* raw)
{
    return *ClassGroup::parse(QString::fromUtf8(raw));
}

struct ParseCase
{
    const char* raw;
    bool parses;
    StudyLevel level;
    QChar letter; // null: none
    bool wellFormed;
    const char* shortName;
    const char* displayName;
};

class ClassGroupParsing : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ClassGroupParsing, ReadsLevelLetterAndForm)
{
    const ParseCase& c = GetParam();
    const auto g = ClassGroup::parse(QString::fromUtf8(c.raw));
    // Stops here on a mismatch, because the expectations below dereference g. Rows that should not
    // parse fill the remaining columns with values that are not looked at.
    ASSERT_EQ(g.has_value(), c.parses) << c.raw;
    if (!c.parses) {
        return;
    }
    EXPECT_EQ(g->rawValue(), QString::fromUtf8(c.raw));
    EXPECT_EQ(g->level(), c.level);
    EXPECT_EQ(g->letter().has_value(), !c.letter.isNull());
    if (g->letter()) {
        EXPECT_EQ(*g->letter(), c.letter);
    }
    EXPECT_EQ(g->isWellFormed(), c.wellFormed);
    EXPECT_EQ(g->shortName(), QString::fromUtf8(c.shortName));
    EXPECT_EQ(g->displayName(), QString::fromUtf8(c.displayName));
}

// Letters run from A to H. Any other ending after a valid level still parses, but without a letter
// and as not well formed, and both names then fall back to the raw text. The level itself must
// stand at the very start in capitals, which is why "bac1a" and " BAC1A" are refused.
INSTANTIATE_TEST_SUITE_P(Table,
    ClassGroupParsing,
    ::testing::Values(ParseCase { "BAC1", true, StudyLevel::Bac1, QChar(), true, "BAC 1", "BAC 1" },
        ParseCase { "BAC1A", true, StudyLevel::Bac1, QChar('A'), true, "BAC 1A", "BAC 1 — Groupe A" },
        ParseCase { "BAC1H", true, StudyLevel::Bac1, QChar('H'), true, "BAC 1H", "BAC 1 — Groupe H" },
        ParseCase { "BAC3C", true, StudyLevel::Bac3, QChar('C'), true, "BAC 3C", "BAC 3 — Groupe C" },
        ParseCase { "BAC1I", true, StudyLevel::Bac1, QChar(), false, "BAC1I", "BAC1I" },
        ParseCase { "BAC1a", true, StudyLevel::Bac1, QChar(), false, "BAC1a", "BAC1a" },
        ParseCase { "BAC1A ", true, StudyLevel::Bac1, QChar(), false, "BAC1A ", "BAC1A " },
        ParseCase { "BAC1AB", true, StudyLevel::Bac1, QChar(), false, "BAC1AB", "BAC1AB" },
        ParseCase { "bac1a", false, StudyLevel::Bac1, QChar(), false, "", "" },
        ParseCase { " BAC1A", false, StudyLevel::Bac1, QChar(), false, "", "" },
        ParseCase { "BAC4", false, StudyLevel::Bac1, QChar(), false, "", "" },
        ParseCase { "", false, StudyLevel::Bac1, QChar(), false, "", "" }));

TEST(ClassGroup, SortsByLevelThenKindThenText)
{
    QList<ClassGroup> groups {
        group("BAC2"), group("BAC1B"), group("BAC1"), group("BAC1Z"), group("BAC1A"), group("BAC2X"), group("BAC2A")
    };
    std::sort(groups.begin(), groups.end());
    // Within a level the bare group comes first, then the lettered ones, then the malformed ones,
    // so BAC1Z stays ahead of BAC2.
    EXPECT_EQ(raws(groups), (QStringList { "BAC1", "BAC1A", "BAC1B", "BAC1Z", "BAC2", "BAC2A", "BAC2X" }));
}

TEST(ClassGroup, EqualityFollowsTheRawText)
{
    EXPECT_EQ(group("BAC1A"), ClassGroup(StudyLevel::Bac1, QChar('A')));
    // Comparing level and letter alone would make these two equal.
    EXPECT_NE(group("BAC1"), group("BAC1Z")); // same level, no letter, different text
}

TEST(ClassGroup, GroupsOfALevelForACount)
{
    // A level with fewer than two groups is not split and gives its bare group, also for 0 and
    // negative counts. Larger counts are capped at the eight letters A to H, so 12 gives eight
    // groups.
    const struct
    {
        int count;
        QStringList expected;
    } cases[] = {
        { 0, { "BAC1" } },
        { 1, { "BAC1" } },
        { -3, { "BAC1" } },
        { 3, { "BAC1A", "BAC1B", "BAC1C" } },
        { 12, { "BAC1A", "BAC1B", "BAC1C", "BAC1D", "BAC1E", "BAC1F", "BAC1G", "BAC1H" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raws(ClassGroup::groups(StudyLevel::Bac1, c.count)), c.expected) << c.count;
    }
}

TEST(ClassGroup, JsonDecodingRefusesTextsWithoutLevel)
{
    EXPECT_EQ(ClassGroup::fromJson(QJsonValue(QStringLiteral("BAC2B"))).rawValue(), QStringLiteral("BAC2B"));
    try {
        // "1A" has no level prefix. JSON decoding throws and names the text, whereas the column
        // conversion in the next test returns an empty optional for the same text.
        ClassGroup::fromJson(QJsonValue(QStringLiteral("1A")));
        FAIL() << "decoded";
    } catch (const DataCorruptedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not a class group: 1A"));
    }
}

TEST(ClassGroup, ColumnValuesConvertFromTextAndUtf8Blobs)
{
    EXPECT_EQ(ClassGroup::fromColumnValue(QVariant(QStringLiteral("BAC1A")))->rawValue(), QStringLiteral("BAC1A"));
    EXPECT_EQ(ClassGroup::fromColumnValue(QVariant(QByteArray("BAC2")))->rawValue(), QStringLiteral("BAC2"));
    // An integer is not converted to text first; the column type alone rules it out.
    EXPECT_FALSE(ClassGroup::fromColumnValue(QVariant(qint64(3))).has_value());
    EXPECT_FALSE(ClassGroup::fromColumnValue(QVariant(QStringLiteral("1A"))).has_value());
}

TEST(StudyLevel, GroupedListsSectionsInLevelOrderAndOthersLast)
{
    const QList<QString> items { "x:BAC2", "y:", "z:BAC1", "w:BAC2" };
    // The level is the part after the colon, so "y:" has none and lands in the last section. Items
    // keep their input order within a section, and BAC 3 gets no section because nothing belongs
    // to it.
    const auto sections = StudyLevels::grouped<QString>(
        items, [](const QString& s) { return StudyLevels::fromRaw(s.section(':', 1)); });
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, QStringLiteral("BAC 1"));
    EXPECT_EQ(sections[1].title, QStringLiteral("BAC 2"));
    EXPECT_EQ(sections[1].items, (QList<QString> { "x:BAC2", "w:BAC2" }));
    EXPECT_EQ(sections[2].title, QStringLiteral("Autres"));

    const auto none = StudyLevels::grouped<QString>({ "a", "b" }, [](const QString&) { return std::nullopt; });
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].title, QStringLiteral("Autres"));
}

TEST(ClassGroupRules, GroupsOfOneStudentDependOnTheAnnualProgramme)
{
    // Only BAC1 has a count, so BAC2 and BAC3 count as not split and offer their bare group. For
    // the split level, the flag decides whether the bare BAC1 is offered next to BAC1A and BAC1B.
    const LevelCounts counts { { StudyLevel::Bac1, 2 } };
    EXPECT_EQ(raws(ClassGroupRules::groups(counts, false)), (QStringList { "BAC1A", "BAC1B", "BAC2", "BAC3" }));
    EXPECT_EQ(raws(ClassGroupRules::groups(counts, true)), (QStringList { "BAC1", "BAC1A", "BAC1B", "BAC2", "BAC3" }));
}

TEST(ClassGroupRules, CommonGroupsLeaveOutWhatOneStudentLacks)
{
    const LevelCounts counts { { StudyLevel::Bac1, 2 } };
    // The result is what both students can have: bare BAC1 is open to the first one only, so it
    // drops out. No students at all gives no groups.
    EXPECT_EQ(raws(ClassGroupRules::commonGroups({ { counts, true }, { counts, false } })),
        (QStringList { "BAC1A", "BAC1B", "BAC2", "BAC3" }));
    EXPECT_TRUE(ClassGroupRules::commonGroups({}).isEmpty());
}

TEST(ClassGroupRules, OfferedGroupsKeepBareGroupsAndDataGroups)
{
    const LevelCounts split { { StudyLevel::Bac1, 2 }, { StudyLevel::Bac2, 2 }, { StudyLevel::Bac3, 3 } };
    // Unlike the groups of one student, this list keeps the bare group of each split level. The
    // group from the data is added even though it is malformed, and it sorts after BAC2B.
    EXPECT_EQ(raws(ClassGroupRules::offeredGroups({ split }, QList<ClassGroup> { group("BAC2X") })),
        (QStringList {
            "BAC1", "BAC1A", "BAC1B", "BAC2", "BAC2A", "BAC2B", "BAC2X", "BAC3", "BAC3A", "BAC3B", "BAC3C" }));
}

TEST(ClassGroupRules, ColorGroupsAreWellFormedAndAlwaysHoldBac1AAndB)
{
    // Without any counts, BAC1A and BAC1B must still appear. Of the groups from the data, BAC3B is
    // kept and the malformed BAC2X is left out.
    const auto groups = ClassGroupRules::colorGroups({}, { group("BAC2X"), group("BAC3B") });
    EXPECT_EQ(raws(groups), (QStringList { "BAC1", "BAC1A", "BAC1B", "BAC2", "BAC3", "BAC3B" }));
}

TEST(StudyLevel, CohortSuffix)
{
    EXPECT_EQ(StudyLevels::cohortSuffix(StudyLevel::Bac2, group("BAC2")), QStringLiteral("2"));
    EXPECT_EQ(StudyLevels::cohortSuffix(std::nullopt, std::nullopt), QString());
    // A well-formed group wins over the level, so BAC3B gives "3B" for a BAC1 student. BAC3Z is
    // malformed, so the level decides and gives "1".
    EXPECT_EQ(StudyLevels::cohortSuffix(StudyLevel::Bac1, group("BAC3B")), QStringLiteral("3B"));
    EXPECT_EQ(StudyLevels::cohortSuffix(StudyLevel::Bac1, group("BAC3Z")), QStringLiteral("1"));
}

TEST(RosterSQL, GroupClauseMatchesGroupsOfTheLevel)
{
    // The clause is evaluated on bound values alone, so the database needs no tables.
    Database db(QStringLiteral(":memory:"));
    const struct
    {
        const char* level;
        const char* group;
        bool matches;
    } cases[] = {
        { "BAC1", "BAC1", true },
        { "BAC1", "BAC1B", true },
        { "BAC1", "BAC2A", false },
        { "", "BAC1", false },
        { "", "", false },
    };
    for (const auto& c : cases) {
        // Numbered placeholders let the level appear three times in the clause while being bound
        // once.
        const QString sql
            = QStringLiteral("SELECT ") + RosterSQL::groupClause(QStringLiteral("?1"), QStringLiteral("?2"));
        EXPECT_EQ(db.fetchValue(sql, { QString::fromUtf8(c.level), QString::fromUtf8(c.group) }).toLongLong(),
            c.matches ? 1 : 0)
            << c.level << " " << c.group;
    }
    // For BAC1 and BAC1B, the first four characters of the group equal the level. The length test
    // is needed for an empty level, whose zero-length prefix would otherwise match any group.
    EXPECT_EQ(RosterSQL::groupClause(QStringLiteral("tu.study_level"), QStringLiteral("se.class_group")),
        QStringLiteral(
            "(length(tu.study_level) > 0 AND substr(se.class_group, 1, length(tu.study_level)) = tu.study_level)"));
}

} // namespace
