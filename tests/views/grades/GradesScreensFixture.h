/*
 * Puts a grades model on top of the stores of the courses fixture and fills the database beneath
 * it. The builders insert rows with plain SQL and return the new identifier, so the model knows
 * nothing of them until loadGrades is called. The usual order in a test is to insert, load, then
 * read or build a view.
 */
#pragma once

#include <memory>

#include "services/courses/CoursesFixture.h"
#include "services/grades/GradesViewModel.h"
#include "views/widgets/MessageBoxes.h"

// The courses fixture's small school (an active year with Q1 and Q2) with the grades
// store over it, and builders for evaluations, criteria, juries and students.
class GradesScreensFixture : public CoursesFixture
{
protected:
    // The base runs first because the model is given its database and pointers to its stores.
    void SetUp() override
    {
        CoursesFixture::SetUp();
        GradesViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        m_grades = std::make_unique<GradesViewModel>(*m_database, deps);
    }
    // The reverse of SetUp: the model goes while the stores it was given still exist.
    void TearDown() override
    {
        m_grades.reset();
        CoursesFixture::TearDown();
    }

    void loadGrades() { TestSupport::await(m_grades->loadAfterUnlock()); }
    // Locks every shared and activity table: synchronised, caller not identified.
    void lock()
    {
        // The flag takes effect through the refresh. A test unlocks again by clearing it and
        // refreshing once more.
        m_synchronised = true;
        TestSupport::await(m_access->refresh());
    }

    // The date is a QVariant so that a null one can be passed, which stores NULL and makes the
    // evaluation undated.
    QString addEvaluation(const QString& course,
        const QString& name,
        const QVariant& date = QStringLiteral("2025-10-10"),
        const QString& mode = QStringLiteral("single"),
        double maxScore = 20)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, coefficient, "
                            "mode) VALUES (?, ?, ?, 'informal', ?, ?, 1, ?)"),
            { id, course, name, date, maxScore, mode });
        return id;
    }
    QString addCriterion(const QString& evaluation, const QString& name, double max, int order)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { id, evaluation, name, max, order });
        return id;
    }
    QString addJury(const QString& name, const QString& date = QStringLiteral("2026-01-20"))
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date, is_external, "
                            "external_weight) VALUES (?, ?, ?, ?, 'mid_year', ?, 1, 0.25)"),
            { id, m_year, m_q1, name, date });
        return id;
    }
    // A student takes two rows: the person, and the enrolment in the fixture's year that carries
    // the group. Without a group, class_group is NULL. The internal code is the first eight
    // characters of the identifier.
    QString addStudent(const QString& last, const QString& first, const QVariant& group = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES (?, "
                            "?, ?, ?, '2025-09-01T08:00:00Z')"),
            { id, id.left(8), last, first });
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) VALUES "
                            "(?, ?, ?, ?, 'pending')"),
            { Uuid::generate(), id, m_year, group });
        return id;
    }

    // Held for the whole test, in which replies to message boxes are queued with
    // MessageBoxes::pushNextAnswer.
    MessageBoxes::ScopedAnswers m_answers;
    std::unique_ptr<GradesViewModel> m_grades;
};
