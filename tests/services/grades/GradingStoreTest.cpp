/*
 * Drives grade, criterion and jury score writes through the view model's grading store, then
 * checks the result with store reads, raw SQL counts and outbox rows. Data reaches the tests two
 * ways: store calls, which are what is being tested, and direct SQL or fixture helpers, which set
 * up rows the store did not write. Each test calls load() before its first store call. A criterion
 * score also changes the evaluation's grade, while a grade can be written or deleted without
 * touching criterion scores. Two tests close the database to see how failures surface, and do so
 * after the steps that need it open.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/grades/GradesError.h"
#include "services/grades/GradesFixture.h"

using TestSupport::await;

// Adds one lookup and one raw write to the shared fixture, which supplies the view model, the
// database and the seeded year, course, evaluation and students.
class GradingStoreTest : public GradesFixture
{
protected:
    // Asks the store again at each call and scans the answer for the student, so a result held
    // from an earlier call does not change with later writes. A student without a grade gives
    // nullopt; tests that dereference the result directly count on a preceding save.
    std::optional<Grade> gradeOf(const QString& evaluation, const QString& student)
    {
        for (const Grade& g : await(m_vm->grading().gradesForEvaluation(evaluation))) {
            if (g.studentId == student) {
                return g;
            }
        }
        return std::nullopt;
    }
    // Rewrites the stamp of all grades of the evaluation, past the store. The bound values follow
    // the placeholders, stamp then evaluation, which is the reverse of the parameters.
    void setGradedAt(const QString& evaluation, const QString& stamp)
    {
        exec(QStringLiteral("UPDATE grades SET graded_at = ? WHERE evaluation_id = ?"), { stamp, evaluation });
    }
};

// Two saves for the same student must end in one row: the second keeps the id and comment but
// replaces score, stamp and author.
TEST_F(GradingStoreTest, AScoreIsInsertedThenUpdatedInPlaceWithItsOutboxRow)
{
    load();
    const QString student = m_students.first();
    const QString teacher = addTeacher(QStringLiteral("Marie"), QStringLiteral("Curie"));
    // The spy counts signals emitted after it is built, so it has to precede the first save for
    // the final count of 2 to hold.
    QSignalSpy alerts(m_vm.get(), &GradesViewModel::alertRefreshRequested);
    await(m_vm->grading().upsertGrade(m_evaluation, student, 12.5, teacher));
    const Grade first = *gradeOf(m_evaluation, student);
    EXPECT_EQ(first.score, 12.5);
    EXPECT_EQ(first.gradedAt, QStringLiteral("2025-03-14T09:26:53Z"));
    EXPECT_EQ(first.gradedBy, teacher);
    EXPECT_EQ(outbox(QStringLiteral("grades"), first.id), 1);
    const auto authors = await(m_vm->grading().gradeAuthors(m_evaluation));
    ASSERT_TRUE(authors.contains(student));
    EXPECT_EQ(authors.value(student), (GradingStore::GradeAuthor { teacher, "Marie Curie", "MC", std::nullopt }));

    // Plants a comment and a stamp the store would not write. Both saves give the same time, so
    // without 'old' here an update that left the stamp alone would go unnoticed; the comment shows
    // which column a re-save must leave as it is.
    exec(QStringLiteral("UPDATE grades SET comment = 'bien', graded_at = 'old' WHERE id = ?"), { first.id });
    // Scores above the maximum or below 0 are stored as typed.
    await(m_vm->grading().upsertGrade(m_evaluation, student, 25, std::nullopt));
    const Grade second = *gradeOf(m_evaluation, student);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.score, 25.0);
    EXPECT_EQ(second.comment, QStringLiteral("bien"));
    EXPECT_EQ(second.gradedAt, QStringLiteral("2025-03-14T09:26:53Z"));
    EXPECT_FALSE(second.gradedBy.has_value()) << "a re-save without an author clears it";
    // A grade without an author has no entry in the map, so the map is empty although the grade
    // exists.
    EXPECT_TRUE(await(m_vm->grading().gradeAuthors(m_evaluation)).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM grades")), 1);
    // One refresh request per successful save, for the insert and the update alike.
    EXPECT_EQ(alerts.count(), 2);
}

// All three ways of writing a score must refuse NaN and both infinities with the same message and
// leave no row behind.
TEST_F(GradingStoreTest, ScoresThatAreNotFiniteNumbersAreRefused)
{
    load();
    // The criterion and the jury session really exist, so the score is the one thing wrong with
    // the calls below and a missing key cannot be the cause of a refusal.
    const QString criterion = addCriterion(m_evaluation, 10, 0);
    const QString session = Uuid::generate();
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, 'J', "
                        "'mid_year', '2026-01-31')"),
        { session, m_year, m_q1 });
    const QString student = m_students.first();
    const QString notANumber = GradesError::text(GradesError::Case::NotANumber);
    // A comparison with NaN is false, so a test such as score > maximum would let it pass, and
    // negative infinity is below any maximum. Positive infinity does exceed the criterion's 10,
    // yet the message expected is still the one for a non-number: finiteness has to be checked
    // before the maximum.
    for (double score :
        { std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        EXPECT_EQ(messageOfThrown<GradesError>(
                      [&]() { await(m_vm->grading().upsertGrade(m_evaluation, student, score, {})); }),
            notANumber);
        EXPECT_EQ(messageOfThrown<GradesError>([&]() {
            await(m_vm->grading().upsertCriterionGrade(criterion, student, score, m_evaluation, {}));
        }),
            notANumber);
        EXPECT_EQ(messageOfThrown<GradesError>(
                      [&]() { await(m_vm->grading().upsertGlobalJuryGrade(session, student, score, {})); }),
            notANumber);
    }
    // Nine refused calls, three per value, leave the three tables empty. The first count also
    // covers the criterion path, which would otherwise have created a grade from the sum.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM grades")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM criterion_grades")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jury_grades")), 0);
}

TEST_F(GradingStoreTest, AFailingWriteIsReportedNotSwallowed)
{
    load();
    // An evaluation deleted on another computer meanwhile: the insert fails on its key.
    const QString gone = Uuid::generate();
    EXPECT_THROW(await(m_vm->grading().upsertGrade(gone, m_students.first(), 10, std::nullopt)), DatabaseError);
    // Built after the first failure, so its count covers the write on the closed database alone.
    QSignalSpy alerts(m_vm.get(), &GradesViewModel::alertRefreshRequested);
    // Nothing can be read back after this, so the remaining checks use the exception and the
    // signal count.
    m_database->close();
    EXPECT_THROW(await(m_vm->grading().upsertGrade(m_evaluation, m_students.first(), 10, std::nullopt)), DatabaseError);
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(GradingStoreTest, ClearingAScoreDeletesTheGradeWithItsCommentsButNotCriterionScores)
{
    load();
    // A criterion score is stored first because it creates the grade as well, which gives the
    // deletion below a grade, a comment and a criterion score to tell apart.
    const QString criterion = addCriterion(m_evaluation, 10, 0);
    const QString student = m_students.first();
    await(m_vm->grading().upsertCriterionGrade(criterion, student, 6, m_evaluation, std::nullopt));
    await(m_vm->comments().setGradeComment(
        m_evaluation, student, QStringLiteral("À revoir"), false, std::nullopt, false));
    // Read without awaiting, so the view model's own set must already be up to date when the
    // comment's save has finished. The same holds after the deletion.
    ASSERT_TRUE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation));
    // Taken before the deletion: the id is needed to find the outbox row, and the grade can no
    // longer be read afterwards.
    const QString id = gradeOf(m_evaluation, student)->id;

    await(m_vm->grading().deleteGrade(m_evaluation, student));
    EXPECT_FALSE(gradeOf(m_evaluation, student).has_value());
    EXPECT_FALSE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation)) << "its comment went with it";
    // The score of 6 stays although the grade computed from it is gone, so criterion scores can
    // exist without a grade.
    EXPECT_EQ(await(m_vm->grading().criterionGradesForEvaluation(m_evaluation)).size(), 1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE record_id = ? AND op = 'delete'"), { id }), 1);
    EXPECT_NO_THROW(await(m_vm->grading().deleteGrade(m_evaluation, student))) << "nothing to delete is no error";
}

// The grade of a multi-criteria evaluation is derived: saving or deleting a criterion score
// recomputes it from that student's scores in that evaluation.
TEST_F(GradingStoreTest, CriterionScoresMakeTheGradeTheirSum)
{
    const QString evaluation = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-05"), "multi");
    const QString a = addCriterion(evaluation, 4, 0);
    const QString b = addCriterion(evaluation, 6, 1);
    const QString c = addCriterion(evaluation, 10, 2);
    // Belongs to the other evaluation but is scored for the same student. A sum that forgot to
    // filter by evaluation would give 4 + 2.5 + 9 = 15.5 instead of 6.5.
    const QString other = addCriterion(m_evaluation, 10, 0);
    const QString student = m_students.first();
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    load();

    // The maximum is inclusive: 4 out of 4 is accepted, while 10.01 out of 10 is refused further
    // down.
    await(m_vm->grading().upsertCriterionGrade(a, student, 4, evaluation, teacher)); // equal to the maximum
    await(m_vm->grading().upsertCriterionGrade(b, student, 2.5, evaluation, std::nullopt));
    await(m_vm->grading().upsertCriterionGrade(other, student, 9, m_evaluation, std::nullopt)); // another evaluation
    std::optional<Grade> grade = gradeOf(evaluation, student);
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->score, 6.5);
    // Differs from upsertGrade, where a save without an author clears the stored one. Here the
    // second criterion came without a teacher and the first one's teacher remains.
    EXPECT_EQ(grade->gradedBy, teacher) << "a save without an author keeps the stored one";
    // Two criterion saves changed this grade, yet a single outbox row stands for it.
    EXPECT_EQ(outbox(QStringLiteral("grades"), grade->id), 1);

    EXPECT_EQ(messageOfThrown<GradesError>(
                  [&]() { await(m_vm->grading().upsertCriterionGrade(c, student, 10.01, evaluation, {})); }),
        QStringLiteral("La note dépasse le maximum autorisé pour ce critère."));
    // The refusal comes before anything is stored: the sum is still 6.5 and there are still two
    // criterion scores, none for the refused criterion.
    EXPECT_EQ(gradeOf(evaluation, student)->score, 6.5);
    EXPECT_EQ(await(m_vm->grading().criterionGradesForEvaluation(evaluation)).size(), 2);

    // Removing one lowers the sum and keeps the stamp; removing the last deletes the grade.
    setGradedAt(evaluation, QStringLiteral("2025-01-01T00:00:00Z"));
    // Leaves 2.5, the score of the other criterion. The stamp planted just above must survive,
    // since removing a score is not a new grading.
    await(m_vm->grading().deleteCriterionGrade(a, student, evaluation));
    grade = gradeOf(evaluation, student);
    EXPECT_EQ(grade->score, 2.5);
    EXPECT_EQ(grade->gradedAt, QStringLiteral("2025-01-01T00:00:00Z"));
    await(m_vm->grading().deleteCriterionGrade(b, student, evaluation));
    // With no criterion score left the grade is removed, not set to 0, so an ungraded student
    // stays distinct from one who scored 0.
    EXPECT_FALSE(gradeOf(evaluation, student).has_value());
    EXPECT_EQ(gradeOf(m_evaluation, student)->score, 9.0);
}

// The sheet's one read gives what its separate reads give; a failing read gives the
// empty parts, and no comments or group names (the sheet keeps what it showed).
TEST_F(GradingStoreTest, TheSheetReadGivesWhatTheSeparateReadsGive)
{
    Evaluation oral;
    oral.id = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-05"), QStringLiteral("multi"));
    // The evaluation is filled in by hand because the sheet read takes it as a value: its date
    // picks the year of the students and its mode decides whether criteria are read.
    oral.courseId = m_course;
    oral.date = QStringLiteral("2025-11-05");
    oral.mode = EvaluationMode::Multi;
    const QString criterion = addCriterion(oral.id, 10, 0);
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    load();
    await(m_vm->grading().upsertCriterionGrade(criterion, m_students.at(0), 7, oral.id, teacher));
    await(m_vm->grading().upsertCriterionGrade(criterion, m_students.at(1), 3, oral.id, std::nullopt));
    await(m_vm->comments().setGradeComment(oral.id, m_students.at(0), QStringLiteral("Bien"), false, {}, false));
    // Grades go to students 0 and 1, the group to 0 and 2. The two sets overlap without being
    // equal, so grades and group mapping cannot be confused even though both have two entries.
    const QString group = await(m_vm->groups().createGroup(oral.id, { m_students.at(0), m_students.at(2) }));
    await(m_vm->groups().setGroupName(group, QStringLiteral("Les rapides")));

    const GradingStore::Sheet sheet = await(m_vm->grading().sheet(oral, OptionFilter()));
    QStringList students;
    for (const Student& s : sheet.students) {
        students << s.id;
    }
    QStringList expected;
    for (const Student& s : await(m_vm->grading().studentsForEvaluation(oral, OptionFilter()))) {
        expected << s.id;
    }
    // List equality also compares the order, so the sheet must sort the students as the separate
    // read does.
    EXPECT_EQ(students, expected);
    // Three students but two grades: the ungraded student is still on the sheet.
    EXPECT_EQ(students.size(), 3);
    EXPECT_EQ(sheet.grades.size(), 2);
    EXPECT_EQ(sheet.grades.size(), await(m_vm->grading().gradesForEvaluation(oral.id)).size());
    ASSERT_EQ(sheet.criteria.size(), 1);
    EXPECT_EQ(sheet.criteria.first().id, criterion);
    EXPECT_EQ(sheet.criterionGrades.size(), 2);
    EXPECT_EQ(sheet.authors, await(m_vm->grading().gradeAuthors(oral.id)));
    EXPECT_EQ(sheet.authors.value(m_students.at(0)).name, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(sheet.groupMapping, await(m_vm->groups().groupMappingForEvaluation(oral.id)));
    EXPECT_EQ(sheet.groupMapping.size(), 2);
    // Must stop the test when one is unset, since the lines below dereference these optionals.
    ASSERT_TRUE(sheet.gradeComments && sheet.groupComments && sheet.groupNames);
    EXPECT_EQ(*sheet.gradeComments, await(m_vm->comments().gradeComments(oral.id)));
    EXPECT_EQ(sheet.gradeComments->value(m_students.at(0)).shared, QStringLiteral("Bien"));
    EXPECT_EQ(sheet.groupNames->value(group), QStringLiteral("Les rapides"));
    EXPECT_TRUE(sheet.juryGrades.isEmpty());

    // A single-score evaluation has no criteria to read.
    Evaluation exam = oral;
    // Same id, so the criterion row is still in the database. The mode of the value passed in is
    // what makes the list empty.
    exam.mode = EvaluationMode::Single;
    EXPECT_TRUE(await(m_vm->grading().sheet(exam, OptionFilter())).criteria.isEmpty());

    // Comes last among the reads, since the separate ones compared above need the database open.
    // The sheet read then completes with empty parts, whereas a grade save on a closed database
    // throws.
    m_database->close();
    const GradingStore::Sheet failed = await(m_vm->grading().sheet(oral, OptionFilter()));
    EXPECT_TRUE(failed.students.isEmpty());
    EXPECT_TRUE(failed.grades.isEmpty());
    EXPECT_TRUE(failed.authors.isEmpty());
    // Passes when none of the three is set. Unset differs from an empty map, which would say that
    // there are no comments or names.
    EXPECT_FALSE(failed.gradeComments || failed.groupComments || failed.groupNames);
}

TEST_F(GradingStoreTest, GroupGradingWritesOneGradeAndOneOutboxRowPerMember)
{
    load();
    const QString group = await(m_vm->groups().createGroup(m_evaluation, m_students));
    const auto members = await(m_vm->groups().groupMappingForEvaluation(m_evaluation));
    // Group grading is one ordinary save per member, so the mapping, keyed by student with the
    // group as value, drives the loop.
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        ASSERT_EQ(it.value(), group);
        await(m_vm->grading().upsertGrade(m_evaluation, it.key(), 14, std::nullopt));
    }
    const QList<Grade> grades = await(m_vm->grading().gradesForEvaluation(m_evaluation));
    // Also catches an empty mapping, with which the loop above would have run no checks at all.
    ASSERT_EQ(grades.size(), 3);
    for (const Grade& g : grades) {
        EXPECT_EQ(g.score, 14.0);
        EXPECT_EQ(outbox(QStringLiteral("grades"), g.id), 1);
    }
}

TEST_F(GradingStoreTest, StudentsOfAnEvaluationComeFromTheYearOfItsDay)
{
    // A later year overlapping the active one takes precedence for days in both.
    const QString later = addYear(QStringLiteral("2026-bis"), false);
    addPeriod(later, QStringLiteral("Q"), QStringLiteral("2026-03-01"), QStringLiteral("2026-12-31"));
    // Zed is enrolled in the later year alone, so his name shows which year was used.
    const QString lateStudent = addStudent(QStringLiteral("Zed"));
    enrol(lateStudent, later, QStringLiteral("BAC1B"));
    // The enrolments that follow each test one filter. Dubois, marked archived, must still be
    // listed; Evrard is in another level and Fabre is enrolled with the extra flag set, and
    // neither may appear.
    const QString archived = addStudent(QStringLiteral("Dubois"), QStringLiteral("Eva"), true);
    enrol(archived, m_year, QStringLiteral("BAC1B"));
    const QString otherLevel = addStudent(QStringLiteral("Evrard"));
    enrol(otherLevel, m_year, QStringLiteral("BAC2A"));
    const QString pathWithout = addStudent(QStringLiteral("Fabre"));
    enrol(pathWithout, m_year, QStringLiteral("BAC1A"), true);
    load();

    auto lastNames = [&](const Evaluation& e) {
        QStringList out;
        for (const Student& s : await(m_vm->grading().studentsForEvaluation(e, OptionFilter()))) {
            out.append(s.lastName);
        }
        return out;
    };
    // A copy: changing its date below does not touch the stored evaluation, and the student read
    // must go by the value it is given.
    Evaluation evaluation = m_vm->evaluations().first();
    EXPECT_EQ(lastNames(evaluation), (QStringList { "Adam", "Bernard", "Carlier", "Dubois" }));
    // Falls in the later year's period, 2026-03-01 to 2026-12-31, so its one enrolled student
    // replaces the four of the year on screen.
    evaluation.date = QStringLiteral("2026-04-01");
    EXPECT_EQ(lastNames(evaluation), QStringList { "Zed" });
    evaluation.date = std::nullopt;
    EXPECT_EQ(lastNames(evaluation).size(), 4) << "undated: the viewed year";
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The update changes the table alone; the years must be loaded again before the application
    // notices that none is active.
    await(m_years->loadYears());
    EXPECT_TRUE(lastNames(evaluation).isEmpty()) << "undated, with no year on screen";
}

TEST_F(GradingStoreTest, GlobalJuryGradesAreOnePerStudentAndSession)
{
    const QString session = Uuid::generate();
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, 'J', "
                        "'mid_year', '2026-01-31')"),
        { session, m_year, m_q1 });
    // Last by name but in group BAC1, so he comes first if the list is sorted by class group
    // before name, and last if by name alone.
    const QString early = addStudent(QStringLiteral("Zorro"));
    enrol(early, m_year, QStringLiteral("BAC1"));
    load();
    JurySession jury = m_vm->jurySessions().first();
    QStringList order;
    for (const Student& s : await(m_vm->grading().studentsForJurySession(jury, OptionFilter()))) {
        order.append(s.lastName);
    }
    EXPECT_EQ(order, (QStringList { "Zorro", "Adam", "Bernard", "Carlier" })) << "class group first";

    const QString student = m_students.first();
    await(m_vm->grading().upsertGlobalJuryGrade(session, student, 12, std::nullopt));
    await(m_vm->grading().upsertGlobalJuryGrade(session, m_students.at(1), 13, std::nullopt));
    // Replaces the 12 saved for the same student and session, so two rows remain after three
    // saves.
    await(m_vm->grading().upsertGlobalJuryGrade(session, student, 14.5, std::nullopt));
    const QList<JuryGrade> grades = await(m_vm->grading().globalJuryGradesForSession(session));
    ASSERT_EQ(grades.size(), 2);
    double sum = 0;
    for (const JuryGrade& g : grades) {
        // The caller passed neither a maximum nor a scale; both are 20 for a global jury grade.
        EXPECT_EQ(g.maxScore, 20.0);
        EXPECT_EQ(g.displayScale, 20.0);
        EXPECT_EQ(g.gradeType, JuryGradeType::Global);
        EXPECT_FALSE(g.comment.has_value());
        EXPECT_EQ(outbox(QStringLiteral("jury_grades"), g.id), 1);
        sum += g.score;
    }
    // (14.5 + 13) / 2 = 13.75. Had the first 12 been kept instead, the mean would be 12.5.
    EXPECT_DOUBLE_EQ(sum / grades.size(), 13.75);

    // A course grade of the session is no global grade.
    exec(QStringLiteral("INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, "
                        "graded_at) VALUES (?, ?, ?, ?, 11, 'course', 'x')"),
        { Uuid::generate(), session, student, m_course });
    // Same session and student as a global grade, so it is the type or the course that keeps the
    // row out: the global list stays at two while the course read finds one.
    EXPECT_EQ(await(m_vm->grading().globalJuryGradesForSession(session)).size(), 2);
    EXPECT_EQ(await(m_vm->grading().juryGradesForSession(session, m_course)).size(), 1);
}

TEST_F(GradingStoreTest, ATypedScoreIsSavedDeletedOrRefusedWithoutAWrite)
{
    using Outcome = GradingStore::TypedScoreResult::Outcome;
    const QString multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-05"), "multi");
    const QString criterion = addCriterion(multi, 5, 0);
    const QString student = m_students.first();
    load();
    // Without a field the text is the evaluation's grade; with a criterion id it is that
    // criterion's score. The failure flag must stay unset even for refusals, which are reported as
    // outcomes.
    auto typed = [&](const QString& evaluation, const std::optional<QString>& field, const QString& text) {
        const GradingStore::TypedScoreResult result
            = await(m_vm->grading().saveTypedScore(evaluation, field, student, text, std::nullopt));
        EXPECT_FALSE(result.failure) << text.toStdString();
        return result.outcome;
    };

    // Surrounding spaces are dropped and the comma is read as a decimal separator, giving 12.5.
    EXPECT_EQ(typed(m_evaluation, std::nullopt, QStringLiteral(" 12,5 ")), Outcome::Saved);
    EXPECT_EQ(gradeOf(m_evaluation, student)->score, 12.5);
    EXPECT_EQ(typed(m_evaluation, std::nullopt, QStringLiteral("25")), Outcome::Saved) << "no maximum for a grade";
    // Refused as a whole instead of being read as 14; the 25 saved just before is still there.
    EXPECT_EQ(typed(m_evaluation, std::nullopt, QStringLiteral("14abc")), Outcome::RefusedUnreadable);
    EXPECT_EQ(gradeOf(m_evaluation, student)->score, 25.0);
    // Empty text means deletion, not a score of 0 and not an unreadable entry.
    EXPECT_EQ(typed(m_evaluation, std::nullopt, QString()), Outcome::Deleted);
    EXPECT_FALSE(gradeOf(m_evaluation, student).has_value());

    EXPECT_EQ(typed(multi, criterion, QStringLiteral("4")), Outcome::Saved);
    // 5.5 exceeds the criterion's 5 and is refused, so the earlier 4 and the grade summed from it
    // remain.
    EXPECT_EQ(typed(multi, criterion, QStringLiteral("5,5")), Outcome::RefusedAboveMaximum);
    EXPECT_EQ(gradeOf(multi, student)->score, 4.0);
    // Deletes the only criterion score, and the grade goes with it.
    EXPECT_EQ(typed(multi, criterion, QString()), Outcome::Deleted);
    EXPECT_FALSE(gradeOf(multi, student).has_value());
}
