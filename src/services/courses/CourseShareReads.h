#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include "models/courses/CourseTeam.h"
#include "services/core/QueueSource.h"

class Database;

// One member of a course team as the course exports show it.
struct CourseTeamEntry
{
    QString name; // the teacher's display name
    QString role; // "titulaire" or "suppléant"
    TeamLink link;
    std::optional<QString> inactiveSince;
};

// One weekly slot of a course's sheet, as stored.
struct CourseSheetSlotRow
{
    QString period; // "Q1", "Q2", empty when unknown
    int day = 0;
    QString start;
    QString end;
    QString room; // the slot's room, else the course's
};

// The reads behind the course exports: the teams of a year, a course's slots of a year
// and its room. Every read goes through the queue it is given; database errors reach
// the caller.
class CourseShareReads
{
public:
    CourseShareReads() = default;
    explicit CourseShareReads(QueueSource queue);

    // Course id to its members of the year, each list sorted by name (stable: equal
    // names keep the order of the links). Links to a missing teacher are left out.
    QCoro::Task<QHash<QString, QList<CourseTeamEntry>>> courseTeams(QString yearId) const;
    // The course's slots in periods of the year, by period start, day and start time;
    // rows without a day or times are left out.
    QCoro::Task<QList<CourseSheetSlotRow>> sheetSlots(QString courseId, QString yearId) const;
    // The name of the course's own room.
    QCoro::Task<std::optional<QString>> courseRoom(QString courseId) const;

    static QList<CourseSheetSlotRow> loadSheetSlots(Database& db, const QString& courseId, const QString& yearId);

private:
    QueueSource m_queue;
};
