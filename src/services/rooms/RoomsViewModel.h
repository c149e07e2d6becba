#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/core/StoreBase.h"

class Database;

// A write of the rooms inventory refused by its own rule (a building that still holds
// rooms); the message is the description.
class RoomsError : public AppError
{
public:
    using AppError::AppError;
    // "Ce bâtiment contient encore 2 locaux : déplacez-les ou supprimez-les d'abord."
    static RoomsError buildingHasRooms(int count);
};

// One course held in a room: its own room, or only a timetable slot there.
struct RoomCourse
{
    QString id;
    QString code;
    QString name;
    bool viaSlotOnly = false;
    bool operator==(const RoomCourse&) const = default;
};

// The rooms store: buildings, rooms and equipment as last read, their lookups, and
// the writes of the rooms screens. It checks no rights (the screens ask first) and
// saves every record exactly as given; every successful write reloads the lists.
class RoomsViewModel : public StoreBase
{
    Q_OBJECT

public:
    explicit RoomsViewModel(DatabaseService& database,
        QObject* parent = nullptr,
        QueueSource queue = {},
        StoreLoads& loads = StoreLoads::shared());

    const QList<Building>& buildings() const { return m_buildings; }
    const QList<Room>& rooms() const { return m_rooms; }
    const QList<Equipment>& equipment() const { return m_equipment; }

    std::optional<Room> room(const std::optional<QString>& id) const;
    std::optional<Building> building(const std::optional<QString>& id) const;
    std::optional<Equipment> item(const std::optional<QString>& id) const;
    QStringList roomTypes() const;

    // One read of the three lists; a failed read empties them. Never fails.
    QCoro::Task<> load();

    QCoro::Task<> save(Building building);
    QCoro::Task<> save(Room room);
    QCoro::Task<> save(Equipment item);
    // Refused with RoomsError while the loaded rooms include some of the building's.
    QCoro::Task<> remove(Building building);
    // Its items, the courses and the slots that used it keep their rows, with no room.
    QCoro::Task<> remove(Room room);
    QCoro::Task<> remove(Equipment item);

    // The courses whose own room this is, or with a slot there in that year (none:
    // every year), by code. Never fails.
    QCoro::Task<QList<RoomCourse>> courses(QString roomId, std::optional<QString> yearId);
    static QList<RoomCourse> readCourses(Database& db, const QString& roomId, const std::optional<QString>& yearId);

    QCoro::Task<> loadAfterUnlock() override { return load(); }
    // No year changes the inventory: it is read only when it never was.
    QCoro::Task<> reloadAfterYearChange() override;

Q_SIGNALS:
    void buildingsChanged();
    void roomsChanged();
    void equipmentChanged();

private:
    struct Lists
    {
        QList<Building> buildings;
        QList<Room> rooms;
        QList<Equipment> equipment;
    };
    void publish(const Lists& lists);
    DatabaseQueue& queue() const;
    template <typename R> QCoro::Task<> write(R record, bool remove);

    QueueSource m_queue;
    QList<Building> m_buildings;
    QList<Room> m_rooms;
    bool m_read = false; // the last load read the inventory
    QList<Equipment> m_equipment;
    LoadGuard m_loads;
};
