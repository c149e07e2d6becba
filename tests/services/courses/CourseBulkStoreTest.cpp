/*
 * Takes the bulk operations on courses through one continuous story: set a column, add and remove
 * a teacher, weigh and carry out a deletion, then call them without an active year. Each step
 * builds on the rows left by the one before, so their order matters. Results are checked in the
 * database and, at some steps, in the view model as well.
 */
#include <gtest/gtest.h>

#include "db/DatabaseError.h"
#include "services/courses/CoursesError.h"
#include "services/courses/CoursesFixture.h"

using TestSupport::await;

class CourseBulkStoreTest : public CoursesFixture
{
};

TEST_F(CourseBulkStoreTest, BulkOperationsActOnTheWholeSetInOneWrite)
{
    const QString a = addCourse(QStringLiteral("A"), QStringLiteral("A"));
    const QString b = addCourse(QStringLiteral("B"), QStringLiteral("B"));
    const QString t = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    // Only B has the teacher beforehand, so that addTeacher later meets both a new link and an
    // existing one.
    link(b, t, QStringLiteral("suppleant"), QStringLiteral("2025-10-01"));
    load();

    await(m_vm->bulk().updateCourses({ a, b }, CourseBulkStore::Column::Color, QStringLiteral("#FF9500")));
    // DISTINCT returns a single row only if both courses took the colour.
    EXPECT_EQ(strings(QStringLiteral("SELECT DISTINCT color FROM courses")), (QStringList { "#FF9500" }));
    await(m_vm->bulk().updateCourses({ a }, CourseBulkStore::Column::Room, std::nullopt));
    EXPECT_TRUE(value(QStringLiteral("SELECT room_id FROM courses WHERE id = ?"), { a }).isNull());

    await(m_vm->bulk().addTeacher(t, { a, b }));
    // B keeps its "suppleant" link, while A gets a new one as "titulaire".
    EXPECT_EQ(strings(QStringLiteral("SELECT role FROM course_teachers ORDER BY role")),
        (QStringList { "suppleant", "titulaire" }));
    EXPECT_EQ(m_vm->courseIdsByTeacherId().value(t), QSet<QString>({ a, b }));
    // One unknown course makes the whole call throw, and the number of links stays at two.
    EXPECT_THROW(await(m_vm->bulk().addTeacher(t, { a, Uuid::generate() })), DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 2);

    await(m_vm->bulk().removeTeacher(t, { a, b }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);

    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES (?, ?, 'E', 'formal')"),
        { Uuid::generate(), a });
    EXPECT_EQ(await(m_vm->bulk().deletionImpact({ a, b })), (QStringList { "1 évaluation" }));
    EXPECT_TRUE(await(m_vm->bulk().deletionImpact({})).isEmpty());
    await(m_vm->bulk().deleteCourses({ a, b }));
    EXPECT_TRUE(m_vm->courses().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM evaluations")), 0);

    // An empty set does nothing, even without any year.
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The SQL above went past the year service, which has to read the years again to notice that
    // none is active.
    TestSupport::await(m_years->loadYears());
    EXPECT_NO_THROW(await(m_vm->bulk().addTeacher(t, {})));
    EXPECT_THROW(await(m_vm->bulk().removeTeacher(t, { a })), CoursesError);
}
