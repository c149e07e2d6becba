/*
 * Checks how the store numbers new teaching units, copies one, and deletes one that courses still
 * refer to. Each test writes its rows by SQL, calls the store, then compares the result with the
 * lists in memory and, for the deletion, with the prerequisite table.
 */
#include <gtest/gtest.h>

#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class TeachingUnitWritesStoreTest : public CoursesFixture
{
};

TEST_F(TeachingUnitWritesStoreTest, TeachingUnitCodesAreSuggestedAndCopiedUnderAFreeCode)
{
    struct Case
    {
        QStringList existing;
        QString expected;
    };
    // The next number is the highest one plus one, so the gap before 12UE03 stays unfilled. A code
    // with a copy suffix does not count, lower case does, and two digits are a minimum width: 99
    // is followed by 100.
    const QList<Case> cases {
        { {}, "12UE01" },
        { { "12UE03", "12UE07" }, "12UE08" },
        { { "12UE07-2" }, "12UE01" },
        { { "12ue09" }, "12UE10" },
        { { "12UE99" }, "12UE100" },
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM teaching_units"));
        for (const QString& code : c.existing) {
            addUnit(code);
        }
        EXPECT_EQ(await(m_vm->unitWrites().suggestUECode(Branch { 1 }, StudyLevel::Bac2)), c.expected);
    }

    exec(QStringLiteral("DELETE FROM teaching_units"));
    addUnit(QStringLiteral("31UE02"), QStringLiteral("BAC1"), 3, true);
    // With -2 already taken, the copy has to move on to -3.
    addUnit(QStringLiteral("31UE02-2"));
    load();
    const TeachingUnit source = m_vm->teachingUnits().first();
    const TeachingUnit copy = await(m_vm->unitWrites().duplicateTeachingUnit(source));
    EXPECT_EQ(copy.code, QStringLiteral("31UE02-3"));
    EXPECT_FALSE(copy.isArchived);
    EXPECT_FALSE(copy.yearId.has_value());
    EXPECT_EQ(copy.branch, source.branch);
    EXPECT_EQ(m_vm->teachingUnits().size(), 3);
}

TEST_F(TeachingUnitWritesStoreTest, DeletingATeachingUnitClearsItFromTheCoursesInMemory)
{
    const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
    const QString course = addCourse(QStringLiteral("C"), QStringLiteral("C"), unit);
    const QString other = addCourse(QStringLiteral("D"), QStringLiteral("D"));
    // The second course refers to the unit only through this prerequisite row, so the deletion has
    // two kinds of reference to clear.
    exec(QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_unit_id) VALUES (?, ?, ?)"),
        { Uuid::generate(), other, unit });
    load();
    ASSERT_EQ(m_vm->courses().first().teachingUnitId, unit);

    await(m_vm->unitWrites().deleteTeachingUnit(*m_vm->teachingUnit(unit)));
    EXPECT_TRUE(m_vm->teachingUnits().isEmpty());
    EXPECT_FALSE(m_vm->courses().first().teachingUnitId.has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_prerequisites")), 0);

    // Editing the course afterwards succeeds: it no longer names the unit.
    const Course stored = m_vm->courses().first();
    EXPECT_NO_THROW(await(m_vm->writes().saveCourseForm(stored, CourseDraft::from(stored), std::nullopt, {}, {})));
    Q_UNUSED(course);
}
