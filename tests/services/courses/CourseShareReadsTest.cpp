/*
 * Checks the reads behind a course's share sheet: the teams of a year, a course's weekly slots and
 * its room. SetUp builds two years, two rooms and one course, each test adds its own links or
 * slots, and the results are awaited from CourseShareReads on the test database. The second year
 * holds rows that the reads must leave out, since both tests ask for the first year.
 */
#include <gtest/gtest.h>

#include "services/courses/CourseShareReads.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

class CourseShareReadsTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        m_other = addYear(QStringLiteral("2024-2025"), false);
        m_q1 = addNamedPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2025-09-15"), QStringLiteral("2026-01-31"));
        m_q2 = addNamedPeriod(m_year, QStringLiteral("Q2"), QStringLiteral("2026-02-01"), QStringLiteral("2026-06-30"));
        // Named Q1 like a period of the first year, so a slot filter that went by period name
        // instead of year would let this one's slots through.
        m_old
            = addNamedPeriod(m_other, QStringLiteral("Q1"), QStringLiteral("2024-09-15"), QStringLiteral("2025-01-31"));
        exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b', 'B', 'Bâtiment', 'x')"));
        exec(QStringLiteral("INSERT INTO rooms (id, building_id, code, name, created_at) VALUES "
                            "('own', 'b', 'A1', 'Atelier 1', 'x'), ('course', 'b', 'S2', 'Salle 2', 'x')"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        m_reads = CourseShareReads(fixedQueue(*m_queue));
    }

    // Every slot ends at 12:00. Without a room argument a null room_id is stored, which leaves the
    // course's room to be shown.
    void addSlot(const QString& period, int day, const QString& start, const QVariant& room = {})
    {
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at, room_id) VALUES (?, ?, ?, ?, ?, ?, '2025-09-01', ?)"),
            { Uuid::generate(), m_course, period, day, start, QStringLiteral("12:00"), room });
    }

    QString m_year;
    QString m_other;
    QString m_q1;
    QString m_q2;
    QString m_old;
    QString m_course;
    CourseShareReads m_reads;
};

TEST_F(CourseShareReadsTest, TeamsOfTheYearAreSortedByName)
{
    const QString zoe = addTeacher(QStringLiteral("Zoé"), QStringLiteral("Martin"));
    // Both surnames are Martin, so the first name decides the order. Ana is added second and is
    // only a substitute, yet is expected first: neither insertion nor role sets the order.
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Martin"), QStringLiteral("2025-11-01"));
    link(m_course, zoe, m_year, QStringLiteral("titulaire"));
    link(
        m_course, ana, m_year, QStringLiteral("suppleant"), QStringLiteral("2025-10-01"), QStringLiteral("2025-12-01"));
    // A link of the same course in the other year; counted by mistake, it would make the team
    // three.
    link(m_course, addTeacher(QStringLiteral("Old"), QStringLiteral("Year")), m_other, QStringLiteral("titulaire"));

    const auto teams = TestSupport::await(m_reads.courseTeams(m_year));
    ASSERT_EQ(teams.value(m_course).size(), 2);
    const CourseTeamEntry first = teams.value(m_course).at(0);
    EXPECT_EQ(first.name, QStringLiteral("Ana Martin"));
    // The stored value has no accent; the entry carries the accented label.
    EXPECT_EQ(first.role, QStringLiteral("suppléant"));
    EXPECT_EQ(first.link.startDate, QStringLiteral("2025-10-01"));
    EXPECT_EQ(first.inactiveSince, QStringLiteral("2025-11-01"));
    EXPECT_EQ(teams.value(m_course).at(1).role, QStringLiteral("titulaire"));
    // No year: no link matches.
    EXPECT_TRUE(TestSupport::await(m_reads.courseTeams(QString())).isEmpty());
}

TEST_F(CourseShareReadsTest, SlotsOfTheYearInOrderWithTheirRoom)
{
    exec(QStringLiteral("UPDATE courses SET room_id = 'course' WHERE id = ?"), { m_course });
    // Inserted first but expected last: the period comes before the day, giving Q1 day 0, Q1 day
    // 3, then Q2 day 1.
    addSlot(m_q2, 1, QStringLiteral("08:00"), QStringLiteral("own"));
    addSlot(m_q1, 3, QStringLiteral("10:00"));
    addSlot(m_q1, 0, QStringLiteral("09:00"));
    addSlot(m_old, 1, QStringLiteral("08:00"));

    const QList<CourseSheetSlotRow> slots = TestSupport::await(m_reads.sheetSlots(m_course, m_year));
    ASSERT_EQ(slots.size(), 3);
    EXPECT_EQ(slots.at(0).day, 0);
    EXPECT_EQ(slots.at(0).period, QStringLiteral("Q1"));
    EXPECT_EQ(slots.at(1).day, 3);
    EXPECT_EQ(slots.at(1).room, QStringLiteral("Salle 2")); // the course's room
    EXPECT_EQ(slots.at(2).period, QStringLiteral("Q2"));
    EXPECT_EQ(slots.at(2).room, QStringLiteral("Atelier 1")); // the slot's own room wins
    EXPECT_EQ(slots.at(2).start, QStringLiteral("08:00"));
    EXPECT_EQ(slots.at(2).end, QStringLiteral("12:00"));

    EXPECT_EQ(TestSupport::await(m_reads.courseRoom(m_course)), QStringLiteral("Salle 2"));
    // An unknown course gives no value at all, not an empty name.
    EXPECT_EQ(TestSupport::await(m_reads.courseRoom(Uuid::generate())), std::nullopt);
}

} // namespace
