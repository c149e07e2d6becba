/*
 * Sets up the view model under test with the real services it depends on, wired in the order they
 * need each other: the year rows, the year service, the options, the edit rights, then the view
 * model. Tests insert rows with the helpers and then call load(), since the store shows only what
 * it has read. Fields such as m_synchronised and m_personalTeacher are read through callbacks, so
 * a test can change them after SetUp.
 */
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
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

// A small school for the courses store: a database at the current schema, an active
// year 2025-2026 with periods from 16 September to 30 June, the store and the
// services it reads, each made for the test alone. Offline, so every write is allowed.
class CoursesFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        // A fixed id in the lower-case UUID form, set before anything else because the periods,
        // the callbacks and the helpers all use it.
        m_year = QStringLiteral("11111111-1111-4111-8111-111111111111");
        exec(
            QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2025-2026', 1)"), { m_year });
        m_q1 = addPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-16"), QStringLiteral("2026-01-31"));
        m_q2 = addPeriod(m_year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
        m_years = std::make_unique<YearService>(fixedQueue(m_database->queue()), m_settings);
        // Awaited here so that the active year is known before the edit rights and the view model
        // are built on it.
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        // The callbacks capture this and read the fields at each call. The day is fixed at
        // 2025-10-01, inside Q1, so results do not depend on the clock.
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
        // The view model goes first because it holds a plain pointer to m_access; both are gone
        // before the base class tears down.
        m_vm.reset();
        m_access.reset();
        SchoolFixture::TearDown();
    }

    // A period whose name is its type.
    QString addPeriod(const QString& year, const QString& type, const QString& start, const QString& end)
    {
        return addNamedPeriod(year, type, start, end);
    }
    // Hides the base helper of the same name and fills in m_year, so the tests need not name the
    // year.
    QString addCourse(const QString& name, const QString& code, const QVariant& unit = {}, const QVariant& period = {})
    {
        return SchoolFixture::addCourse(m_year, name, code, unit, period);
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
        // An empty year stands for m_year; a test passes an id only to link in another year.
        SchoolFixture::link(course, teacher, year.isEmpty() ? m_year : year, role, start, end);
    }
    // To be called after the rows are inserted; rows added later stay unseen until the next load.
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
        // Only E and types derived from it are caught; another exception leaves the helper and
        // fails the test. When nothing is thrown, the fallback text makes the comparison fail with
        // a readable reason.
        try {
            f();
        } catch (const E& e) {
            return e.message();
        }
        return QStringLiteral("(nothing thrown)");
    }

    // Declared ahead of m_vm, which is given its address, so it is destroyed later.
    StoreLoads m_loads;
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
