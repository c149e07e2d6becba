/*
 * Keeps the whole inventory of buildings, rooms and equipment in memory and answers lookups from
 * it. Changes follow one path: save or remove goes to write, which queues the change and then
 * calls load; load reads the three lists again, and publish signals those that differ. The lists
 * are therefore never edited in place. Load tickets make the newest of overlapping loads the one
 * that publishes.
 */
#include "services/rooms/RoomsViewModel.h"

#include <algorithm>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/rooms/RoomsListing.h"
#include "services/core/DatabaseService.h"

// Expects a count of at least 1: 1 gives "1 local", 2 gives "2 locaux".
RoomsError RoomsError::buildingHasRooms(int count)
{
    return RoomsError(QStringLiteral("Ce bâtiment contient encore ") + QString::number(count)
        + (count < 2 ? QStringLiteral(" local") : QStringLiteral(" locaux"))
        + QStringLiteral(" : déplacez-les ou supprimez-les d'abord."));
}

RoomsViewModel::RoomsViewModel(DatabaseService& database, QObject* parent, QueueSource queue, StoreLoads& loads)
    : StoreBase(database, parent, loads)
    , m_queue(std::move(queue))
{
    // Without a source of its own the store asks the service for its queue at each use, so the
    // service has to outlive the store.
    if (!m_queue) {
        m_queue = [&database]() -> DatabaseQueue& { return database.queue(); };
    }
}

DatabaseQueue& RoomsViewModel::queue() const
{
    return m_queue();
}

// Takes an optional id so that a record's empty reference can be passed as it is. The result is a
// copy out of the loaded list, not a query, and stays valid when the list is replaced.
std::optional<Room> RoomsViewModel::room(const std::optional<QString>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    const auto it = std::find_if(m_rooms.cbegin(), m_rooms.cend(), [&id](const Room& r) { return r.id == *id; });
    return it == m_rooms.cend() ? std::nullopt : std::optional<Room>(*it);
}

std::optional<Building> RoomsViewModel::building(const std::optional<QString>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    const auto it
        = std::find_if(m_buildings.cbegin(), m_buildings.cend(), [&id](const Building& b) { return b.id == *id; });
    return it == m_buildings.cend() ? std::nullopt : std::optional<Building>(*it);
}

std::optional<Equipment> RoomsViewModel::item(const std::optional<QString>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    const auto it
        = std::find_if(m_equipment.cbegin(), m_equipment.cend(), [&id](const Equipment& e) { return e.id == *id; });
    return it == m_equipment.cend() ? std::nullopt : std::optional<Equipment>(*it);
}

QStringList RoomsViewModel::roomTypes() const
{
    return RoomsListing::roomTypes(m_rooms);
}

QCoro::Task<> RoomsViewModel::load()
{
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    setLoading(true);
    Lists lists;
    bool read = false;
    try {
        // All three lists come from one queued read and are published together, so rooms and their
        // buildings are not gathered by separate requests.
        lists = co_await queue().read([](Database& db) {
            Lists out;
            out.buildings = Records::fetchAll<Building>(
                db, QStringLiteral("SELECT * FROM buildings ORDER BY sort_order ASC, name ASC"));
            out.rooms = Records::fetchAll<Room>(db, QStringLiteral("SELECT * FROM rooms ORDER BY level ASC, name ASC"));
            out.equipment
                = Records::fetchAll<Equipment>(db, QStringLiteral("SELECT * FROM equipment ORDER BY name ASC"));
            return out;
        });
        read = true;
    } catch (const std::exception&) {
        // A failed read shows an empty inventory.
        lists = Lists {};
    }
    // A newer load has taken over and will publish and clear the loading flag itself.
    if (!ticket) {
        co_return;
    }
    // Tells a really empty inventory from a failed read, which both leave the lists empty.
    m_read = read;
    publish(lists);
    setLoading(false);
}

// The inventory does not depend on the year, so a change of year reads it only when no load has
// succeeded yet or the last one failed.
QCoro::Task<> RoomsViewModel::reloadAfterYearChange()
{
    if (!m_read) {
        co_await load();
    }
}

// Assigns and signals list by list: a slot called directly by buildingsChanged still sees the
// earlier rooms and equipment.
void RoomsViewModel::publish(const Lists& lists)
{
    if (m_buildings != lists.buildings) {
        m_buildings = lists.buildings;
        Q_EMIT buildingsChanged();
    }
    if (m_rooms != lists.rooms) {
        m_rooms = lists.rooms;
        Q_EMIT roomsChanged();
    }
    if (m_equipment != lists.equipment) {
        m_equipment = lists.equipment;
        Q_EMIT equipmentChanged();
    }
}

// Shared by every save and remove. A write that fails throws to the caller before the reload, and
// the lists stay as they were.
template <typename R> QCoro::Task<> RoomsViewModel::write(R record, bool remove)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    co_await queue().write([record, remove](Database& db) {
        if (remove) {
            Records::remove(db, record);
        } else {
            Records::save(db, record);
        }
    });
    // The store may be gone when the write ends; the change is in the database, but load must not
    // run on a destroyed object.
    if (alive) {
        co_await load();
    }
}

QCoro::Task<> RoomsViewModel::save(Building building)
{
    return write(std::move(building), false);
}

QCoro::Task<> RoomsViewModel::save(Room room)
{
    return write(std::move(room), false);
}

QCoro::Task<> RoomsViewModel::save(Equipment item)
{
    return write(std::move(item), false);
}

QCoro::Task<> RoomsViewModel::remove(Building building)
{
    // Counts in the loaded rooms, before anything is queued, so that the message can say how many
    // are in the way.
    const int held = int(std::count_if(
        m_rooms.cbegin(), m_rooms.cend(), [&building](const Room& r) { return r.buildingId == building.id; }));
    if (held > 0) {
        throw RoomsError::buildingHasRooms(held);
    }
    co_await write(std::move(building), true);
}

QCoro::Task<> RoomsViewModel::remove(Room room)
{
    return write(std::move(room), true);
}

QCoro::Task<> RoomsViewModel::remove(Equipment item)
{
    return write(std::move(item), true);
}

// A course is listed when the room is its own, whatever the year, or when one of its slots uses
// the room in a period of that year. EXISTS lists it once however many slots match. For room R, a
// course whose own room is R gets via_slot 0; one assigned to another room or to none, but with a
// slot in R, gets 1.
QList<RoomCourse> RoomsViewModel::readCourses(Database& db, const QString& roomId, const std::optional<QString>& yearId)
{
    // Without a year a NULL is bound, which makes `? IS NULL` true and lets slots of every year
    // count.
    const QVariant year = yearId ? QVariant(*yearId) : QVariant();
    QList<RoomCourse> out;
    const auto rows = db.fetchAll(
        QStringLiteral("SELECT c.id, c.code, c.name, (c.room_id IS NOT ? OR c.room_id IS NULL) AS via_slot "
                       "FROM courses c "
                       "WHERE c.room_id = ? OR EXISTS (SELECT 1 FROM teaching_schedule_slots s "
                       "JOIN academic_periods p ON p.id = s.period_id "
                       "WHERE s.course_id = c.id AND s.room_id = ? AND (? IS NULL OR p.year_id = ?)) "
                       "ORDER BY c.code"),
        { roomId, roomId, roomId, year, year });
    for (const Row& row : rows) {
        out.append(RoomCourse { row.value(QStringLiteral("id")).toString(),
            row.value(QStringLiteral("code")).toString(),
            row.value(QStringLiteral("name")).toString(),
            row.value(QStringLiteral("via_slot")).toLongLong() != 0 });
    }
    return out;
}

QCoro::Task<QList<RoomCourse>> RoomsViewModel::courses(QString roomId, std::optional<QString> yearId)
{
    try {
        co_return co_await queue().read([roomId, yearId](Database& db) { return readCourses(db, roomId, yearId); });
    } catch (const std::exception&) {
        // A failed read looks the same to the caller as a room without courses.
        co_return QList<RoomCourse> {};
    }
}
