/*
 * Gives each test its own migrated database file, with helpers that write rows or read values
 * through one queue. SetUp() opens the file and runs the migrations, and the helpers need the
 * queue it leaves in m_queue. Builders such as addYear() return the id they made, which the next
 * builder takes as its reference, so a school is built parents first: a year, then a course or an
 * enrolment in it.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/migrations/Migrations.h"

// A fresh database at the current schema in a temporary folder, with small builders.
class ProgrammeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp() at once and GoogleTest then skips the test body, so
        // no test runs with a null m_queue.
        ASSERT_TRUE(m_dir.isValid());
        m_queue = DatabaseQueue::openBlocking(
            m_dir.filePath(QStringLiteral("quillbrook.db")), DatabaseService::prepareConnection);
        MigrationContext context;
        context.settings = &m_settings;
        // With a fixed day, a migration that asks for the date gets the same answer whenever the
        // tests run.
        context.today = []() { return QStringLiteral("2025-10-01"); };
        m_queue->readBlocking([context](Database& db) { Migrations::all(context).migrate(db); });
    }

    void exec(const QString& sql, const QVariantList& args = {})
    {
        // Blocks until the statement has run, so a value() or count() that follows sees its
        // effect.
        m_queue->writeBlocking([sql, args](Database& db) { db.execute(sql, args); });
    }
    QVariant value(const QString& sql, const QVariantList& args = {})
    {
        return m_queue->readBlocking([sql, args](Database& db) { return db.fetchValue(sql, args); });
    }
    // NULL, or text that is not a number, comes back as 0, so a zero alone does not prove that a
    // row was found.
    qint64 count(const QString& sql, const QVariantList& args = {}) { return value(sql, args).toLongLong(); }
    QStringList strings(const QString& sql, const QVariantList& args = {})
    {
        return m_queue->readBlocking([sql, args](Database& db) { return db.fetchStrings(sql, args); });
    }

    QString addYear(const QString& label, bool active)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, ?)"),
            { id, label, active ? 1 : 0 });
        return id;
    }
    // A period "Q1" of the year.
    void addPeriod(const QString& id, const QString& year, const QString& start, const QString& end)
    {
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "(?, ?, 'Q1', 'Q1', ?, ?)"),
            { id, year, start, end });
    }
    QString addTeacher(const QString& first, const QString& last, const QVariant& inactiveSince = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, inactive_since) VALUES (?, ?, ?, ?)"),
            { id, first, last, inactiveSince });
        return id;
    }
    QString addCourse(const QString& yearId, const QString& name, const QString& code)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES (?, ?, ?, ?)"),
            { id, yearId, name, code });
        return id;
    }
    void link(const QString& course,
        const QString& teacher,
        const QString& year,
        const QString& role,
        const QVariant& start = {},
        const QVariant& end = {})
    {
        // No id is written or returned, so a test finds the link again by its course, teacher and
        // year.
        exec(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, end_date) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { course, teacher, year, role, start, end });
    }
    QString addStudent(const QString& last, const QString& first, const QVariant& branch, bool archived = false)
    {
        const QString id = Uuid::generate();
        // The internal code is the first eight characters of the new id, so callers need not
        // invent one; the creation time is the same for all students.
        exec(QStringLiteral(
                 "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived, branch) "
                 "VALUES (?, ?, ?, ?, '2025-09-01T08:00:00Z', ?, ?)"),
            { id, id.left(8), last, first, archived ? 1 : 0, branch });
        return id;
    }
    QString enrol(const QString& student,
        const QString& year,
        const QVariant& group,
        const QString& outcome = QStringLiteral("pending"))
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { id, student, year, group, outcome });
        return id;
    }
    void setGroupCount(const QString& year, int branch, const QString& level, int count)
    {
        // Inserts a row under a fresh id on each call; it does not update an earlier count for the
        // same year, branch and level.
        exec(QStringLiteral(
                 "INSERT INTO year_level_groups (id, year_id, branch, level, group_count) VALUES (?, ?, ?, ?, ?)"),
            { Uuid::generate(), year, branch, level, count });
    }

    // Members are destroyed in reverse order, so the fixture lets go of its queue before the
    // folder holding the database file is removed.
    QTemporaryDir m_dir;
    Settings m_settings;
    std::shared_ptr<DatabaseQueue> m_queue;
};
