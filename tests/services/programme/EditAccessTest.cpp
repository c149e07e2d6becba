/*
 * Checks who may change what, as decided by EditAccess from a snapshot that refresh() takes of the
 * sync_state and local_only tables and the course links. Shared records such as teachers or
 * courses and the activity of a course, such as grades or attendance, follow separate rules. Each
 * test therefore writes its rows first, refreshes, and only then asks. Before the first refresh
 * everything is locked, and a refresh that fails leaves the earlier answers in place.
 */
#include <gtest/gtest.h>

#include "ProgrammeFixture.h"
#include "services/EditAccess.h"
#include "support/TestSupport.h"

namespace {

class EditAccessTest : public ProgrammeFixture
{
protected:
    // The year is read through the fixture each time it is asked for, so m_labelsYear only has to
    // be set before the refresh, not before the access is built.
    EditAccess::Inputs inputs(bool synchronised)
    {
        return { [synchronised]() { return synchronised; },
            [this]() { return m_labelsYear; },
            []() { return QStringLiteral("2025-10-01"); } };
    }
    // Replaces an earlier value for the same key, so a test can set a key twice.
    void state(const char* key, const char* value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"),
            { QString::fromLatin1(key), QString::fromLatin1(value) });
    }
    void currentYearWithCourse()
    {
        // The period runs from 2025-09-01 to 2026-06-30, so the fixed day given by inputs(),
        // 2025-10-01, falls inside it.
        m_year = addYear(QStringLiteral("2025-2026"), true);
        exec(QStringLiteral("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
                            "('p1', ?, 'Q1', 'Q1', '2025-09-01', '2026-06-30')"),
            { m_year });
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        m_teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        link(m_course, m_teacher, m_year, QStringLiteral("titulaire"));
        m_labelsYear = m_year;
    }

    std::optional<QString> m_labelsYear;
    QString m_year;
    QString m_course;
    QString m_teacher;
};

TEST_F(EditAccessTest, LockedUntilTheFirstRefreshEvenOffline)
{
    // Built as offline, which allows everything once refreshed; here no refresh has run, so all is
    // refused.
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(false));
    EXPECT_TRUE(access.locksAnything());
    EXPECT_FALSE(access.canEditShared(QStringLiteral("branches"), QStringLiteral("x")));
    EXPECT_FALSE(access.canEditActivity(QStringLiteral("grades"), QStringLiteral("c")));
    EXPECT_FALSE(access.canCreateActivity(QStringLiteral("grades"), { QStringLiteral("c") }));
}

TEST_F(EditAccessTest, OfflineAllowsEverythingWhateverTheSyncState)
{
    // Either row would restrict a synchronised caller; both are ignored offline.
    state("caller_is_admin", "0");
    state("caller_pending", "1");
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(false));
    TestSupport::await(access.refresh());
    EXPECT_FALSE(access.locksAnything());
    EXPECT_TRUE(access.canEditShared(QStringLiteral("teachers")));
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("grades"), QStringLiteral("c")));
    EXPECT_TRUE(access.canCreateActivity(QStringLiteral("grades"), {}));
}

TEST_F(EditAccessTest, PendingCallerMayOnlyChangeLocalRecords)
{
    currentYearWithCourse();
    state("caller_is_admin", "1");
    // Pending outweighs the administrator flag set just above: the caller is not considered known.
    state("caller_pending", "1");
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('students', 'local-student')"));
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(access.refresh());
    EXPECT_FALSE(access.context().callerKnown);
    EXPECT_FALSE(access.canEditShared(QStringLiteral("students"), QStringLiteral("other")));
    EXPECT_FALSE(access.canEditActivity(QStringLiteral("grades"), m_course));
    // Same entity and same course as the refusal above; only the last argument, for a record kept
    // on this computer, changes the answer.
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("grades"), m_course, true));
    EXPECT_TRUE(access.myCourseIds().isEmpty());
}

TEST_F(EditAccessTest, AdministratorMayChangeEverything)
{
    state("caller_is_admin", "1");
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(access.refresh());
    EXPECT_TRUE(access.canEditShared(QStringLiteral("branches")));
    // No such course exists, which shows that an administrator needs no link to it.
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("evaluations"), QStringLiteral("any")));
    EXPECT_FALSE(access.locksAnything());
}

TEST_F(EditAccessTest, TeacherWritesOnlyTheActivityOfTheirCoursesWithinPermissions)
{
    currentYearWithCourse();
    state("caller_is_admin", "0");
    state("caller_teacher_id", m_teacher.toLatin1().constData());
    // With this value attendance and schedule slots may be written but evaluations may not, even
    // in the caller's own course.
    state("caller_permissions", "2");
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('teachers', ?)"), { m_teacher });
    // No teacher is linked to this course, so the caller is refused there despite having the
    // permission for attendance.
    const QString other = addCourse(m_year, QStringLiteral("Autre"), QStringLiteral("AUT"));
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(access.refresh());
    EXPECT_TRUE(access.locksAnything());
    EXPECT_FALSE(access.canEditShared(QStringLiteral("courses"), m_course));
    // Without a record id there is nothing to find in local_only, so the general refusal for
    // teachers applies.
    EXPECT_FALSE(access.canEditShared(QStringLiteral("teachers")));
    EXPECT_TRUE(access.canEditShared(QStringLiteral("teachers"), m_teacher)); // kept on this computer only
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("attendance_records"), m_course));
    EXPECT_FALSE(access.canEditActivity(QStringLiteral("evaluations"), m_course));
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("teaching_schedule_slots"), m_course));
    EXPECT_FALSE(access.canEditActivity(QStringLiteral("attendance_records"), other));
    // One course of the caller's among those given is enough. An empty list is refused, whereas
    // offline it is accepted.
    EXPECT_TRUE(access.canCreateActivity(QStringLiteral("attendance_sessions"), { other, m_course }));
    EXPECT_FALSE(access.canCreateActivity(QStringLiteral("attendance_sessions"), {}));
    EXPECT_EQ(access.myCourseIds(), QSet<QString> { m_course });
    EXPECT_EQ(access.teacherNames(m_course, m_year), QStringList { "Ada Lovelace" });
    // Names belong to a course in a given year; without a year there are none.
    EXPECT_TRUE(access.teacherNames(m_course, std::nullopt).isEmpty());
}

TEST_F(EditAccessTest, FailedRefreshKeepsTheSnapshot)
{
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(false));
    TestSupport::await(access.refresh());
    // Makes the next refresh fail. It must neither throw nor fall back to the locked state that
    // precedes a first refresh.
    m_queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("DROP TABLE local_only")); });
    TestSupport::await(access.refresh());
    EXPECT_FALSE(access.locksAnything());
}

} // namespace
