/*
 * Maps a building to its table row by pairing column names with members, and composes the label
 * shown for it.
 */
#include "models/rooms/Building.h"

#include <QStringList>

const RecordSchema<Building>& Building::schema()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const RecordSchema<Building> s { QStringLiteral("buildings"),
        {
            column("id", &Building::id),
            column("code", &Building::code),
            column("name", &Building::name),
            column("designation", &Building::designation),
            column("sort_order", &Building::sortOrder),
            column("created_at", &Building::createdAt),
        } };
    return s;
}

QString Building::label() const
{
    QStringList parts;
    if (!name.isEmpty()) {
        parts.append(name);
    }
    // Skipping empty parts avoids a dangling dash.
    if (designation && !designation->isEmpty()) {
        parts.append(*designation);
    }
    return parts.join(QStringLiteral(" \u2014 "));
}
