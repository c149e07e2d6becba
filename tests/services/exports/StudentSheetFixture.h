/*
 * Seeds the test database with direct SQL inserts, parent rows before the rows that refer to them.
 * Apart from addGroup, the builders generate the id of the row they add and return it, so a test
 * can recognise that row in a loaded sheet. Students, courses and evaluations must be added first,
 * because the builders only take their ids.
 */
#pragma once

#include "services/students/StudentsFixture.h"

// The small school of the students store, with builders for attendance marks,
// evaluations, grades, evaluation groups and jury grades. The active year runs from
// 2025-09-01 to 2026-06-30 in two periods.
class StudentSheetFixture : public StudentsFixture
{
protected:
    void SetUp() override
    {
        // The base setup runs first, as the periods below are attached to m_year. They follow each
        // other without a gap, January 31 then February 1, so no day of the year falls between
        // them.
        StudentsFixture::SetUp();
        addPeriod(Uuid::generate(), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        addPeriod(Uuid::generate(), m_year, QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
    }

    // Every call opens a session of its own, so two students marked on the same date and course do
    // not share one. The returned id is that of the attendance record, not of the session.
    QString addMark(const QString& student,
        const QString& course,
        const QString& date,
        const QString& status,
        const QString& label = QStringLiteral("Séance"))
    {
        const QString session = Uuid::generate();
        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, ?)"),
            { session, course, date, label });
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { id, session, student, status });
        return id;
    }

    // The date is a QVariant so that a test can pass an invalid one, which is stored as NULL and
    // gives an undated evaluation.
    QString addEvaluation(
        const QString& course, const QString& name, const QVariant& date, double max = 20, double coefficient = 1)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, coefficient) "
                            "VALUES (?, ?, ?, 'formal', ?, ?, ?)"),
            { id, course, name, date, max, coefficient });
        return id;
    }

    // Comments left out are stored as NULL, not as empty text. The grading time is the same for
    // every grade, so it cannot tell two grades apart.
    QString addGrade(const QString& evaluation,
        const QString& student,
        double score,
        const QVariant& comment = {},
        const QVariant& privateComment = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, comment, private_comment, "
                            "graded_at) VALUES (?, ?, ?, ?, ?, ?, '2025-10-01T08:00:00Z')"),
            { id, evaluation, student, score, comment, privateComment });
        return id;
    }

    // The caller picks the id here, which lets a test fix how its groups sort, for example "g1"
    // before "g2". A name left out is stored as NULL.
    void addGroup(const QString& id,
        const QString& evaluation,
        const QStringList& members,
        const QVariant& name = {},
        const QVariant& comment = {},
        const QVariant& privateComment = {})
    {
        exec(QStringLiteral("INSERT INTO evaluation_groups (id, evaluation_id, name, comment, private_comment) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { id, evaluation, name, comment, privateComment });
        for (const QString& member : members) {
            exec(QStringLiteral("INSERT INTO evaluation_group_members (group_id, student_id) VALUES (?, ?)"),
                { id, member });
        }
    }

    QString addJuryGrade(const QString& student,
        const QString& year,
        const QString& name,
        const QString& date,
        double score,
        double max = 20,
        const QVariant& course = {})
    {
        // Each call adds a one-day period to the year, next to those already there, because the
        // jury session needs a period to point to.
        const QString period = Uuid::generate();
        addPeriod(period, year, date, date);
        const QString session = Uuid::generate();
        exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, ?, "
                            "'end_year', ?)"),
            { session, year, period, name, date });
        const QString id = Uuid::generate();
        // The course decides the grade type: left out, it is an invalid QVariant, so course_id is
        // NULL and the type "global". Any string makes it valid, even an empty one, and the type
        // becomes "course".
        exec(QStringLiteral("INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, max_score, "
                            "grade_type, graded_at) VALUES (?, ?, ?, ?, ?, ?, ?, '2026-06-30T08:00:00Z')"),
            { id,
                session,
                student,
                course,
                score,
                max,
                course.isValid() ? QStringLiteral("course") : QStringLiteral("global") });
        return id;
    }
};
