/*
 * Builds an in-process set of view models over one prepared database, so that tests can exercise
 * share providers with known data. SetUp inserts the records first, then creates the year, option
 * and access services, then the view models that take pointers to them, and at last gathers
 * everything in m_context. Creating the view models does not fill them: a test that needs their
 * contents calls loadAll, then uses state, make and the static helpers to drive a provider and
 * inspect its result. The fixture owns the objects, while the context only points at them, so it
 * is usable from the end of SetUp until TearDown.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "app/share/MainShareContext.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/ShareCenter.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

// A small school for the main window's share providers: the active year 2025-2026
// with one period, two students of BAC1A enrolled, one course "Dessin" (DES) of a
// BAC1 unit, a teacher, and every store the providers read, each made for the test
// alone, with a share centre of its own.
class ShareFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        // Must come first: the record helpers, m_database, m_queue, m_settings and m_dir used
        // below are inherited.
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        m_q1 = addNamedPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        m_unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"), m_unit, m_q1);
        m_lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
        m_hugo = addStudent(QStringLiteral("Martin"), QStringLiteral("Hugo"), QVariant());
        for (const QString& student : { m_lea, m_hugo }) {
            enrol(student, m_year, QStringLiteral("BAC1A"));
        }
        m_teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Lemaire"));
        link(m_course, m_teacher, m_year, QStringLiteral("titulaire"));

        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        // Awaited here so that the years are loaded before m_years is handed to the view models.
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        // Initialised by position, so the order of the three callables matters. The fixed day,
        // 2025-10-01, falls inside Q1 (2025-09-15 to 2026-01-31), which keeps results independent
        // of the day the tests run.
        EditAccess::Inputs inputs {
            []() { return false; },
            [this]() { return std::optional<QString>(m_year); },
            []() { return QStringLiteral("2025-10-01"); },
        };
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs);
        TestSupport::await(m_access->refresh());

        StudentsCollaborators students;
        students.years = m_years.get();
        students.options = m_options.get();
        students.settings = &m_settings;
        // An empty optional means that no teacher is current, even though SetUp adds one.
        students.currentTeacherId = []() { return std::optional<QString>(); };
        m_students = std::make_unique<StudentsViewModel>(*m_database, nullptr, m_loads, students);

        CoursesViewModel::Dependencies courses;
        courses.years = m_years.get();
        courses.options = m_options.get();
        courses.access = m_access.get();
        courses.settings = &m_settings;
        courses.loads = &m_loads;
        courses.personalTeacherId = []() { return std::optional<QString>(); };
        m_courses = std::make_unique<CoursesViewModel>(*m_database, courses);

        AttendanceViewModel::Dependencies attendance;
        attendance.years = m_years.get();
        attendance.options = m_options.get();
        attendance.access = m_access.get();
        attendance.settings = &m_settings;
        attendance.loads = &m_loads;
        // The same day as the one given to EditAccess, at 09:00 UTC, so that the stores agree on
        // the date whatever the machine's clock or time zone.
        attendance.clock = []() { return QDateTime(QDate(2025, 10, 1), QTime(9, 0), Qt::UTC); };
        m_attendance = std::make_unique<AttendanceViewModel>(*m_database, attendance);

        GradesViewModel::Dependencies grades;
        grades.years = m_years.get();
        grades.options = m_options.get();
        grades.access = m_access.get();
        grades.settings = &m_settings;
        grades.loads = &m_loads;
        grades.now = []() { return QDateTime(QDate(2025, 10, 1), QTime(9, 0), Qt::UTC); };
        m_grades = std::make_unique<GradesViewModel>(*m_database, grades);

        // TeachersViewModel takes a DatabaseService as well as the queue in its inputs; this one
        // is a separate object from m_database.
        m_teacherService = std::make_unique<DatabaseService>(m_dir.filePath(QStringLiteral("unused.db")));
        TeachersViewModel::Inputs teachers;
        teachers.queue = fixedQueue(*m_queue);
        teachers.settings = &m_settings;
        teachers.filter = []() { return OptionFilter(); };
        teachers.yearId = [this]() { return std::optional<QString>(m_year); };
        teachers.currentTeacher = []() { return std::optional<QString>(); };
        teachers.today = []() { return QStringLiteral("2025-10-01"); };
        m_teachers = std::make_unique<TeachersViewModel>(*m_teacherService, teachers, nullptr, m_loads);

        m_context.students = m_students.get();
        m_context.courses = m_courses.get();
        m_context.attendance = m_attendance.get();
        m_context.grades = m_grades.get();
        m_context.teachers = m_teachers.get();
        m_context.years = m_years.get();
        m_context.options = m_options.get();
        m_context.access = m_access.get();
        m_context.settings = &m_settings;
        m_context.center = &m_center;
        m_context.queue = fixedQueue(*m_queue);
        // Reads m_search at each call, so a test may change the search text after SetUp.
        m_context.currentSearch = [this]() { return m_search; };
    }

    // Destroys the view models before the access object they were given, and all of them before
    // the base class tears down the database side they were built on.
    void TearDown() override
    {
        m_teachers.reset();
        m_grades.reset();
        m_attendance.reset();
        m_courses.reset();
        m_students.reset();
        m_access.reset();
        SchoolFixture::TearDown();
    }

    // Runs the loads one after another, each finished before the next starts; an error in one is
    // thrown to the test and leaves the later ones unstarted.
    void loadAll()
    {
        TestSupport::await(m_students->loadStudents());
        TestSupport::await(m_courses->loadAfterUnlock());
        TestSupport::await(m_attendance->loadAfterUnlock());
        TestSupport::await(m_grades->loadAfterUnlock());
        TestSupport::await(m_teachers->loadTeachers());
    }

    // Copies m_search as it is now, unlike the context's currentSearch: set m_search before
    // calling this, or the two will differ.
    MainShareState state(SidebarItem section) const
    {
        MainShareState out;
        out.section = section;
        out.searchText = m_search;
        return out;
    }

    // Keeps the provider's order and any duplicates, so a test can compare the whole list; no
    // scopes gives an empty list.
    static QStringList scopeIds(const ShareProvider& provider)
    {
        QStringList ids;
        for (const ShareScope& scope : provider.scopes) {
            ids.append(scope.id);
        }
        return ids;
    }

    // Blocks until the provider's task ends and rethrows its error, so a test can expect an
    // exception here.
    ShareOutput make(const ShareProvider& provider, ExportFormat format, const std::optional<QString>& scope)
    {
        return TestSupport::await(provider.make(format, scope));
    }

    // The CSV document's text without its byte-order mark (which must be there).
    static QString csvText(const ShareOutput& output)
    {
        const QByteArray bytes = output.document.data;
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. After a
        // failure the three bytes are still cut: "a;b;c" would come back as ";c".
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        return QString::fromUtf8(bytes.mid(3));
    }

    QString m_year;
    QString m_q1;
    QString m_unit;
    QString m_course;
    QString m_lea;
    QString m_hugo;
    QString m_teacher;
    QString m_search;
    // Shared by all five view models, and declared before them so that it is destroyed after them.
    StoreLoads m_loads;
    ShareCenter m_center;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<StudentsViewModel> m_students;
    std::unique_ptr<CoursesViewModel> m_courses;
    std::unique_ptr<AttendanceViewModel> m_attendance;
    std::unique_ptr<GradesViewModel> m_grades;
    // Declared before m_teachers, which is built on it, so that it is destroyed later.
    std::unique_ptr<DatabaseService> m_teacherService;
    std::unique_ptr<TeachersViewModel> m_teachers;
    MainShareContext m_context;
};
