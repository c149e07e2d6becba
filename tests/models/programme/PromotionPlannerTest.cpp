/*
 * Checks PromotionPlanner::plan with a table of cases, each sending in one enrolment and comparing
 * the single proposal that comes back. The outcome, the current group and the option are weighed
 * against the group counts per level and the set of students already enrolled. Out come a kind, a
 * target group or a list of choices, and whether the proposal is selected at first. A separate
 * test fixes the order of the section titles.
 */
#include <gtest/gtest.h>

#include "models/programme/PromotionPlanner.h"

namespace {

// The table fills these fields by position, so a change of order here must be repeated in each
// case. target and choices can both be set: a repeater from BAC2B is offered BAC2B again but may
// still take BAC2A.
struct PlanCase
{
    const char* name;
    EnrollmentOutcome outcome;
    const char* group; // "" for none
    std::optional<int> branch;
    int targetCount; // groups of the target level for option 2 in the target year
    bool enrolled;
    PromotionKind kind;
    const char* target; // "" for none
    QStringList choices;
    bool selected;
};

class PromotionPlanning : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(PromotionPlanning, ProposalFollowsOutcomeGroupAndCounts)
{
    const PlanCase& c = GetParam();
    const QString groupText = QString::fromUtf8(c.group);
    // An empty text means no group and is never given to parse.
    PromotionInput input {
        "e1", "s1", "Léa Dubois", groupText.isEmpty() ? std::nullopt : ClassGroup::parse(groupText), c.outcome, c.branch
    };
    // The same count is set for all three levels, so a case works whether the student moves up or
    // repeats.
    QHash<int, LevelCounts> counts;
    counts.insert(2,
        LevelCounts { { StudyLevel::Bac1, c.targetCount },
            { StudyLevel::Bac2, c.targetCount },
            { StudyLevel::Bac3, c.targetCount } });
    counts.insert(5, LevelCounts {}); // an option with an empty map uses the defaults
    // This set holds student ids such as s1, not enrolment ids such as e1.
    const QSet<QString> existing = c.enrolled ? QSet<QString> { "s1" } : QSet<QString> {};
    const auto proposals = PromotionPlanner::plan({ input }, existing, counts);
    ASSERT_EQ(proposals.size(), 1);
    const PromotionProposal& p = proposals.first();
    EXPECT_EQ(p.kind, c.kind) << c.name;
    // A missing target becomes a null QString, which compares equal to the empty text in the
    // table.
    EXPECT_EQ(p.targetGroup ? p.targetGroup->rawValue() : QString(), QString::fromUtf8(c.target)) << c.name;
    QStringList choices;
    for (const auto& g : p.targetChoices) {
        choices.append(g.rawValue());
    }
    EXPECT_EQ(choices, c.choices) << c.name;
    EXPECT_EQ(p.needsGroupChoice, !c.choices.isEmpty()) << c.name;
    EXPECT_EQ(p.isSelected, c.selected) << c.name;
    EXPECT_EQ(p.alreadyEnrolled, c.enrolled) << c.name;
    EXPECT_EQ(p.id, QStringLiteral("e1"));
}

using O = EnrollmentOutcome;
using K = PromotionKind;

// Passing BAC1A with 3 groups in BAC2 offers A to C and no target, while a count of 1 or 0 gives
// the bare next level. A repeater keeps the old group only if it is among the choices, so BAC2B
// stays but bare BAC2 and BAC1Z leave the target empty. With no option or an empty map, the 5 is
// not used and two groups are offered. Promotions start selected unless the student is already
// enrolled; repeaters do not.
INSTANTIATE_TEST_SUITE_P(Table,
    PromotionPlanning,
    ::testing::Values(PlanCase { "passed BAC1A, 3 BAC2 groups",
                          O::Passed,
                          "BAC1A",
                          2,
                          3,
                          false,
                          K::Promotion,
                          "",
                          { "BAC2A", "BAC2B", "BAC2C" },
                          true },
        PlanCase { "passed BAC1A, 1 BAC2 group", O::Passed, "BAC1A", 2, 1, false, K::Promotion, "BAC2", {}, true },
        PlanCase { "passed BAC2, 0 groups", O::Passed, "BAC2", 2, 0, false, K::Promotion, "BAC3", {}, true },
        PlanCase { "failed BAC2B, 2 groups",
            O::Failed,
            "BAC2B",
            2,
            2,
            false,
            K::RepeatYear,
            "BAC2B",
            { "BAC2A", "BAC2B" },
            false },
        PlanCase { "failed bare BAC2, 2 groups",
            O::Failed,
            "BAC2",
            2,
            2,
            false,
            K::RepeatYear,
            "",
            { "BAC2A", "BAC2B" },
            false },
        PlanCase { "failed BAC1 without option",
            O::Failed,
            "BAC1",
            std::nullopt,
            5,
            false,
            K::RepeatYear,
            "",
            { "BAC1A", "BAC1B" },
            false },
        PlanCase { "failed BAC1Z, option with empty map",
            O::Failed,
            "BAC1Z",
            5,
            5,
            false,
            K::RepeatYear,
            "",
            { "BAC1A", "BAC1B" },
            false },
        PlanCase { "passed BAC3", O::Passed, "BAC3A", 2, 2, false, K::Graduation, "", {}, false },
        PlanCase { "passed without group", O::Passed, "", 2, 2, false, K::MissingGroup, "", {}, false },
        PlanCase { "pending", O::Pending, "BAC1A", 2, 2, false, K::NotDeliberated, "", {}, false },
        PlanCase { "deferred", O::Deferred, "", 2, 2, false, K::DeferredSecondSession, "", {}, false },
        PlanCase { "dropped", O::Dropped, "BAC2", 2, 2, false, K::Dropped, "", {}, false },
        PlanCase { "already enrolled", O::Passed, "BAC1A", 2, 1, true, K::Promotion, "BAC2", {}, false }));

// The titles are collected in the order of PromotionKinds::all(), so adding, removing or moving a
// kind there changes this list.
TEST(PromotionKind, SectionTitlesInOrder)
{
    QStringList titles;
    for (PromotionKind k : PromotionKinds::all()) {
        titles.append(PromotionKinds::sectionTitle(k));
    }
    EXPECT_EQ(titles,
        (QStringList { "Promotions",
            "Redoublants",
            "Diplômés",
            "En attente — seconde session",
            "Non délibéré",
            "Groupe manquant",
            "Abandons" }));
}

} // namespace
