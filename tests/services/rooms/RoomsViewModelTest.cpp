/*
 * Exercises the rooms store: what load puts in its lists and in which order, and how save and
 * remove change both the database and those lists. Rows come in by direct SQL, so a test loads the
 * store before it looks anything up, and a row added after a load makes the list out of date on
 * purpose. Failures are compared by message, an empty one meaning success.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/rooms/RoomsFixture.h"

namespace {

// Takes over the task and awaits it to the end, so the database and the lists can be checked as
// soon as this returns.
QString failureOf(QCoro::Task<>&& task)
{
    try {
        TestSupport::await(std::move(task));
    } catch (const std::exception& error) {
        return AppError::messageOf(error);
    }
    return {};
}

} // namespace

class RoomsViewModelTest : public RoomsFixture
{
};

TEST_F(RoomsViewModelTest, LoadsInStoreOrderAndAnnouncesOnlyChanges)
{
    // The rows go in out of order on purpose. Z comes first by its sort order of 0; B and A tie at
    // 1, and the expected order agrees with their names, Annexe before Principal, not with their
    // codes.
    const QString b2 = addBuilding(QStringLiteral("B"), QStringLiteral("Annexe"), 1);
    const QString b1 = addBuilding(QStringLiteral("A"), QStringLiteral("Principal"), 1);
    const QString b0 = addBuilding(QStringLiteral("Z"), QStringLiteral("Zénith"), 0);
    addRoom(b1, QStringLiteral("A2"), QStringLiteral("Labo"), 1);
    addRoom(b1, QStringLiteral("A1"), QStringLiteral("Amphi"), 1);
    addRoom(b2, QStringLiteral("B0"), QStringLiteral("Cave"), -1);
    addItem(QStringLiteral("Tableau"), {});
    addItem(QStringLiteral("Chaise"), {});
    QSignalSpy rooms(m_store.get(), &RoomsViewModel::roomsChanged);
    TestSupport::await(m_store->load());
    QStringList order;
    for (const Building& b : m_store->buildings()) {
        order.append(b.id);
    }
    EXPECT_EQ(order, (QStringList { b0, b2, b1 }));
    EXPECT_EQ(m_store->rooms().at(0).code, QStringLiteral("B0"));
    // A1 precedes A2 on the same level though it was inserted later.
    EXPECT_EQ(m_store->rooms().at(1).code, QStringLiteral("A1"));
    EXPECT_EQ(m_store->equipment().at(0).name, QStringLiteral("Chaise"));
    // Nothing changed in the database since the first load, so this one must leave the signal
    // count at 1.
    TestSupport::await(m_store->load());
    EXPECT_EQ(rooms.count(), 1);
    // A missing id and an unknown one both give no room instead of an error, so an optional
    // reference can be passed straight in.
    EXPECT_EQ(m_store->room(std::nullopt), std::nullopt);
    EXPECT_EQ(m_store->room(QStringLiteral("unknown")), std::nullopt);
    EXPECT_EQ(m_store->building(b1)->name, QStringLiteral("Principal"));
}

TEST_F(RoomsViewModelTest, RefusesToDeleteABuildingThatHoldsRooms)
{
    const QString one = addBuilding(QStringLiteral("A"), QStringLiteral("Un"));
    const QString two = addBuilding(QStringLiteral("B"), QStringLiteral("Deux"));
    const QString none = addBuilding(QStringLiteral("C"), QStringLiteral("Vide"));
    addRoom(one, QStringLiteral("A1"), QStringLiteral("Salle"));
    addRoom(two, QStringLiteral("B1"), QStringLiteral("Salle"));
    addRoom(two, QStringLiteral("B2"), QStringLiteral("Salle"));
    TestSupport::await(m_store->load());
    const struct
    {
        QString id;
        QString message;
    } cases[] = {
        { one, QStringLiteral("Ce bâtiment contient encore 1 local : déplacez-les ou supprimez-les d'abord.") },
        { two, QStringLiteral("Ce bâtiment contient encore 2 locaux : déplacez-les ou supprimez-les d'abord.") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(m_store->remove(*m_store->building(c.id))), c.message);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM buildings")), 3);
    // The empty building goes, and the store's list shrinks from 3 to 2 without another load.
    EXPECT_EQ(failureOf(m_store->remove(*m_store->building(none))), QString());
    EXPECT_EQ(m_store->buildings().size(), 2);
    EXPECT_FALSE(m_store->building(none));
    // With an out-of-date list the database still refuses a building with rooms.
    const QString late = addBuilding(QStringLiteral("D"), QStringLiteral("Tardif"));
    TestSupport::await(m_store->load());
    // Inserted after the load, so the store still takes the building for empty and the refusal has
    // to come from the database. Its wording is left open.
    addRoom(late, QStringLiteral("D1"), QStringLiteral("Ajoutée ailleurs"));
    EXPECT_FALSE(failureOf(m_store->remove(*m_store->building(late))).isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM buildings WHERE id = ?"), { late }), 1);
}

TEST_F(RoomsViewModelTest, DeletingARoomKeepsItsItemsCoursesAndSlotsWithNoRoom)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString period
        = addNamedPeriod(year, QStringLiteral("Q1"), QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
    const QString building = addBuilding(QStringLiteral("A"), QStringLiteral("Principal"));
    const QString room = addRoom(building, QStringLiteral("A1"), QStringLiteral("Salle"));
    const QString course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CHI1"));
    // The room is referred to from three tables: by a course, a slot and an item. Removing it must
    // empty the three references and leave the item in the store's list.
    exec(QStringLiteral("UPDATE courses SET room_id = ? WHERE id = ?"), { room, course });
    const QString slot = addSlot(course, period, room);
    const QString item = addItem(QStringLiteral("Projecteur"), room);
    TestSupport::await(m_store->load());
    EXPECT_EQ(failureOf(m_store->remove(*m_store->room(room))), QString());
    EXPECT_TRUE(m_store->rooms().isEmpty());
    // Stops here if the item is gone, because first() needs a list that is not empty.
    ASSERT_EQ(m_store->equipment().size(), 1);
    EXPECT_EQ(m_store->equipment().first().roomId, std::nullopt);
    EXPECT_TRUE(value(QStringLiteral("SELECT room_id FROM equipment WHERE id = ?"), { item }).isNull());
    EXPECT_TRUE(value(QStringLiteral("SELECT room_id FROM courses WHERE id = ?"), { course }).isNull());
    EXPECT_TRUE(value(QStringLiteral("SELECT room_id FROM teaching_schedule_slots WHERE id = ?"), { slot }).isNull());
}

TEST_F(RoomsViewModelTest, SavesRecordsAsGivenAndKeepsTheListsOnAFailure)
{
    const QString building = addBuilding(QStringLiteral("A"), QStringLiteral("Principal"));
    addRoom(building, QStringLiteral("A1"), QStringLiteral("Salle"));
    TestSupport::await(m_store->load());
    Room room;
    room.buildingId = building;
    // The blanks around the code and the name show that save does not trim, and a capacity of 0
    // must come back as 0, not as no capacity.
    room.code = QStringLiteral(" A2 ");
    room.name = QStringLiteral(" Labo ");
    room.capacity = 0;
    EXPECT_EQ(failureOf(m_store->save(room)), QString());
    EXPECT_EQ(m_store->room(room.id), room);
    // A capacity beyond 32 bits comes back whole.
    room.capacity = std::numeric_limits<qint64>::max();
    // Same id as before, so this updates the row. The load that follows makes the comparison use
    // what the database holds.
    EXPECT_EQ(failureOf(m_store->save(room)), QString());
    TestSupport::await(m_store->load());
    EXPECT_EQ(m_store->room(room.id), room);
    const QList<Room> before = m_store->rooms();
    Room duplicate = room;
    // A new id makes this a second room, and A1 is already taken in the same building, so the save
    // fails. The list must then equal the copy taken before.
    duplicate.id = Uuid::generate();
    duplicate.code = QStringLiteral("A1");
    EXPECT_FALSE(failureOf(m_store->save(duplicate)).isEmpty());
    EXPECT_EQ(m_store->rooms(), before);
    // Moving an item is saving it with another room.
    Equipment item;
    item.name = QStringLiteral("Chaise");
    item.quantity = 24;
    TestSupport::await(m_store->save(item));
    item.roomId = room.id;
    TestSupport::await(m_store->save(item));
    EXPECT_EQ(m_store->equipment().first().roomId, room.id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM equipment")), 1);
}

TEST_F(RoomsViewModelTest, ListsTheCoursesHeldInARoomForAYear)
{
    const QString current = addYear(QStringLiteral("2025-2026"), true);
    const QString other = addYear(QStringLiteral("2024-2025"), false);
    const QString q1
        = addNamedPeriod(current, QStringLiteral("Q1"), QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
    const QString old
        = addNamedPeriod(other, QStringLiteral("Q1"), QStringLiteral("2024-09-01"), QStringLiteral("2025-01-31"));
    const QString building = addBuilding(QStringLiteral("A"), QStringLiteral("Principal"));
    const QString room = addRoom(building, QStringLiteral("A1"), QStringLiteral("Salle"));
    const QString own = addCourse(current, QStringLiteral("Chimie"), QStringLiteral("CHI1"));
    exec(QStringLiteral("UPDATE courses SET room_id = ? WHERE id = ?"), { room, own });
    addSlot(own, q1, room);
    const QString slotOnly = addCourse(current, QStringLiteral("Physique"), QStringLiteral("PHY1"));
    // Physique has no room of its own, and its slot falls in a period of 2024-2025 although the
    // course belongs to 2025-2026. Maths has neither room nor slot and must not be listed.
    addSlot(slotOnly, old, room);
    addCourse(current, QStringLiteral("Maths"), QStringLiteral("MAT1"));
    // A course assigned to the room itself is listed for whichever year is asked: Chimie appears
    // in the three cases, once and flagged false, although it also has a slot. A course tied to
    // the room only by a slot is flagged true and follows the year of the slot's period, so
    // Physique is missing for 2025-2026. With no year given, both are listed.
    const struct
    {
        std::optional<QString> year;
        QList<RoomCourse> expected;
    } cases[] = {
        { current, { { own, QStringLiteral("CHI1"), QStringLiteral("Chimie"), false } } },
        { other,
            { { own, QStringLiteral("CHI1"), QStringLiteral("Chimie"), false },
                { slotOnly, QStringLiteral("PHY1"), QStringLiteral("Physique"), true } } },
        { std::nullopt,
            { { own, QStringLiteral("CHI1"), QStringLiteral("Chimie"), false },
                { slotOnly, QStringLiteral("PHY1"), QStringLiteral("Physique"), true } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestSupport::await(m_store->courses(room, c.year)), c.expected);
    }
}
