/*
 * Checks the writes on evaluations, criteria, grades and jury sessions that go through
 * GradesViewModel. A form draft is filled, passed to a create or update call and awaited, and the
 * result is then read from the returned value, the reloaded lists and the tables. Successful
 * writes reload the list before they return; refused or failed ones throw and leave the data as it
 * was. Edit rights are asked before the write, so the tests load first and lock afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/grades/GradesError.h"
#include "services/grades/GradesFixture.h"

using TestSupport::await;

class GradesViewModelWritesTest : public GradesFixture
{
protected:
    // Builds a draft whose names carry stray blanks, to be trimmed on saving, and whose own
    // maxScore of 99 disagrees with its criteria, so a test can see that the sum of the criteria
    // wins.
    EvaluationDraft multiDraft(const QList<double>& maxima)
    {
        EvaluationDraft draft;
        draft.courseId = m_course;
        draft.name = QStringLiteral("  Projet \t");
        draft.date = QDate(2025, 11, 5);
        draft.mode = EvaluationMode::Multi;
        draft.maxScore = 99;
        for (double max : maxima) {
            CriterionDraft row = CriterionDraft::blank();
            row.name = QStringLiteral(" Critère %1 ").arg(max);
            row.maxScore = max;
            draft.criterionDrafts.append(row);
        }
        return draft;
    }
    // Reads through loadCriteria, which gives an empty list when the read fails, so tests should
    // assert the size before they index the result.
    QList<EvaluationCriterion> criteriaOf(const QString& evaluation)
    {
        return await(m_vm->grading().loadCriteria(evaluation));
    }
};

TEST_F(GradesViewModelWritesTest, CreatingAMultiCriteriaEvaluationStoresItsCriteriaAndTheSumOfTheirMaxima)
{
    load();
    EvaluationDraft draft = multiDraft({ 4, 6, 10 });
    draft.evalType = EvalType::Informal;
    // No session has this id. Creation succeeds because an informal evaluation drops the link
    // before the row is written.
    draft.jurySessionId = QStringLiteral("some-session");
    draft.description = QStringLiteral("   ");
    const Evaluation created = await(m_vm->createEvaluation(draft));

    EXPECT_EQ(created.name, QStringLiteral("Projet"));
    // 4 + 6 + 10 = 20 replaces the 99 set in the draft.
    EXPECT_EQ(created.maxScore, 20.0);
    EXPECT_FALSE(created.jurySessionId.has_value()) << "an informal evaluation keeps no jury link";
    // The description is kept exactly as typed, blanks included, unlike the name.
    EXPECT_EQ(created.description, QStringLiteral("   "));
    EXPECT_EQ(created.date, QStringLiteral("2025-11-05"));
    EXPECT_EQ(outbox(QStringLiteral("evaluations"), created.id), 1);
    EXPECT_EQ(m_vm->evaluations().size(), 2) << "the list is reloaded before the call returns";

    const auto criteria = criteriaOf(created.id);
    ASSERT_EQ(criteria.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The order is the row's position in the draft, counted from 0.
        EXPECT_EQ(criteria.at(i).sortOrder, i);
        EXPECT_NE(criteria.at(i).id, draft.criterionDrafts.at(i).id) << "new criteria get ids of their own";
    }
    EXPECT_EQ(criteria.at(0).name, QStringLiteral("Critère 4"));
}

TEST_F(GradesViewModelWritesTest, UpdatingCriteriaKeepsTheKeptOnesWithTheirScores)
{
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-05"), "multi");
    const QString first = addCriterion(evaluation, 10, 0);
    const QString second = addCriterion(evaluation, 10, 1);
    const QString student = m_students.first();
    load();
    // Each criterion score also updates the student's grade, which becomes 7 + 5 = 12.
    await(m_vm->grading().upsertCriterionGrade(first, student, 7, evaluation, std::nullopt));
    await(m_vm->grading().upsertCriterionGrade(second, student, 5, evaluation, std::nullopt));
    // A copy, so it stays valid and unchanged when the update reloads the list it was taken from.
    const Evaluation stored = *std::find_if(m_vm->evaluations().cbegin(),
        m_vm->evaluations().cend(),
        [&](const Evaluation& e) { return e.id == evaluation; });

    EvaluationDraft draft = EvaluationDraft::from(stored);
    const auto rows = criteriaOf(evaluation);
    // The first row keeps its stored id and is therefore updated in place. The second criterion is
    // missing from the list and so is deleted, and the blank row, whose id is not stored yet, is
    // inserted.
    draft.criterionDrafts = { { rows.at(0).id, rows.at(0).name, 8 }, CriterionDraft::blank() };
    draft.criterionDrafts[1].name = QStringLiteral("Nouveau");
    QSignalSpy revision(m_vm.get(), &GradesViewModel::evaluationsRevisionChanged);
    await(m_vm->updateEvaluation(stored, draft));

    const auto after = criteriaOf(evaluation);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0).id, first);
    EXPECT_EQ(after.at(0).maxScore, 8.0);
    EXPECT_EQ(after.at(1).id, draft.criterionDrafts.at(1).id) << "a new row keeps the form's id";
    EXPECT_EQ(after.at(1).sortOrder, 1);
    // The scores of a dropped criterion go with it, while those of the kept one survive the change
    // of its maximum.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM criterion_grades WHERE criterion_id = ?"), { second }), 0);
    EXPECT_EQ(
        value(QStringLiteral("SELECT score FROM criterion_grades WHERE criterion_id = ?"), { first }).toDouble(), 7.0);
    // The remaining criterion score is 7, yet the grade stays at the 12 it had before the second
    // criterion went.
    EXPECT_EQ(
        value(QStringLiteral("SELECT score FROM grades WHERE evaluation_id = ?"), { evaluation }).toDouble(), 12.0)
        << "the grade is not recomputed by an update";
    // The kept criterion now counts 8, and the blank row brings the other 5 with its own maximum.
    EXPECT_EQ(value(QStringLiteral("SELECT max_score FROM evaluations WHERE id = ?"), { evaluation }).toDouble(), 13.0);
    EXPECT_EQ(revision.count(), 1);
    EXPECT_EQ(m_vm->evaluationsRevision(), 1);

    // Back to a single score: criteria and their scores stay in the database.
    draft.mode = EvaluationMode::Single;
    // An empty list means removal only in multi mode. In single mode the criteria are left alone,
    // so both are still found below.
    draft.criterionDrafts.clear();
    await(m_vm->updateEvaluation(stored, draft));
    EXPECT_EQ(criteriaOf(evaluation).size(), 2);
    EXPECT_EQ(m_vm->evaluationsRevision(), 2);
}

TEST_F(GradesViewModelWritesTest, FailedOrRefusedWritesThrowAndChangeNothing)
{
    load();
    const Evaluation stored = m_vm->evaluations().first();
    EvaluationDraft noCourse;
    noCourse.name = QStringLiteral("X");
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->createEvaluation(noCourse)); }),
        QStringLiteral("Aucun cours sélectionné."));
    // The empty draft is refused with a message for the user before anything is written.
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->createJurySession(JurySessionDraft {})); }),
        QStringLiteral("Des champs obligatoires sont manquants."));

    // Gone meanwhile: the update fails, nothing is reloaded and the revision stays.
    exec(QStringLiteral("DELETE FROM evaluations WHERE id = ?"), { stored.id });
    // A row that has disappeared is reported as a DatabaseError, not as a GradesError, which the
    // refusals above use.
    EXPECT_THROW(await(m_vm->updateEvaluation(stored, EvaluationDraft::from(stored))), DatabaseError);
    EXPECT_EQ(m_vm->evaluationsRevision(), 0);
    // The list still shows the deleted evaluation because a failed update does not reload.
    EXPECT_EQ(m_vm->evaluations().size(), 1);
    // Deleting what is already gone is no error, and reloads.
    EXPECT_NO_THROW(await(m_vm->deleteEvaluation(stored)));
    EXPECT_TRUE(m_vm->evaluations().isEmpty());
}

TEST_F(GradesViewModelWritesTest, WritesAskTheEditRightsFirst)
{
    // The first student gets a grade before the lock, so deleting it or commenting on it would
    // have something to act on, and the refusal can only come from the edit rights.
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, "
                        "'2025-01-01T00:00:00Z')"),
        { Uuid::generate(), m_evaluation, m_students.at(0) });
    const QString session = Uuid::generate();
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, 'J', "
                        "'mid_year', '2026-01-31')"),
        { session, m_year, m_q1 });
    load();
    // Comes after the load, since the test needs the evaluation and the jury session from the
    // lists to try the writes on them.
    lockEverything();
    const Evaluation stored = m_vm->evaluations().first();
    const QString student = m_students.at(1);
    // The refusal text depends on what is written: grades, comments and groups share one,
    // evaluations have another, and jury sessions and jury grades are kept for administrators.
    const QString grades = GradesError::text(GradesError::Case::RefusedGrades);
    const QString evaluations = GradesError::text(GradesError::Case::RefusedEvaluations);
    const QString admin = GradesError::text(GradesError::Case::AdminOnly);

    EvaluationDraft draft = EvaluationDraft::from(stored);
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->createEvaluation(draft)); }), evaluations);
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->updateEvaluation(stored, draft)); }), evaluations);
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->deleteEvaluation(stored)); }), evaluations);
    EXPECT_EQ(
        messageOfThrown<GradesError>([&]() { await(m_vm->grading().upsertGrade(m_evaluation, student, 10, {})); }),
        grades);
    EXPECT_EQ(
        messageOfThrown<GradesError>([&]() { await(m_vm->grading().deleteGrade(m_evaluation, m_students.at(0))); }),
        grades);
    // The refusal must come as a GradesError. The comments store has its own exception for a
    // missing grade, which this student's grade rules out.
    EXPECT_EQ(messageOfThrown<GradesError>([&]() {
        await(m_vm->comments().setGradeComment(m_evaluation, m_students.at(0), QStringLiteral("x"), false, {}, false));
    }),
        grades);
    EXPECT_EQ(
        messageOfThrown<GradesError>([&]() { await(m_vm->groups().createGroup(m_evaluation, { student })); }), grades);
    EXPECT_EQ(
        messageOfThrown<GradesError>([&]() { await(m_vm->grading().upsertGlobalJuryGrade(session, student, 12, {})); }),
        admin);
    JurySession jury = m_vm->jurySessions().first();
    EXPECT_EQ(messageOfThrown<GradesError>([&]() { await(m_vm->deleteJurySession(jury)); }), admin);
    // The rows inserted beforehand are still there and no new one has appeared, so the refused
    // calls threw without writing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM grades")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM evaluations")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM evaluation_groups")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jury_sessions")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jury_grades")), 0);

    // A local-only evaluation stays writable on this computer.
    markLocal(QStringLiteral("evaluations"), m_evaluation);
    // The rights are held in memory and do not see the new mark until they are refreshed; the load
    // then updates the view model's own set. The fixture still counts as synchronised, so the mark
    // alone opens the writes.
    TestSupport::await(m_access->refresh());
    load();
    ASSERT_TRUE(m_vm->localOnlyEvaluationIds().contains(m_evaluation));
    EXPECT_NO_THROW(await(m_vm->grading().upsertGrade(m_evaluation, student, 10, {})));
    EXPECT_NO_THROW(await(m_vm->groups().createGroup(m_evaluation, { student })));
}

TEST_F(GradesViewModelWritesTest, JurySessionsAreCreatedUpdatedAndDeleted)
{
    load();
    JurySessionDraft draft;
    draft.yearId = m_year;
    draft.periodId = m_q1;
    draft.name = QStringLiteral(" Jury de janvier ");
    draft.date = QDate(2026, 1, 30);
    const JurySession created = await(m_vm->createJurySession(draft));
    EXPECT_EQ(created.name, QStringLiteral("Jury de janvier"));
    EXPECT_FALSE(created.isExternal);
    EXPECT_EQ(created.externalWeight, 0.0);
    EXPECT_EQ(outbox(QStringLiteral("jury_sessions"), created.id), 1);
    ASSERT_EQ(m_vm->jurySessions().size(), 1);

    // The external fields are set by SQL and copied by hand into the stored value, because a
    // session created from a draft starts as not external with weight 0.
    exec(
        QStringLiteral("UPDATE jury_sessions SET is_external = 1, external_weight = 0.4 WHERE id = ?"), { created.id });
    JurySession stored = created;
    stored.isExternal = true;
    stored.externalWeight = 0.4;
    JurySessionDraft edited = JurySessionDraft::from(stored);
    EXPECT_EQ(edited.date, QDate(2026, 1, 30));
    edited.type = JuryType::EndYear;
    edited.periodId = m_q2;
    await(m_vm->updateJurySession(stored, edited));
    const JurySession after = m_vm->jurySessions().first();
    EXPECT_EQ(after.type, JuryType::EndYear);
    EXPECT_EQ(after.periodId, m_q2);
    // The edit changed the type and the period alone, so the external flag and its weight must
    // come through the update untouched.
    EXPECT_TRUE(after.isExternal);
    EXPECT_EQ(after.externalWeight, 0.4);

    exec(QStringLiteral("UPDATE evaluations SET jury_session_id = ? WHERE id = ?"), { created.id, m_evaluation });
    await(m_vm->deleteJurySession(after));
    EXPECT_TRUE(m_vm->jurySessions().isEmpty());
    // Deleting a session clears the link of its evaluations and keeps the evaluations themselves.
    EXPECT_TRUE(
        value(QStringLiteral("SELECT jury_session_id FROM evaluations WHERE id = ?"), { m_evaluation }).isNull());
}

TEST_F(GradesViewModelWritesTest, TheFormCanTellAFailedCriteriaReadFromNoCriteria)
{
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-05"), "multi");
    // Inserted in reverse of their sort order, so the expected order cannot come from insertion.
    addCriterion(evaluation, 10, 1);
    addCriterion(evaluation, 5, 0);
    const auto criteria = await(m_vm->grading().fetchCriteria(evaluation));
    ASSERT_EQ(criteria.size(), 2);
    EXPECT_EQ(criteria.at(0).maxScore, 5.0) << "by sort order";
    // No criteria gives an empty list without an exception, which is what sets it apart from the
    // failed read below.
    EXPECT_TRUE(await(m_vm->grading().fetchCriteria(m_evaluation)).isEmpty());

    m_database->close();
    // Both calls run the same read on a closed database. loadCriteria hides the failure behind an
    // empty list, while fetchCriteria throws, so a form that would save the list back must use
    // fetchCriteria or it could take a failure for no criteria.
    EXPECT_TRUE(await(m_vm->grading().loadCriteria(evaluation)).isEmpty());
    EXPECT_THROW(await(m_vm->grading().fetchCriteria(evaluation)), DatabaseError);
}
