/*
 * Checks what GradesViewModel holds after a load and how it arranges it. Rows are mostly inserted
 * with plain SQL or fixture helpers, then load() or a single reload brings them into the view
 * model, whose lists and groupings are compared with the expected order. The year on screen and
 * the active options narrow what is loaded, and a read that fails leaves empty lists rather than
 * old ones.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/grades/GradesFixture.h"

using TestSupport::await;

namespace {

QStringList namesOf(const QList<Evaluation>& evaluations)
{
    QStringList out;
    for (const Evaluation& e : evaluations) {
        out.append(e.name);
    }
    return out;
}

} // namespace

class GradesViewModelLoadTest : public GradesFixture
{
};

TEST_F(GradesViewModelLoadTest, EvaluationsOfTheViewedYearAndOfDaysNoPeriodCovers)
{
    // Removes the evaluation the fixture adds, so that the exact lists and the final count depend
    // on this test's rows alone.
    exec(QStringLiteral("DELETE FROM evaluations"));
    const QString other = addYear(QStringLiteral("2026-2027"), false);
    // This period starts the day after the first year's last one ends, so 2026-07-01 belongs to
    // the other year and not to a gap between the two.
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2026-07-01"), QStringLiteral("2027-01-31"));
    addEvaluation(m_course, QStringLiteral("Sans date"), QVariant());
    // No period of either year covers this day. The evaluation therefore appears under both years,
    // as the undated one does, instead of being lost from view.
    addEvaluation(m_course, QStringLiteral("Vacances"), QStringLiteral("2025-08-15"));
    addEvaluation(m_course, QStringLiteral("Premier jour"), QStringLiteral("2025-09-16"));
    addEvaluation(m_course, QStringLiteral("Dernier jour"), QStringLiteral("2026-06-30"));
    // As text, this value sorts after 2026-06-30, so comparing it whole with the end of the period
    // would leave it out. Only its day may count for the bounds, while the time still places it
    // before the other evaluation of that day.
    addEvaluation(m_course, QStringLiteral("Dernier après-midi"), QStringLiteral("2026-06-30T14:00:00"));
    addEvaluation(m_course, QStringLiteral("Année suivante"), QStringLiteral("2026-07-01"));

    load();
    EXPECT_EQ(namesOf(m_vm->evaluations()),
        (QStringList { "Dernier après-midi", "Dernier jour", "Premier jour", "Vacances", "Sans date" }))
        << "newest first, bounds included (a time counts as its day), undated last";
    EXPECT_FALSE(m_vm->isLoading());

    m_years->setViewingYearId(other);
    load();
    EXPECT_EQ(namesOf(m_vm->evaluations()), (QStringList { "Année suivante", "Vacances", "Sans date" }));

    // Neither a viewed nor an active year: every evaluation.
    m_years->setViewingYearId(std::nullopt);
    // With no viewed year the active one takes over, so the active flag must be cleared as well,
    // and the years read again, before no year is left on screen.
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    await(m_years->loadYears());
    ASSERT_FALSE(m_years->yearOnScreenId().has_value());
    load();
    EXPECT_EQ(m_vm->evaluations().size(), 6);
}

TEST_F(GradesViewModelLoadTest, ListsAndLocalOnlyMarksAreLoadedAndAFailedReadEmptiesThem)
{
    const QString session = Uuid::generate();
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, 'Jury', "
                        "'mid_year', '2026-01-31')"),
        { session, m_year, m_q1 });
    markLocal(QStringLiteral("evaluations"), m_evaluation);
    // Attached before the first load, so the one signal expected after two loads is the change
    // from the empty set to the marked evaluation.
    QSignalSpy localSpy(m_vm.get(), &GradesViewModel::localOnlyEvaluationIdsChanged);
    load();
    EXPECT_EQ(m_vm->courses().size(), 1);
    EXPECT_EQ(m_vm->periods().size(), 2);
    EXPECT_EQ(m_vm->evaluations().size(), 1);
    EXPECT_EQ(m_vm->jurySessions().size(), 1);
    EXPECT_EQ(m_vm->localOnlyEvaluationIds(), QSet<QString> { m_evaluation });
    load();
    EXPECT_EQ(localSpy.count(), 1) << "an unchanged set is not announced again";

    // The lists are full at this point, so finding them empty after the failed load shows that
    // they were cleared and not just never filled. The loading flag must also come down on
    // failure.
    m_database->close();
    load();
    EXPECT_TRUE(m_vm->courses().isEmpty());
    EXPECT_TRUE(m_vm->periods().isEmpty());
    EXPECT_TRUE(m_vm->evaluations().isEmpty());
    EXPECT_TRUE(m_vm->jurySessions().isEmpty());
    EXPECT_TRUE(m_vm->localOnlyEvaluationIds().isEmpty());
    EXPECT_FALSE(m_vm->isLoading());
}

TEST_F(GradesViewModelLoadTest, HiddenOptionsHideCoursesAndTheirEvaluations)
{
    const QString hidden = addCourse(QStringLiteral("Chimie"));
    // Chimie is tied to branch 2 alone and Analyse to branch 1. With only branch 1 active, Chimie
    // drops out together with its evaluation, although that evaluation lies within the viewed
    // year.
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'X')"),
        { hidden });
    addEvaluation(hidden, QStringLiteral("Labo"), QStringLiteral("2025-11-01"));
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 1, 'X')"),
        { m_course });
    m_options->setActive(Branch { 1 }, true);
    ASSERT_EQ(m_options->branches(), QSet<Branch>({ Branch { 1 } }));
    load();
    EXPECT_EQ(namesOf(m_vm->evaluations()), QStringList { "Examen" });
    ASSERT_EQ(m_vm->courses().size(), 1);
    EXPECT_EQ(m_vm->courses().first().id, m_course);
}

TEST_F(GradesViewModelLoadTest, EvaluationsGroupByCourseInTheFrenchOrderOfTitles)
{
    exec(QStringLiteral("DELETE FROM evaluations"));
    const QString zeta = addCourse(QStringLiteral("Zeta"));
    // By code point É comes after Z. The expected place between Analyse and Zeta therefore needs a
    // comparison that knows French accents.
    const QString elan = addCourse(QStringLiteral("Élan"));
    addEvaluation(m_course, QStringLiteral("Examen"), QStringLiteral("2025-12-01"));
    addEvaluation(m_course, QStringLiteral("devoir"), QStringLiteral("2025-11-20"));
    addEvaluation(m_course, QStringLiteral("Devoir"), QStringLiteral("2025-11-10"));
    addEvaluation(m_course, QStringLiteral("Devoir"), QStringLiteral("2025-11-01"));
    addEvaluation(zeta, QStringLiteral("Z"), QStringLiteral("2025-10-01"));
    addEvaluation(elan, QStringLiteral("E"), QStringLiteral("2025-10-01"));
    const QString gone = addCourse(QStringLiteral("Gone"));
    addEvaluation(gone, QStringLiteral("G"), QStringLiteral("2025-10-01"));
    load();
    // This first call also builds the grouping for four courses, so the later call can show that a
    // reload replaces it.
    ASSERT_EQ(m_vm->evaluationsByCourse().size(), 4);
    // A course that the store does not hold leaves its evaluations out of the groups
    // (the grouping kept from the last call follows the reload).
    exec(QStringLiteral("DELETE FROM courses WHERE id = ?"), { gone });
    // Only the courses are read again, so the view model still holds all seven evaluations,
    // including the one of the deleted course, which no longer has a group to go into.
    await(m_vm->loadCourses());
    ASSERT_EQ(m_vm->evaluations().size(), 7);

    const auto groups = m_vm->evaluationsByCourse();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).course.name, QStringLiteral("Analyse"));
    EXPECT_EQ(groups.at(1).course.name, QStringLiteral("Élan"));
    EXPECT_EQ(groups.at(2).course.name, QStringLiteral("Zeta"));
    const QList<Evaluation>& analyse = groups.at(0).evaluations;
    // By code point, capitals would come first and Examen would precede devoir. Here letters are
    // compared before case, and lower case goes first when the names are otherwise equal.
    EXPECT_EQ(namesOf(analyse), (QStringList { "devoir", "Devoir", "Devoir", "Examen" })) << "case only on ties";
    EXPECT_EQ(analyse.at(1).date, QStringLiteral("2025-11-10")) << "equal names keep newest first";

    // So does a reload of the evaluations.
    addEvaluation(zeta, QStringLiteral("A"), QStringLiteral("2025-10-02"));
    await(m_vm->loadEvaluations());
    EXPECT_EQ(namesOf(m_vm->evaluationsByCourse().at(2).evaluations), (QStringList { "A", "Z" }));
}

TEST_F(GradesViewModelLoadTest, JurySessionsByPeriodAndLinkedCourses)
{
    const QString otherYear = addYear(QStringLiteral("2024-2025"), false);
    const QString oldPeriod
        = addPeriod(otherYear, QStringLiteral("Ancien"), QStringLiteral("2024-09-14"), QStringLiteral("2025-06-30"));
    const QString a = Uuid::generate();
    const QString b = Uuid::generate();
    // The June session is inserted first and both have the same date, so neither insertion order
    // nor date can produce the expected order; it has to come from the periods.
    for (const auto& [id, period, name] : { std::tuple { a, m_q2, "Juin" }, std::tuple { b, m_q1, "Janvier" } }) {
        exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, ?, "
                            "'mid_year', '2026-01-31')"),
            { id, m_year, period, QString::fromUtf8(name) });
    }
    // A course is linked to a session through its evaluations, not directly: this one row makes
    // Analyse a course of session b, while session a has none.
    exec(QStringLiteral("UPDATE evaluations SET jury_session_id = ? WHERE id = ?"), { b, m_evaluation });
    load();

    const auto byPeriod = m_vm->jurySessionsByPeriod();
    // The period of the other year is loaded, as periodsForYear shows below, but it holds no
    // session and gets no entry here.
    ASSERT_EQ(byPeriod.size(), 2);
    EXPECT_EQ(byPeriod.at(0).period.name, QStringLiteral("Q1"));
    EXPECT_EQ(byPeriod.at(0).sessions.first().id, b);
    EXPECT_EQ(byPeriod.at(1).sessions.first().id, a);

    ASSERT_EQ(m_vm->coursesInJury(b).size(), 1);
    EXPECT_EQ(m_vm->coursesInJury(b).first().id, m_course);
    EXPECT_TRUE(m_vm->coursesInJury(a).isEmpty());
    EXPECT_EQ(m_vm->periodsForYear(otherYear).size(), 1);
    EXPECT_EQ(m_vm->periodsForYear(otherYear).first().id, oldPeriod);
    // An unknown year gives an empty list, not an error.
    EXPECT_TRUE(m_vm->periodsForYear(QStringLiteral("none")).isEmpty());
}
