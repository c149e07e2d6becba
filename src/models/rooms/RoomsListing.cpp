/*
 * Turns flat lists of buildings, rooms and equipment into what the rooms screens show: searched
 * sections, item lists, room choices, counts with their French wording, and a parsed capacity.
 * Each function works from its arguments alone and keeps no state, so a changed list or search
 * means calling it again. Searches fold both the text and the needle before comparing, and
 * roomSections filters through roomMatches before it groups by building and level.
 */
#include "models/rooms/RoomsListing.h"

#include <algorithm>
#include <limits>
#include <set>

#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"

namespace RoomsListing {

namespace {

// Both sides of a comparison must pass through here; folding only one would make "École" miss
// "ecole".
QString folded(const QString& text)
{
    return TextRules::foldDiacritics(text).toCaseFolded();
}

} // namespace

bool looselyContains(const QString& text, const QString& search)
{
    return folded(text).contains(folded(search));
}

bool roomMatches(const Room& room, const QString& search, const QList<Equipment>& equipment)
{
    if (search.isEmpty()) {
        return true;
    }
    const QString needle = folded(search);
    if (folded(room.name).contains(needle) || folded(room.code).contains(needle)
        || (room.type && folded(*room.type).contains(needle))) {
        return true;
    }
    // Items are scanned only once the room's own fields have failed. An item without a room never
    // equals room.id, so it cannot make a room match.
    return std::any_of(equipment.cbegin(), equipment.cend(), [&](const Equipment& item) {
        return item.roomId == room.id && folded(item.name).contains(needle);
    });
}

QList<BuildingSection> roomSections(const QList<Building>& buildings,
    const QList<Room>& rooms,
    const QList<Equipment>& equipment,
    const QString& search)
{
    // Filtering and grouping happen in one pass that keeps the given room order. A room whose
    // buildingId is not among the buildings appears in no section.
    QHash<QString, QList<Room>> byBuilding;
    for (const Room& room : rooms) {
        if (roomMatches(room, search, equipment)) {
            byBuilding[room.buildingId].append(room);
        }
    }
    QList<BuildingSection> sections;
    for (const Building& building : buildings) {
        const QList<Room> own = byBuilding.value(building.id);
        if (own.isEmpty() && !search.isEmpty()) {
            continue;
        }
        BuildingSection section { building, {} };
        // The set both sorts and removes duplicates: rooms on levels 1, 0, 1 give the groups 0
        // then 1. Exact comparison of doubles works below because each level is copied from these
        // same rooms.
        std::set<double> levels;
        for (const Room& room : own) {
            levels.insert(room.level);
        }
        for (const double level : levels) {
            LevelRooms group { level, {} };
            for (const Room& room : own) {
                if (room.level == level) {
                    group.rooms.append(room);
                }
            }
            section.levels.append(group);
        }
        sections.append(section);
    }
    return sections;
}

QList<Equipment> equipmentList(const QList<Equipment>& equipment, const QList<Room>& rooms, const QString& search)
{
    QHash<QString, QString> roomNames;
    for (const Room& room : rooms) {
        // The first room with a given id supplies the name; later duplicates are ignored.
        if (!roomNames.contains(room.id)) {
            roomNames.insert(room.id, room.name);
        }
    }
    QList<Equipment> kept;
    for (const Equipment& item : equipment) {
        // constEnd stands both for an unplaced item and for a room id not in the list, so it must
        // be ruled out before value() is read.
        const auto room = item.roomId ? roomNames.constFind(*item.roomId) : roomNames.constEnd();
        if (search.isEmpty() || looselyContains(item.name, search)
            || (room != roomNames.constEnd() && looselyContains(room.value(), search))) {
            kept.append(item);
        }
    }
    // Names as the file manager orders them (numbers by value), then the unplaced first.
    FrenchCollation::sortBy(kept, [](const Equipment& item) { return QStringList { item.name }; });
    // The partition has to be stable and come after the sort, or the name order inside each half
    // would be lost.
    std::stable_partition(kept.begin(), kept.end(), [](const Equipment& item) { return !item.roomId.has_value(); });
    return kept;
}

int itemCount(const QString& roomId, const QList<Equipment>& equipment)
{
    return int(std::count_if(
        equipment.cbegin(), equipment.cend(), [&roomId](const Equipment& item) { return item.roomId == roomId; }));
}

QString capacityText(qint64 capacity)
{
    // Zero takes the singular here, whereas itemCountText gives "0 équipements".
    return QString::number(capacity) + (capacity < 2 ? QStringLiteral(" place") : QStringLiteral(" places"));
}

QString itemCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" équipement") : QStringLiteral(" équipements"));
}

QList<RoomChoiceSection> roomChoices(
    const QList<Building>& buildings, const QList<Room>& rooms, const std::optional<QString>& chosenId)
{
    QList<RoomChoiceSection> sections;
    for (const Building& building : buildings) {
        RoomChoiceSection section { building, {} };
        for (const Room& room : rooms) {
            // With no chosen id the second test is false for every room, leaving only those
            // offered for courses.
            if (room.buildingId == building.id && (room.offeredForCourses || room.id == chosenId)) {
                section.rooms.append(room);
            }
        }
        if (!section.rooms.isEmpty()) {
            sections.append(section);
        }
    }
    return sections;
}

Capacity capacity(const QString& text)
{
    const QString trimmed = TextRules::trimHorizontal(text);
    if (trimmed.isEmpty()) {
        // Empty text is valid without a value, unlike the default Capacity returned below, which
        // is invalid.
        return Capacity { true, std::nullopt };
    }
    qsizetype at = 0;
    bool negative = false;
    if (trimmed.at(0) == QLatin1Char('+') || trimmed.at(0) == QLatin1Char('-')) {
        negative = trimmed.at(0) == QLatin1Char('-');
        at = 1;
    }
    // A sign alone is refused.
    if (at >= trimmed.size()) {
        return {};
    }
    qint64 value = 0;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed.at(at);
        // Only ASCII digits pass, so inner spaces, decimal separators and a second sign are
        // refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return {};
        }
        // A count beyond what the 64-bit column holds is refused like any other text
        // that is no capacity.
        const int digit = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580,
        // a 7 is accepted and reaches the maximum, while an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return {};
        }
        value = value * 10 + digit;
    }
    // "-0" is accepted as 0; "-5" is refused.
    if (negative && value != 0) {
        return {};
    }
    return Capacity { true, value };
}

QStringList roomTypes(const QList<Room>& rooms)
{
    QStringList types;
    for (const Room& room : rooms) {
        if (room.type && !room.type->isEmpty() && !types.contains(*room.type)) {
            types.append(*room.type);
        }
    }
    // Uppercase letters sort before lowercase and accented ones after "z".
    std::sort(types.begin(), types.end(), [](const QString& a, const QString& b) { return a < b; });
    return types;
}

} // namespace RoomsListing
