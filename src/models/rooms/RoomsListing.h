#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"

// The rules of the rooms lists, the room choices and the room form, without widgets.
namespace RoomsListing {

// Containment with case and accents ignored ("ecole" is in "École").
bool looselyContains(const QString& text, const QString& search);

// A room matches an empty search, else when the search is in its name, its code, its
// type or the name of one of its items. The text is not trimmed.
bool roomMatches(const Room& room, const QString& search, const QList<Equipment>& equipment);

struct LevelRooms
{
    double level = 0;
    QList<Room> rooms;
};
struct BuildingSection
{
    Building building;
    QList<LevelRooms> levels; // empty: a building without rooms (shown only with no search)
};
// The sections of the rooms list: one per building with matching rooms, every building
// when the search is empty; levels ascending, rooms in the given order.
QList<BuildingSection> roomSections(const QList<Building>& buildings,
    const QList<Room>& rooms,
    const QList<Equipment>& equipment,
    const QString& search);

// The items listed: those matching by name or by their room's name; unplaced first,
// then by name as file names are ordered (case ignored, numbers by value).
QList<Equipment> equipmentList(const QList<Equipment>& equipment, const QList<Room>& rooms, const QString& search);

int itemCount(const QString& roomId, const QList<Equipment>& equipment);
// "1 place", "30 places" (0 place).
QString capacityText(qint64 capacity);
// "1 équipement", "3 équipements".
QString itemCountText(int count);

struct RoomChoiceSection
{
    Building building;
    QList<Room> rooms;
};
// The rooms a course or a slot may be given, under their building: those offered for
// courses, and the chosen one even when it is not. Buildings without such a room are
// left out.
QList<RoomChoiceSection> roomChoices(
    const QList<Building>& buildings, const QList<Room>& rooms, const std::optional<QString>& chosenId);

// The capacity typed in the room form: empty gives no capacity (valid); else a whole
// number with an optional sign, 0 or more; none for any other text.
struct Capacity
{
    bool valid = false;
    std::optional<qint64> value;
};
Capacity capacity(const QString& text);

// The distinct non-empty room types, sorted by character codes.
QStringList roomTypes(const QList<Room>& rooms);

} // namespace RoomsListing
