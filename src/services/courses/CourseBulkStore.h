#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/rooms/Building.h"
#include "models/rooms/Room.h"

class CoursesViewModel;

// The rooms that a course may use, under their buildings, in the rooms store's order.
struct RoomChoices
{
    QList<Building> buildings; // by sort order, then name
    QList<Room> rooms; // by level, then name
};

// The operations on a set of courses at once. Each is one transaction whatever the
// size of the set, asks the edit rights of every course before it starts, and ends
// with a reload of the courses store.
class CourseBulkStore : public QObject
{
    Q_OBJECT

public:
    explicit CourseBulkStore(CoursesViewModel& courses);

    enum class Column {
        Color, // "color = ?"
        Type, // "type = ?"
        Room, // "room_id = ?"
    };
    QCoro::Task<> deleteCourses(QSet<QString> ids);
    QCoro::Task<> updateCourses(QSet<QString> ids, Column column, std::optional<QString> value);
    QCoro::Task<> addTeacher(QString teacherId, QSet<QString> courseIds);
    QCoro::Task<> removeTeacher(QString teacherId, QSet<QString> courseIds);
    // What deleting the courses also deletes, one piece per kind ("3 séances"), for
    // the confirmation sentence; empty when nothing depends on them.
    QCoro::Task<QStringList> deletionImpact(QSet<QString> courseIds);
    // The rooms offered for courses, for the bulk menu; empty on failure.
    QCoro::Task<RoomChoices> loadRoomChoices();

private:
    CoursesViewModel& m_courses;
};
