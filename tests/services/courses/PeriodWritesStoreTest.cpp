/*
 * Creates, deletes and updates periods through the store, checking both what each call returns and
 * the lists the view model holds in memory. The steps of the one test build on each other: the
 * period created first is later deleted, then serves as the missing row for the failing update.
 */
#include <gtest/gtest.h>

#include "db/DatabaseError.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class PeriodWritesStoreTest : public CoursesFixture
{
};

TEST_F(PeriodWritesStoreTest, PeriodsAreCreatedInTheWorkingYearAndDeletingOneReloadsTheCourses)
{
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"), {}, m_q1);
    load();
    ASSERT_EQ(m_vm->periods().size(), 2);

    // The late hour must not move the day: 20 September stays the start, and the end falls 90 days
    // later, on 19 December.
    PeriodDraft draft = PeriodDraft::fresh(QDateTime(QDate(2025, 9, 20), QTime(23, 30)));
    draft.name = QStringLiteral("\t Stage  ");
    draft.type = PeriodType::Q2;
    const AcademicPeriod created = await(m_vm->periodWrites().createPeriod(draft));
    EXPECT_TRUE(isLowerUuid(created.id));
    EXPECT_EQ(created.name, QStringLiteral("Stage"));
    EXPECT_EQ(created.startDate, QStringLiteral("2025-09-20"));
    EXPECT_EQ(created.endDate, QStringLiteral("2025-12-19"));
    EXPECT_EQ(created.yearId, m_year);
    EXPECT_EQ(m_vm->periods().size(), 3);

    await(m_vm->periodWrites().deletePeriod(m_vm->periods().first()));
    EXPECT_EQ(m_vm->periods().size(), 2);
    EXPECT_FALSE(m_vm->courses().first().periodId.has_value()) << "the course in memory lost its period";
    EXPECT_NO_THROW(await(m_vm->periodWrites().deletePeriod(created))) << "already gone is no error";

    AcademicPeriod gone = created;
    EXPECT_THROW(await(m_vm->periodWrites().updatePeriod(gone, draft)), DatabaseError);
    Q_UNUSED(course);

    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The SQL above goes round the year store, which has to load again to notice that no year is
    // active.
    TestSupport::await(m_years->loadYears());
    EXPECT_EQ(messageOfThrown<CoursesError>([&]() { await(m_vm->periodWrites().createPeriod(draft)); }),
        QStringLiteral("Aucune année académique active. Créez-en une d'abord."));
}
