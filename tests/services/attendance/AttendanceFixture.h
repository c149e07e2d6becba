/*
 * Sets up everything an attendance test needs, from database rows to a ready view model. SetUp
 * writes the school first, then creates the services that read it, and last the view model that
 * holds pointers to them; TearDown takes the view model and the access service down before closing
 * the database. The helpers add rows straight to the database, so a test adds what it needs, calls
 * load(), and then looks at the sessions in memory through loaded() or at the stored rows through
 * statusOf().
 */
#pragma once

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

// A small school for the attendance store: a database at the current schema, an
// active year 2025-2026 (Q1 from 15 September to 31 January, Q2 from 3 February to
// 30 June), one BAC1 course "Algèbre" with three BAC1 students, and the store with the
// services it reads, each made for the test alone. Offline unless `m_synchronised` is
// set before `refreshAccess()`, so every write is allowed by default. The store's clock
// reads `m_now`.
class AttendanceFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        // The year goes first here, while the helper of the base fixture takes it second. All four
        // arguments are strings, so a swapped pair would still compile.
        addPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        addPeriod(m_year, QStringLiteral("Q2"), QStringLiteral("2026-02-03"), QStringLiteral("2026-06-30"));
        m_unit = addUnit(QStringLiteral("UE101"), QStringLiteral("BAC1"));
        m_course = addCourse(QStringLiteral("Algèbre"), m_unit);
        m_students = {
            addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A")),
            addStudent(QStringLiteral("Martin"), QStringLiteral("Hugo"), QStringLiteral("BAC1B")),
            addStudent(QStringLiteral("Petit"), QStringLiteral("Inès"), QStringLiteral("BAC1A")),
        };
        // Created once the year and its periods are in the database, so that this load finds them.
        m_years = std::make_unique<YearService>(fixedQueue(m_database->queue()), m_settings);
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        // Callbacks, not values: a test that changes `m_synchronised` is seen at the next
        // refreshAccess() without rebuilding the service. The fixed date is the same day as
        // `m_now`; a test that moves the clock does not move this one.
        EditAccess::Inputs inputs {
            [this]() { return m_synchronised; },
            [this]() { return std::optional<QString>(m_year); },
            []() { return QStringLiteral("2025-10-01"); },
        };
        m_access = std::make_unique<EditAccess>(fixedQueue(m_database->queue()), m_settings, inputs);
        refreshAccess();
        AttendanceViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        // Reads `m_now` at each call, so a test can move time forward while the view model is
        // alive.
        deps.clock = [this]() { return m_now; };
        m_vm = std::make_unique<AttendanceViewModel>(*m_database, deps);
    }

    void TearDown() override
    {
        // The view model goes first because it holds a plain pointer to the access service, and
        // both go before the database they work on is closed.
        m_vm.reset();
        m_access.reset();
        m_database->close();
    }

    void refreshAccess() { TestSupport::await(m_access->refresh()); }
    // Not called by SetUp, so rows added by the test beforehand are part of what is loaded.
    void load() { TestSupport::await(m_vm->loadAfterUnlock()); }

    // A period whose name is its type.
    void addPeriod(const QString& year, const QString& type, const QString& start, const QString& end)
    {
        addNamedPeriod(year, type, start, end);
    }
    // Helpers declared here hide those of the same name in the base fixture, which is why the
    // calls to the base ones are qualified; without that, this would call itself.
    QString addUnit(const QString& code, const QVariant& level) { return SchoolFixture::addUnit(code, level); }
    QString addCourse(const QString& name, const QVariant& unit = {})
    {
        const QString id = Uuid::generate();
        // The code is the first eight characters of the new id, so courses need no code from the
        // test. With no unit given, a null is stored and the course has no teaching unit.
        exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code, teaching_unit_id) "
                            "VALUES (?, ?, ?, ?, ?)"),
            { id, m_year, name, id.left(8), unit });
        return id;
    }
    // A student enrolled this year in `group`.
    QString addStudent(const QString& last, const QString& first, const QString& group)
    {
        const QString id = SchoolFixture::addStudent(last, first, QVariant());
        enrol(id, m_year, group);
        return id;
    }
    QString addSession(const QString& date,
        const QString& course = {},
        bool confirmed = false,
        const QString& label = QStringLiteral("Séance"))
    {
        // Puts the arguments back in the base helper's order, course before date, and falls back
        // to Algèbre when no course is given.
        return SchoolFixture::addSession(course.isEmpty() ? m_course : course, date, confirmed, label);
    }
    QString statusOf(const QString& session, const QString& student)
    {
        // Asks the database, not the view model, so it shows what was really saved.
        return value(QStringLiteral("SELECT status FROM attendance_records WHERE session_id = ? AND student_id = ?"),
            { session, student })
            .toString();
    }
    SessionDraft draft(const QDate& day, const QString& label = {}) const
    {
        // Only a value in memory: nothing is stored, and fields not set here keep the defaults of
        // SessionDraft.
        SessionDraft d;
        d.courseId = m_course;
        d.date = day;
        d.label = label;
        return d;
    }
    std::optional<AttendanceSession> loaded(const QString& id) const
    {
        // Searches only what the view model holds at the moment; nullopt means not loaded, even if
        // the row exists. The result is a copy, which a later load does not change.
        for (const AttendanceSession& s : m_vm->sessions()) {
            if (s.id == id) {
                return s;
            }
        }
        return std::nullopt;
    }

    // This and the services come before `m_vm`, which points to them: members are destroyed in
    // reverse order, so they outlast it.
    StoreLoads m_loads;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<AttendanceViewModel> m_vm;
    QString m_year;
    QString m_unit;
    QString m_course;
    QStringList m_students; // Dubois, Martin, Petit
    bool m_synchronised = false;
    // Falls inside Q1, so by default the store's present is a day within a period of the active
    // year.
    QDateTime m_now = QDateTime(QDate(2025, 10, 1), QTime(10, 0), Qt::UTC);
};
