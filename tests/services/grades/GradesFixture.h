#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "support/TestSupport.h"

// A small school for the grades store: the active year 2025-2026 (periods from 16
// September to 30 June), one BAC1 course "Analyse" with three students of class
// group BAC1A, one evaluation on it, the store and the services it reads, each made
// for the test alone. Offline unless a test sets `m_synchronised`, so every write
// is allowed. Writes are stamped 2025-03-14T09:26:53Z.
class GradesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_unique<DatabaseService>(m_dir.filePath(QStringLiteral("quillbrook.db")));
        TestSupport::await(m_database->setup());
        ASSERT_TRUE(m_database->isReady());
        m_year = addYear(QStringLiteral("2025-2026"), true);
        m_q1 = addPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-16"), QStringLiteral("2026-01-31"));
        m_q2 = addPeriod(m_year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
        m_unit = Uuid::generate();
        exec(QStringLiteral(
                 "INSERT INTO teaching_units (id, code, name, study_level) VALUES (?, '11UE01', 'UE', 'BAC1')"),
            { m_unit });
        m_course = addCourse(QStringLiteral("Analyse"), m_unit);
        for (const char* name : { "Adam", "Bernard", "Carlier" }) {
            const QString student = addStudent(QString::fromLatin1(name));
            enrol(student, m_year, QStringLiteral("BAC1A"));
            m_students.append(student);
        }
        m_evaluation = addEvaluation(m_course, QStringLiteral("Examen"), QStringLiteral("2025-10-15"));

        m_years = std::make_unique<YearService>(fixedQueue(m_database->queue()), m_settings);
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        EditAccess::Inputs inputs {
            [this]() { return m_synchronised; },
            [this]() { return std::optional<QString>(m_year); },
            []() { return QStringLiteral("2025-10-01"); },
        };
        m_access = std::make_unique<EditAccess>(fixedQueue(m_database->queue()), m_settings, inputs);
        TestSupport::await(m_access->refresh());
        GradesViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        deps.now = []() { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC); };
        m_vm = std::make_unique<GradesViewModel>(*m_database, deps);
    }

    void TearDown() override
    {
        m_vm.reset();
        m_access.reset();
        if (m_database->isReady()) {
            m_database->close();
        }
    }

    // Synchronised with a caller the server has not described yet: shared and
    // activity rows are locked unless local-only.
    void lockEverything()
    {
        m_synchronised = true;
        TestSupport::await(m_access->refresh());
    }

    void exec(const QString& sql, const QVariantList& args = {})
    {
        m_database->queue().writeBlocking([sql, args](Database& db) { db.execute(sql, args); });
    }
    QVariant value(const QString& sql, const QVariantList& args = {})
    {
        return m_database->queue().readBlocking([sql, args](Database& db) { return db.fetchValue(sql, args); });
    }
    qint64 count(const QString& sql, const QVariantList& args = {}) { return value(sql, args).toLongLong(); }
    QStringList strings(const QString& sql, const QVariantList& args = {})
    {
        return m_database->queue().readBlocking([sql, args](Database& db) { return db.fetchStrings(sql, args); });
    }
    // Outbox rows of one table and record.
    qint64 outbox(const QString& table, const QString& id)
    {
        return count(
            QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = ? AND record_id = ?"), { table, id });
    }

    QString addYear(const QString& label, bool active)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, ?)"),
            { id, label, active ? 1 : 0 });
        return id;
    }
    QString addPeriod(const QString& year, const QString& name, const QString& start, const QString& end)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "(?, ?, ?, 'Q1', ?, ?)"),
            { id, year, name, start, end });
        return id;
    }
    QString addCourse(const QString& name, const QVariant& unit = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral(
                 "INSERT INTO courses (id, created_in_year_id, name, code, teaching_unit_id) VALUES (?, ?, ?, ?, ?)"),
            { id, m_year, name, name.left(3).toUpper(), unit });
        return id;
    }
    QString addStudent(const QString& last, const QString& first = QStringLiteral("Alex"), bool archived = false)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived) "
                            "VALUES (?, ?, ?, ?, '2025-09-01T08:00:00Z', ?)"),
            { id, id.left(8), last, first, archived ? 1 : 0 });
        return id;
    }
    void enrol(const QString& student, const QString& year, const QString& group, bool hasPath = false)
    {
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, has_pae) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { Uuid::generate(), student, year, group, hasPath ? 1 : 0 });
    }
    QString addEvaluation(
        const QString& course, const QString& name, const QVariant& date, const QString& mode = "single")
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode) VALUES "
                            "(?, ?, ?, 'formal', ?, 20, ?)"),
            { id, course, name, date, mode });
        return id;
    }
    QString addCriterion(const QString& evaluation, double max, int order)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO evaluation_criteria (id, evaluation_id, name, max_score, sort_order) VALUES "
                            "(?, ?, ?, ?, ?)"),
            { id, evaluation, QStringLiteral("C%1").arg(order), max, order });
        return id;
    }
    QString addTeacher(const QString& first, const QString& last)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, ?, ?)"), { id, first, last });
        return id;
    }
    void markLocal(const QString& table, const QString& id)
    {
        m_database->queue().writeBlocking([table, id](Database& db) { LocalOnly::mark(db, table, { id }); });
    }

    void load() { TestSupport::await(m_vm->loadAfterUnlock()); }

    QTemporaryDir m_dir;
    Settings m_settings;
    StoreLoads m_loads;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<GradesViewModel> m_vm;
    QString m_year;
    QString m_q1;
    QString m_q2;
    QString m_unit;
    QString m_course;
    QStringList m_students;
    QString m_evaluation;
    bool m_synchronised = false;
};

// The message of the exception of type E that `f` throws.
template <typename E, typename F> QString messageOfThrown(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return QStringLiteral("(nothing thrown)");
}
