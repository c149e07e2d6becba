/*
 * Maps a room to its table row through a shared schema and writes its level as a French label.
 */
#include "models/rooms/Room.h"

#include <cmath>

#include <QLocale>

const RecordSchema<Room>& Room::schema()
{
    static const RecordSchema<Room> s { QStringLiteral("rooms"),
        {
            column("id", &Room::id),
            column("building_id", &Room::buildingId),
            column("code", &Room::code),
            column("name", &Room::name),
            column("level", &Room::level),
            column("type", &Room::type),
            column("capacity", &Room::capacity),
            column("is_workspace", &Room::isWorkspace),
            column("offered_for_courses", &Room::offeredForCourses),
            column("notes", &Room::notes),
            column("created_at", &Room::createdAt),
        } };
    return s;
}

QString Room::levelLabel(double level)
{
    QString text;
    // The bound keeps the cast within the range of qint64, and the finite test shuts out
    // infinities and NaN. Going through an integer also turns -0.0 into "0"; 1.5 takes the other
    // branch.
    if (std::isfinite(level) && level == std::round(level) && std::fabs(level) < 9.2e18) {
        text = QString::number(qint64(std::round(level)));
    } else {
        text = QString::number(level, 'g', QLocale::FloatingPointShortest);
    }
    return QStringLiteral("Niveau ") + text;
}
