/*
 * Pairs each column of the equipment table with its member, in one schema built on first use and
 * shared by later calls.
 */
#include "models/rooms/Equipment.h"

const RecordSchema<Equipment>& Equipment::schema()
{
    static const RecordSchema<Equipment> s { QStringLiteral("equipment"),
        {
            column("id", &Equipment::id),
            column("name", &Equipment::name),
            column("quantity", &Equipment::quantity),
            column("room_id", &Equipment::roomId),
            column("notes", &Equipment::notes),
            column("created_at", &Equipment::createdAt),
        } };
    return s;
}
