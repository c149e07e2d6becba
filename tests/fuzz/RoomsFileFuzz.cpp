// Any bytes as a rooms file: read as the import reads it, then planned against a small
// inventory. A file is either refused with its French reason or read into buildings
// whose plan holds only steps for what the file lists.
#include <cstdint>
#include <cstdlib>

#include "models/rooms/RoomImportPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<RoomImportPlan::FileBuilding> buildings;
    try {
        buildings = RoomImportPlan::decode(bytes);
    } catch (const RoomsFileError& error) {
        if (error.message().isEmpty()) {
            std::abort();
        }
        return 0;
    }
    RoomImportPlan::Existing existing;
    existing.buildings.insert(QStringLiteral("A"), std::nullopt);
    existing.rooms.append({ QStringLiteral("A1"), std::nullopt, 12 });
    existing.items.append({ QStringLiteral("Chaise"), QStringLiteral("A1") });
    existing.items.append({ QStringLiteral("Projecteur"), std::nullopt });
    const QList<RoomImportPlan::Step> steps = RoomImportPlan::plan(buildings, existing);
    qsizetype listed = buildings.size();
    for (const RoomImportPlan::FileBuilding& building : buildings) {
        // A NUL character never reaches a code or a name.
        if (building.code.contains(QChar(0)) || building.name.contains(QChar(0))) {
            std::abort();
        }
        listed += building.rooms.size();
        for (const RoomImportPlan::FileRoom& room : building.rooms) {
            if (room.code.contains(QChar(0)) || room.name.contains(QChar(0))) {
                std::abort();
            }
            listed += room.items.size();
            for (const RoomImportPlan::FileItem& item : room.items) {
                if (item.quantity < 1) {
                    std::abort();
                }
            }
            if (room.capacity && *room.capacity < 0) {
                std::abort();
            }
        }
    }
    // At most one step per building, room and item of the file.
    if (steps.size() > listed) {
        std::abort();
    }
    RoomImportPlan::previewText(buildings, steps);
    return 0;
}
