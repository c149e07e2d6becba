#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "support/TestSupport.h"

// A small school for the courses store: a database at the current schema, an active
// year 2025-2026 with periods from 16 September to 30 June, the store and the
// services it reads, each made for the test alone. Offline, so every write is allowed.
class CoursesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_unique<DatabaseService>(m_dir.filePath(QStringLiteral("quillbrook.db")));
        TestSupport::await(m_database->setup());
        ASSERT_TRUE(m_database->isReady());
        m_year = QStringLiteral("11111111-1111-4111-8111-111111111111");
        exec(
            QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2025-2026', 1)"), { m_year });
        m_q1 = addPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-16"), QStringLiteral("2026-01-31"));
        m_q2 = addPeriod(m_year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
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
        CoursesViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        deps.personalTeacherId = [this]() { return m_personalTeacher; };
        m_vm = std::make_unique<CoursesViewModel>(*m_database, deps);
    }

    void TearDown() override
    {
        m_vm.reset();
        m_access.reset();
        m_database->close();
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

    QString addPeriod(const QString& year, const QString& type, const QString& start, const QString& end)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "(?, ?, ?, ?, ?, ?)"),
            { id, year, type, type, start, end });
        return id;
    }
    QString addTeacher(const QString& first, const QString& last, const QVariant& inactiveSince = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, inactive_since) VALUES (?, ?, ?, ?)"),
            { id, first, last, inactiveSince });
        return id;
    }
    QString addUnit(const QString& code, const QVariant& level = {}, const QVariant& branch = {}, bool archived = false)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teaching_units (id, code, name, study_level, branch, is_archived) VALUES (?, "
                            "?, ?, ?, ?, ?)"),
            { id, code, QStringLiteral("UE ") + code, level, branch, archived ? 1 : 0 });
        return id;
    }
    QString addCourse(const QString& name, const QString& code, const QVariant& unit = {}, const QVariant& period = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code, teaching_unit_id, period_id) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { id, m_year, name, code, unit, period });
        return id;
    }
    void offer(const QString& course, int branch)
    {
        exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, 'X')"),
            { course, branch });
    }
    void link(const QString& course,
        const QString& teacher,
        const QString& role = QStringLiteral("titulaire"),
        const QVariant& start = {},
        const QVariant& end = {},
        const QString& year = {})
    {
        exec(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, start_date, end_date) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { course, teacher, year.isEmpty() ? m_year : year, role, start, end });
    }
    void load() { TestSupport::await(m_vm->loadAfterUnlock()); }
    QStringList names(const QList<Course>& courses)
    {
        QStringList out;
        for (const Course& c : courses) {
            out.append(c.name);
        }
        return out;
    }
    // Whether the id is a lower-case UUID.
    static bool isLowerUuid(const QString& id)
    {
        static const QRegularExpression re(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
        return re.match(id).hasMatch();
    }

    // The message of the error of type E that f throws.
    template <typename E, typename F> static QString messageOfThrown(F&& f)
    {
        try {
            f();
        } catch (const E& e) {
            return e.message();
        }
        return QStringLiteral("(nothing thrown)");
    }

    QTemporaryDir m_dir;
    Settings m_settings;
    StoreLoads m_loads;
    std::unique_ptr<DatabaseService> m_database;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<CoursesViewModel> m_vm;
    QString m_year;
    QString m_q1;
    QString m_q2;
    bool m_synchronised = false;
    std::optional<QString> m_personalTeacher;
};
