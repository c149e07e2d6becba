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
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

// A small school for the grades store: the active year 2025-2026 (periods from 16
// September to 30 June), one BAC1 course "Analyse" with three students of class
// group BAC1A, one evaluation on it, the store and the services it reads, each made
// for the test alone. Offline unless a test sets `m_synchronised`, so every write
// is allowed. Writes are stamped 2025-03-14T09:26:53Z.
class GradesFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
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
        SchoolFixture::TearDown();
    }

    // Synchronised with a caller the server has not described yet: shared and
    // activity rows are locked unless local-only.
    void lockEverything()
    {
        m_synchronised = true;
        TestSupport::await(m_access->refresh());
    }

    // Every period of this school is of type Q1.
    QString addPeriod(const QString& year, const QString& name, const QString& start, const QString& end)
    {
        return addNamedPeriod(year, name, start, end, QStringLiteral("Q1"));
    }
    QString addCourse(const QString& name, const QVariant& unit = {})
    {
        return SchoolFixture::addCourse(m_year, name, name.left(3).toUpper(), unit);
    }
    QString addStudent(const QString& last, const QString& first = QStringLiteral("Alex"), bool archived = false)
    {
        return SchoolFixture::addStudent(last, first, QVariant(), archived);
    }
    void enrol(const QString& student, const QString& year, const QString& group, bool hasPath = false)
    {
        SchoolFixture::enrol(student, year, group, QStringLiteral("pending"), hasPath);
    }
    void load() { TestSupport::await(m_vm->loadAfterUnlock()); }

    StoreLoads m_loads;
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
