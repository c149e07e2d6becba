#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "db/Record.h"
#include "models/programme/ClassGroup.h"

// One row of "teaching_schedule_slots": a course meeting every week of a period on
// one day (1 = Monday ... 7 = Sunday), from a start to an end time ("HH:mm").
struct ScheduleSlot
{
    QString id;
    QString courseId;
    QString periodId;
    int dayOfWeek = 1;
    QString startTime;
    QString endTime;
    QString createdAt;
    std::optional<ClassGroup> classGroup;
    std::optional<QString> roomId;

    static const RecordSchema<ScheduleSlot>& schema();

    // "", "Lundi", ..., "Dimanche": indexed by the day number.
    static const QStringList& dayLabels();

    bool operator==(const ScheduleSlot& other) const = default;
};
