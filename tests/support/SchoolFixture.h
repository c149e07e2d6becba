/*
 * Starts the application's own database service on a new file and offers helpers that write and
 * read that database through the service's queue. SetUp() waits until the service has opened and
 * migrated the file, then keeps its queue; TearDown() closes the service again. The builders fill
 * in the columns a test seldom cares about and mostly return the new id, which later builders take
 * as a reference: a year leads to a course, the course to an evaluation, the evaluation to its
 * criteria. Derived fixtures that override SetUp() must call this one first, since the helpers use
 * m_queue.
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
#include "services/sync/LocalOnly.h"
#include "support/TestSupport.h"

// A fresh school database at the current schema in a temporary folder, opened by its
// own database service (migrated as on 1 October 2025 with the test's settings), with
// small builders for the rows the tests need. Area fixtures extend it with their
// store and the school they start from.
class SchoolFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The service calls this factory to get its migrator. It captures the fixture and passes
        // on a pointer to m_settings, so both must still exist whenever the service calls it.
        m_database = std::make_unique<DatabaseService>(m_dir.filePath(QStringLiteral("quillbrook.db")), [this]() {
            MigrationContext context;
            context.settings = &m_settings;
            context.today = []() { return QStringLiteral("2025-10-01"); };
            return DatabaseService::makeMigrator(context);
        });
        // setup() is asynchronous: it has to be awaited before the readiness check means anything,
        // and the queue is taken only once the service is ready.
        TestSupport::await(m_database->setup());
        ASSERT_TRUE(m_database->isReady());
        m_queue = m_database->queuePointer();
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown() even after a failed SetUp(), when m_database may be null or
        // not ready, hence both checks. The second also lets a test close the service itself.
        if (m_database && m_database->isReady()) {
            m_database->close();
        }
    }

    void exec(const QString& sql, const QVariantList& args = {})
    {
        m_queue->writeBlocking([sql, args](Database& db) { db.execute(sql, args); });
    }
    // Runs `sql` on a connection of its own, as another program changing the file would.
    void execOnOtherConnection(const QString& sql)
    {
        // Opens the same file through a second queue, so the write does not pass through m_queue.
        // The queue is closed before returning and leaves no extra connection behind for the rest
        // of the test.
        const std::shared_ptr<DatabaseQueue> other
            = DatabaseQueue::openBlocking(m_database->databasePath(), DatabaseService::prepareConnection);
        other->writeBlocking([sql](Database& db) { db.execute(sql); });
        other->close();
    }
    QVariant value(const QString& sql, const QVariantList& args = {})
    {
        return m_queue->readBlocking([sql, args](Database& db) { return db.fetchValue(sql, args); });
    }
    // NULL, or text that is not a number, becomes 0.
    qint64 count(const QString& sql, const QVariantList& args = {}) { return value(sql, args).toLongLong(); }
    QStringList strings(const QString& sql, const QVariantList& args = {})
    {
        return m_queue->readBlocking([sql, args](Database& db) { return db.fetchStrings(sql, args); });
    }
    // Outbox rows of one table and record.
    qint64 outbox(const QString& table, const QString& id)
    {
        // The operation is not looked at, so a pending deletion counts just like a pending change;
        // read the op column with value() or strings() to tell them apart.
        return count(
            QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = ? AND record_id = ?"), { table, id });
    }
    void markLocal(const QString& table, const QString& id)
    {
        // Marks the record through the application's own code instead of writing the marking by
        // hand, so tests need not know how it is stored.
        m_queue->writeBlocking([table, id](Database& db) { LocalOnly::mark(db, table, { id }); });
    }

    QString addYear(const QString& label, bool active)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, ?)"),
            { id, label, active ? 1 : 0 });
        return id;
    }
    // A period of the year; its type is its name unless given.
    QString addNamedPeriod(
        const QString& year, const QString& name, const QString& start, const QString& end, const QString& type = {})
    {
        // A name "Q2" without a type is stored with type "Q2"; a name "Autumn" with type "Q1"
        // keeps both as given.
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "(?, ?, ?, ?, ?, ?)"),
            { id, year, name, type.isEmpty() ? name : type, start, end });
        return id;
    }
    // A period "Q1" of the year, with the id given.
    void addPeriod(const QString& id, const QString& year, const QString& start, const QString& end)
    {
        // The caller chooses the id, so a test can use a readable one; nothing is returned.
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
    // A teaching unit named "UE " and its code.
    QString addUnit(const QString& code, const QVariant& level = {}, const QVariant& branch = {}, bool archived = false)
    {
        // A code "101" gives the name "UE 101". No year is written, so a unit is shared by the
        // courses of different years.
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teaching_units (id, code, name, study_level, branch, is_archived) VALUES (?, "
                            "?, ?, ?, ?, ?)"),
            { id, code, QStringLiteral("UE ") + code, level, branch, archived ? 1 : 0 });
        return id;
    }
    QString addCourse(const QString& yearId,
        const QString& name,
        const QString& code,
        const QVariant& unit = {},
        const QVariant& period = {})
    {
        const QString id = Uuid::generate();
        // Unit and period are ids, such as those returned by addUnit() and addNamedPeriod(); by
        // default the course is given neither.
        exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code, teaching_unit_id, period_id) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { id, yearId, name, code, unit, period });
        return id;
    }
    void link(const QString& course,
        const QString& teacher,
        const QString& year,
        const QString& role,
        const QVariant& start = {},
        const QVariant& end = {})
    {
        // No id is written or returned, so a test finds the link by its course, teacher and year.
        exec(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, end_date) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { course, teacher, year, role, start, end });
    }
    QString addStudent(const QString& last, const QString& first, const QVariant& branch, bool archived = false)
    {
        const QString id = Uuid::generate();
        // The internal code is the first eight characters of the new id, and the creation time is
        // fixed, so neither has to be passed.
        exec(QStringLiteral(
                 "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived, branch) "
                 "VALUES (?, ?, ?, ?, '2025-09-01T08:00:00Z', ?, ?)"),
            { id, id.left(8), last, first, archived ? 1 : 0, branch });
        return id;
    }
    QString enrol(const QString& student,
        const QString& year,
        const QVariant& group,
        const QString& outcome = QStringLiteral("pending"),
        bool hasPath = false)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, has_pae) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { id, student, year, group, outcome, hasPath ? 1 : 0 });
        return id;
    }
    void setGroupCount(const QString& year, int branch, const QString& level, int count)
    {
        // Adds a row on each call instead of updating the count already stored for that year,
        // branch and level.
        exec(QStringLiteral(
                 "INSERT INTO year_level_groups (id, year_id, branch, level, group_count) VALUES (?, ?, ?, ?, ?)"),
            { Uuid::generate(), year, branch, level, count });
    }
    // A formal evaluation scored out of 20.
    QString addEvaluation(const QString& course,
        const QString& name,
        const QVariant& date,
        const QString& mode = QStringLiteral("single"))
    {
        const QString id = Uuid::generate();
        // No criteria are created, whatever the mode; a test adds them with addCriterion() and the
        // id returned here.
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode) VALUES "
                            "(?, ?, ?, 'formal', ?, 20, ?)"),
            { id, course, name, date, mode });
        return id;
    }
    // A criterion "C" and its order.
    QString addCriterion(const QString& evaluation, double max, int order)
    {
        const QString id = Uuid::generate();
        // Order 2 gives the name "C2" and sort order 2, so the names follow the sort order. The
        // maximum is stored as given, without comparing it to the evaluation's 20.
        exec(QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { id, evaluation, QStringLiteral("C%1").arg(order), max, order });
        return id;
    }
    QString addSession(const QString& course, const QString& date, bool confirmed, const QString& label)
    {
        const QString id = Uuid::generate();
        // The session is stored as an ordinary one, not an exam; a test that needs an exam updates
        // the row through exec().
        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label, is_exam, is_confirmed) "
                            "VALUES (?, ?, ?, ?, 0, ?)"),
            { id, course, date, label, confirmed ? 1 : 0 });
        return id;
    }

    // The order matters on destruction, which runs backwards: the queue and the service go before
    // the settings the migrator points to, and the folder with the database file goes last.
    QTemporaryDir m_dir;
    Settings m_settings;
    std::unique_ptr<DatabaseService> m_database;
    std::shared_ptr<DatabaseQueue> m_queue;
};
