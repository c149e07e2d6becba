/*
 * Checks the rules of the evaluation sheet as plain functions over an EvaluationSheetState, with
 * no view or database. The fixture fills a small state and sorts its students once into m_sorted,
 * which the group functions take beside the state. Tests then change scores, criteria or drafts
 * and compare what the rules answer: group values, writes to make, focus order, totals and
 * colours. The functions return their results instead of applying them, so a commit computed in a
 * test leaves the state as it was. Two parameterised suites hold the group entry cases and the
 * column width cases as tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "views/grades/EvaluationSheetState.h"

namespace {

using namespace EvaluationSheetRules;

Student student(const QString& id, const QString& last, const QString& first = QStringLiteral("Alex"))
{
    Student s;
    s.id = id;
    s.lastName = last;
    s.firstName = first;
    return s;
}

EvaluationCriterion criterion(const QString& id, double max)
{
    EvaluationCriterion c;
    c.id = id;
    c.maxScore = max;
    return c;
}

Grade grade(const QString& studentId, double score)
{
    Grade g;
    g.studentId = studentId;
    g.score = score;
    return g;
}

// Three ungrouped students and a group "g1" of three: m1, m2, m3 in that order.
class SheetRulesTest : public ::testing::Test
{
protected:
    SheetRulesTest()
    {
        // Listed neither by name nor by group, so that a sort which did nothing would fail the
        // order test.
        m_state.students = { student("u1", "Zola"),
            student("m2", "Bodart"),
            student("m1", "Abel"),
            student("m3", "Collin"),
            student("u2", "Adam") };
        m_state.studentGroupId = { { "m1", "g1" }, { "m2", "g1" }, { "m3", "g1" } };
        // The group's member lists are derived from the student-to-group map. Both must describe
        // the same groups, so a test that regroups students before using the members has to derive
        // them again.
        m_state.groupMembers = invertMapping(m_state.studentGroupId);
        m_sorted = displayStudents(m_state);
    }

    EvaluationSheetState m_state;
    QList<Student> m_sorted;
};

// Adam (u2) comes before Zola (u1) among the ungrouped, then Abel, Bodart and Collin in g1. The
// ids m1, m2, m3 follow the names, so the group cases can reason in id order.
TEST_F(SheetRulesTest, UngroupedStudentsComeFirstThenGroupsByIdAndName)
{
    QStringList ids;
    for (const Student& s : m_sorted) {
        ids.append(s.id);
    }
    EXPECT_EQ(ids, (QStringList { "u2", "u1", "m1", "m2", "m3" }));

    // Names in the French order (case only on ties); groups follow their ids.
    m_state.students.append({ student("x1", "adam"), student("y1", "Zed") });
    // The lower-case "adam" must precede "Zed", which a comparison by character code would
    // reverse. Group g0 enters after g1 but sorts before it, so the display numbers follow the
    // sorted ids: g0 is 1 and g1 moves to 2.
    m_state.studentGroupId.insert("x1", "g0");
    m_state.studentGroupId.insert("y1", "g0");
    ids.clear();
    for (const Student& s : displayStudents(m_state)) {
        ids.append(s.id);
    }
    EXPECT_EQ(ids, (QStringList { "u2", "u1", "x1", "y1", "m1", "m2", "m3" }));
    EXPECT_EQ(groupDisplayNumbers(m_state), (QHash<QString, int> { { "g0", 1 }, { "g1", 2 } }));
}

TEST_F(SheetRulesTest, StatisticsCountOnlyReadableScoresOfLoadedStudents)
{
    // What is stored or being saved counts, read as a save reads it (" 9 " is 9); a text
    // still being typed does not.
    m_state.storedScores
        = { { "u1", "12" }, { "u2", "15,5" }, { "m1", "abs" }, { "m2", "" }, { "m3", " 9 " }, { "gone", "20" } };
    // These texts differ from the stored ones for u1 and m2, and must not count. The average uses
    // 12, 15.5 and 9 only: 36.5 / 3 = 12.1666. "abs" is not a number, the stored text of m2 is
    // empty and "gone" is not a loaded student.
    m_state.scores = { { "u1", "1" }, { "u2", "15,5" }, { "m2", "18" }, { "m3", " 9 " } };
    const QList<double> graded = gradedScores(m_state);
    EXPECT_EQ(graded.size(), 3);
    ASSERT_TRUE(classAverage(graded).has_value());
    EXPECT_DOUBLE_EQ(*classAverage(graded), 12.166666666666666);
    // No score gives no average, not zero, and so no division by zero.
    EXPECT_EQ(classAverage({}), std::nullopt);
}

// One entry typed into the field of group g1, with the members' scores before it and what must
// come out. The value shown for the group is the one most members share, compared as numbers; a
// member with another score is individual and is left out of the commit.
struct GroupCase
{
    const char* name;
    QStringList values; // m1, m2, m3 ("-" for none)
    const char* typed;
    // Null when no member has a score.
    std::optional<QString> groupValue;
    QStringList individual;
    QStringList targets; // empty: nothing is written
    // Null beside non-empty targets means that the targets' scores are deleted, as in the clearing
    // case.
    std::optional<double> written;
};

// SheetRulesTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class GroupCommitTest : public SheetRulesTest, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(GroupCommitTest, WritesTheMembersThatFollowTheGroup)
{
    const GroupCase& c = GetParam();
    const QStringList members { "m1", "m2", "m3" };
    for (int i = 0; i < 3; ++i) {
        // "-" leaves the member without an entry, whereas "" stores an empty text. The table uses
        // both because either must count as unmarked.
        if (c.values[i] != QStringLiteral("-")) {
            m_state.scores.insert(members[i], c.values[i]);
        }
    }
    EXPECT_EQ(groupValue(m_state, m_sorted, "g1", std::nullopt), c.groupValue) << c.name;
    QStringList individual;
    for (const QString& m : members) {
        if (isIndividual(m_state, m_sorted, EvaluationMode::Single, m)) {
            individual.append(m);
        }
    }
    EXPECT_EQ(individual, c.individual) << c.name;
    // A field key is the group id and the field name joined by "|". "score" names the single score
    // field; a criterion id takes its place on a sheet with criteria.
    const auto commit = groupCommit(m_state, m_sorted, "g1|score", QString::fromUtf8(c.typed));
    if (c.targets.isEmpty()) {
        EXPECT_FALSE(commit.has_value()) << c.name;
        return;
    }
    ASSERT_TRUE(commit.has_value()) << c.name;
    EXPECT_EQ(commit->targets, c.targets) << c.name;
    EXPECT_EQ(commit->value, c.written) << c.name;
}

// In the tie case 12 and 15 occur once each. m1 comes first in the sorted order, so 12 is the
// group value, m2 becomes individual, and 13 goes to m1 and to the unmarked m3. In the retyping
// case "12.0" equals the 12 that m1 holds, so just the unmarked m2 and m3 are written.
INSTANTIATE_TEST_SUITE_P(Cases,
    GroupCommitTest,
    ::testing::Values(
        GroupCase { "same value all written", { "12", " 12,0 ", "-" }, "14", "12", {}, { "m1", "m2", "m3" }, 14.0 },
        GroupCase { "individual kept", { "12", "12", "15" }, "14", "12", { "m3" }, { "m1", "m2" }, 14.0 },
        GroupCase { "first seen wins ties", { "12", "15", "-" }, "13", "12", { "m2" }, { "m1", "m3" }, 13.0 },
        GroupCase { "retyping fills the empty", { "12", "-", "" }, "12.0", "12", {}, { "m2", "m3" }, 12.0 },
        GroupCase { "retyping with all filled", { "12", "12", "12" }, "12", "12", {}, {}, std::nullopt },
        GroupCase {
            "clearing deletes followers", { "12", "12", "15" }, "  ", "12", { "m3" }, { "m1", "m2" }, std::nullopt },
        GroupCase { "blank on blank", { "-", "-", "-" }, "", std::nullopt, {}, {}, std::nullopt },
        GroupCase { "not a number", { "12", "-", "-" }, "abc", "12", {}, {}, std::nullopt },
        GroupCase { "nan is not a number", { "-", "-", "-" }, "nan", std::nullopt, {}, {}, std::nullopt },
        GroupCase {
            "above the maximum still written", { "-", "-", "-" }, "25", std::nullopt, {}, { "m1", "m2", "m3" }, 25.0 }),
    [](const ::testing::TestParamInfo<GroupCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so spaces
        // are replaced. Names must also stay unique within the suite.
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST_F(SheetRulesTest, CriteriaGroupFieldsRefuseScoresAboveTheirMaximum)
{
    m_state.criteria = { criterion("a", 5), criterion("b", 10) };
    // 6 exceeds the 5 allowed for "a", so nothing is returned. The single score field differs:
    // there 25 is still committed, as the group table shows.
    EXPECT_FALSE(groupCommit(m_state, m_sorted, "g1|a", "6").has_value());
    const auto commit = groupCommit(m_state, m_sorted, "g1|b", "7,5");
    ASSERT_TRUE(commit.has_value());
    EXPECT_EQ(commit->criterionId, QStringLiteral("b"));
    EXPECT_EQ(commit->value, 7.5);
    EXPECT_FALSE(groupCommit(m_state, m_sorted, "g1", "7").has_value()) << "a key that does not split";
    // The commits above changed nothing in the state, so the group still has no total. Once a
    // draft holds 4 for "a", the total is 4, and the blank "b" neither adds to it nor blocks it.
    EXPECT_EQ(groupCriteriaTotal(m_state, m_sorted, "g1"), std::nullopt);
    m_state.groupDraft.insert("g1|a", "4");
    EXPECT_EQ(groupCriteriaTotal(m_state, m_sorted, "g1"), 4.0);
}

TEST_F(SheetRulesTest, TakingTheGroupGradeBackWritesOnlyDifferingFields)
{
    m_state.scores = { { "m1", "12" }, { "m2", "12" }, { "m3", "15" } };
    // Two members at 12 against one at 15 make 12 the group value, so m3 needs one write. Its
    // first part is null because a single score belongs to no criterion. m1 already has 12 and
    // needs none.
    const auto writes = takeGroupGradeWrites(m_state, m_sorted, EvaluationMode::Single, "m3", "g1");
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].first, std::nullopt);
    EXPECT_EQ(writes[0].second, 12.0);
    EXPECT_TRUE(takeGroupGradeWrites(m_state, m_sorted, EvaluationMode::Single, "m1", "g1").isEmpty());
}

TEST_F(SheetRulesTest, ReturnOrderVisitsGroupFieldsAndOpenMembersWithoutWrapping)
{
    m_state.scores = { { "m1", "12" }, { "m2", "12" }, { "m3", "15" } };
    const auto stops = entryStops(m_state, m_sorted, EvaluationMode::Single, true);
    using K = EntryTarget::Kind;
    // m1 and m2 follow the group and are entered through its field, so they are no stops of their
    // own. m3 differs with 15 and gets one, after its group.
    ASSERT_EQ(stops,
        (QList<EntryTarget> { { K::Member, "u2" }, { K::Member, "u1" }, { K::Group, "g1" }, { K::Member, "m3" } }));
    const FocusMove toGroup = focusNext(stops, { K::Member, "u1" }, std::nullopt);
    EXPECT_EQ(toGroup.groupFieldKey, QStringLiteral("g1|score"));
    // The criterion passed in is carried over to the next stop, so Return moves down within one
    // column. With none, the group key above falls back to "score".
    const FocusMove toMember = focusNext(stops, { K::Group, "g1" }, QStringLiteral("c1"));
    EXPECT_EQ(toMember.studentId, QStringLiteral("m3"));
    EXPECT_EQ(toMember.criterionId, QStringLiteral("c1"));
    EXPECT_TRUE(focusNext(stops, { K::Member, "m3" }, std::nullopt).isNowhere());
    EXPECT_TRUE(focusNext(stops, { K::Member, "m1" }, std::nullopt).isNowhere()) << "not a stop";
    EXPECT_TRUE(entryStops(m_state, m_sorted, EvaluationMode::Single, false).isEmpty());

    // A member listed here becomes a stop even though its score, 12, equals the group's.
    m_state.individualShown.insert("m1");
    EXPECT_TRUE(entryStops(m_state, m_sorted, EvaluationMode::Single, true).contains({ K::Member, "m1" }));
}

TEST_F(SheetRulesTest, CriteriaTotalsSumWhatReadsAndFlagOverflows)
{
    m_state.criteria = { criterion("a", 5), criterion("b", 10) };
    m_state.criterionScores
        = { { "a", { { "u1", "4" }, { "u2", "6" }, { "m1", "4" } } }, { "b", { { "u1", "7,5" }, { "m1", "abc" } } } };
    // u1 has 4 + 7.5 = 11.5. u2 is out of bounds because 6 exceeds the 5 of "a" alone, although it
    // stays under the 15 of both. For m1 the unreadable "abc" adds nothing, which leaves 4, and m3
    // has no text at all.
    EXPECT_DOUBLE_EQ(criteriaTotal(m_state, "u1").sum, 11.5);
    EXPECT_TRUE(criteriaTotal(m_state, "u1").withinBounds);
    EXPECT_FALSE(criteriaTotal(m_state, "u2").withinBounds);
    EXPECT_DOUBLE_EQ(criteriaTotal(m_state, "m1").sum, 4.0);
    EXPECT_FALSE(criteriaTotal(m_state, "m3").anyText);
}

TEST(SheetScoreRulesTest, TonesAndBlendNeverDivideByANonPositiveMaximum)
{
    EXPECT_EQ(scoreTone("14", 20), ScoreTone::Good);
    EXPECT_EQ(scoreTone("10", 20), ScoreTone::Fair);
    EXPECT_EQ(scoreTone("9.9", 20), ScoreTone::Poor);
    // A score above the maximum takes the poor tone, not the good one.
    EXPECT_EQ(scoreTone("25", 20), ScoreTone::Poor);
    EXPECT_EQ(scoreTone("", 20), ScoreTone::Neutral);
    EXPECT_EQ(scoreTone(" 14", 20), ScoreTone::Neutral) << "colours read the text untrimmed";
    EXPECT_EQ(scoreTone("0", 0), ScoreTone::Neutral);
    EXPECT_EQ(scoreTone("5", -10), ScoreTone::Neutral);

    ASSERT_TRUE(juryBlend(15, "10", 20).has_value());
    // The blend here is 30% of the first score and 70% of the second: 4.5 + 7 = 11.5. An
    // unreadable second score counts as zero and leaves 4.5, while a maximum of zero gives no
    // result.
    EXPECT_NEAR(*juryBlend(15, "10", 20), 11.5, 1e-9);
    EXPECT_NEAR(*juryBlend(15, "abc", 20), 4.5, 1e-9);
    EXPECT_EQ(juryBlend(15, "10", 0), std::nullopt);
    EXPECT_TRUE(isAboveMaximum("25", 20));
    // "inf" does not count as a score, so it is not reported as too high.
    EXPECT_FALSE(isAboveMaximum("inf", 20));
}

// Loaded scores never end in a zero after the point: a reopened sheet shows 9.5, not 9.50.
TEST(SheetScoreRulesTest, LoadedScoresKeepTheirTwoForms)
{
    // 40 / 3 has no finite decimal form. The first function writes enough digits to give back the
    // same double; the second rounds to 13.33 and still writes 12.5 without a padding zero.
    const QList<Grade> grades { grade("a", 12), grade("b", 12.5), grade("c", 40.0 / 3.0) };
    EXPECT_EQ(scoreTexts(grades),
        (QHash<QString, QString> { { "a", "12" }, { "b", "12.5" }, { "c", "13.333333333333334" } }));
    EXPECT_EQ(scoreTextsAtMostTwoDecimals(grades),
        (QHash<QString, QString> { { "a", "12" }, { "b", "12.5" }, { "c", "13.33" } }));
    QList<CriterionGrade> criterionGrades;
    for (const auto& [student, score] : { std::pair { "a", 9.5 }, std::pair { "b", 4.25 }, std::pair { "c", 3.0 } }) {
        CriterionGrade cg;
        cg.criterionId = "k";
        cg.studentId = student;
        cg.score = score;
        criterionGrades.append(cg);
    }
    // The texts are grouped by criterion id first, then by student id.
    EXPECT_EQ(criterionTexts(criterionGrades).value("k"),
        (QHash<QString, QString> { { "a", "9.5" }, { "b", "4.25" }, { "c", "3" } }));
}

TEST(SheetScoreRulesTest, AFocusedFieldTypedMeanwhileSurvivesAGroupReload)
{
    const QHash<QString, QString> fresh { { "a", "12" }, { "b", "10" } };
    const QHash<QString, QString> before { { "a", "12" } };
    const QHash<QString, QString> current { { "a", "12" }, { "b", "14" } };
    // Student b has no text in the earlier snapshot and "14" now, so it was typed during the
    // reload and beats the fresh "10". Being listed in the last argument, or not having the focus,
    // gives the fresh value back.
    EXPECT_EQ(protectFocusedScore(fresh, current, before, QString("b"), {}).value("b"), QStringLiteral("14"));
    EXPECT_EQ(protectFocusedScore(fresh, current, before, QString("b"), { "b" }).value("b"), QStringLiteral("10"));
    EXPECT_EQ(protectFocusedScore(fresh, current, before, std::nullopt, {}).value("b"), QStringLiteral("10"));

    const QHash<QString, QHash<QString, QString>> freshCrit { { "c", { { "b", "1" } } } };
    const QHash<QString, QHash<QString, QString>> currentCrit { { "c", { { "b", "3" } } } };
    // The focused pair is criterion first, then student, in the same order as the nested maps.
    EXPECT_EQ(protectFocusedCriterion(freshCrit, currentCrit, {}, QPair<QString, QString>("c", "b"), {})
                  .value("c")
                  .value("b"),
        QStringLiteral("3"));
}

TEST(SheetScoreRulesTest, CriteriaGridWidth)
{
    EXPECT_EQ(criteriaGridWidth(5, 60), 564);
}

} // namespace

namespace {

struct WidthCase
{
    const char* label;
    QList<std::pair<const char*, double>> criteria; // name, maximum
    int width;
};

class CriterionColumnWidth : public ::testing::TestWithParam<WidthCase>
{
};

// 6 per character; every "(max pts)" label 60 wide, whatever the locale writes.
int advance(const QString& text)
{
    // Fixed widths free the expected numbers from the installed fonts. size() counts a precomposed
    // accented letter as one character.
    return text.startsWith(QLatin1Char('(')) ? 60 : int(text.size()) * 6;
}

// The width is the largest need of any criterion plus 6, held to 120 at most, and 60 when there
// are no criteria. "Anticonstitutionnellement" has 25 letters, so it would need 150 + 6 and is cut
// to 120.
TEST_P(CriterionColumnWidth, TakesHalfTheNameItsWidestWordAndItsMaximum)
{
    QList<EvaluationCriterion> criteria;
    for (const auto& [name, max] : GetParam().criteria) {
        EvaluationCriterion c = criterion(QString::fromUtf8(name), max);
        c.name = QString::fromUtf8(name);
        criteria.append(c);
    }
    EXPECT_EQ(criterionColumnWidth(criteria, advance), GetParam().width) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Criteria,
    CriterionColumnWidth,
    ::testing::Values(WidthCase { "none", {}, 60 },
        // the label (60) + 6 wins over a short name
        WidthCase { "short", { { "Ton", 5 } }, 66 },
        // 27 characters: 162 / 2 + 8 = 89, then + 6
        WidthCase { "half a long name", { { "Qualité de la langue écrite", 5 } }, 95 },
        // a word of 17 characters (102) is wider than half the name (60 + 8) and the label
        WidthCase { "its widest word", { { "De compréhensibilité", 5 } }, 108 },
        WidthCase { "cut to 120", { { "Anticonstitutionnellement", 5 } }, 120 },
        // a short name with a space stays on one line (72), wider than half of it and the label
        WidthCase { "a short name on one line", { { "Travail oral", 5 } }, 78 },
        // split as the header writes it, "aisance à l'oral" (96) is wider than half the name (92)
        WidthCase { "the longer of its two lines", { { "Fluidité et aisance à l'oral", 4 } }, 102 },
        // the widest need of all the criteria
        WidthCase { "the widest of all", { { "Ton", 5 }, { "Qualité de la langue écrite", 5 } }, 95 }));

} // namespace
