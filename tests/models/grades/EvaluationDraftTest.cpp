/*
 * Checks the drafts behind the forms for evaluations and jury sessions. The first test takes one
 * draft through a series of edits, so each check relies on the fields set before it, and follows
 * how the mode decides which maximum counts and what makes the draft valid. The second builds
 * drafts from stored records and checks the dates they fall back to.
 */
#include <gtest/gtest.h>

#include "models/grades/EvaluationDraft.h"
#include "models/grades/JurySessionDraft.h"

TEST(EvaluationDraft, EffectiveMaximumAndValidity)
{
    EvaluationDraft draft;
    EXPECT_FALSE(draft.isValid()) << "no course";
    draft.courseId = QStringLiteral("c");
    draft.name = QStringLiteral(" \t ");
    EXPECT_FALSE(draft.isValid()) << "a blank name";
    draft.name = QStringLiteral("DS 1");
    draft.maxScore = 0;
    EXPECT_TRUE(draft.isValid()) << "the single maximum is not checked";
    EXPECT_EQ(draft.effectiveMaxScore(), 0.0);

    draft.mode = EvaluationMode::Multi;
    EXPECT_FALSE(draft.isValid()) << "multi mode needs a criterion";
    EXPECT_EQ(draft.effectiveMaxScore(), 0.0);
    draft.criterionDrafts = { { "a", "A", 4 }, { "b", "B", 6 }, { "c", "C", 10 } };
    EXPECT_TRUE(draft.isValid());
    // In multi mode the maximum is the sum of the criteria, 4 + 6 + 10 = 20, and the draft's own
    // maximum of 0 plays no part.
    EXPECT_EQ(draft.effectiveMaxScore(), 20.0);
    draft.criterionDrafts[1].name = QStringLiteral("  ");
    EXPECT_FALSE(draft.isValid());
    draft.criterionDrafts[1].name = QStringLiteral("B");
    // The names are in order again, so the zero maximum of a single criterion is enough to refuse
    // the draft.
    draft.criterionDrafts[2].maxScore = 0;
    EXPECT_FALSE(draft.isValid());

    const CriterionDraft blank = CriterionDraft::blank();
    // 32 hexadecimal digits and four hyphens make 36 characters, so the id has no braces.
    EXPECT_EQ(blank.id.size(), 36);
    EXPECT_EQ(blank.id, blank.id.toLower());
    EXPECT_TRUE(blank.name.isEmpty());
    EXPECT_EQ(blank.maxScore, 5.0);
}

TEST(EvaluationDraft, FromAStoredEvaluation)
{
    Evaluation stored;
    stored.courseId = QStringLiteral("c");
    stored.name = QStringLiteral("Examen");
    stored.date = QStringLiteral("2025-06-12");
    stored.mode = EvaluationMode::Multi;
    stored.maxScore = 13;
    EvaluationDraft draft = EvaluationDraft::from(stored);
    EXPECT_EQ(draft.date, QDate(2025, 6, 12));
    EXPECT_EQ(draft.maxScore, 13.0);
    EXPECT_TRUE(draft.description.isEmpty());
    EXPECT_TRUE(draft.criterionDrafts.isEmpty()) << "the form reads the criteria itself";

    for (const std::optional<QString>& unreadable :
        { std::optional<QString>(), std::optional<QString>("12/06/2025") }) {
        stored.date = unreadable;
        // A missing date and one in another format both give today.
        EXPECT_EQ(EvaluationDraft::from(stored).date, QDate::currentDate());
    }
    JurySession session;
    session.date = QStringLiteral("nope");
    EXPECT_EQ(JurySessionDraft::from(session).date, QDate::currentDate());
}
