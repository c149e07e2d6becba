/*
 * Maps a weekly slot to its table columns and supplies the French day names. Both are static
 * values built on first use and returned by reference, so callers share one copy.
 */
#include "models/timetable/ScheduleSlot.h"

#include "models/common/ValueColumns.h"

const RecordSchema<ScheduleSlot>& ScheduleSlot::schema()
{
    static const RecordSchema<ScheduleSlot> s { QStringLiteral("teaching_schedule_slots"),
        {
            column("id", &ScheduleSlot::id),
            column("course_id", &ScheduleSlot::courseId),
            column("period_id", &ScheduleSlot::periodId),
            column("day_of_week", &ScheduleSlot::dayOfWeek),
            column("start_time", &ScheduleSlot::startTime),
            column("end_time", &ScheduleSlot::endTime),
            column("created_at", &ScheduleSlot::createdAt),
            ValueColumns::classGroup("class_group", &ScheduleSlot::classGroup),
            column("room_id", &ScheduleSlot::roomId),
        } };
    return s;
}

const QStringList& ScheduleSlot::dayLabels()
{
    // The empty entry at index 0 shifts the names, so that a day number needs no subtraction: 1
    // gives "Lundi", 7 "Dimanche".
    static const QStringList labels {
        QString(),
        QStringLiteral("Lundi"),
        QStringLiteral("Mardi"),
        QStringLiteral("Mercredi"),
        QStringLiteral("Jeudi"),
        QStringLiteral("Vendredi"),
        QStringLiteral("Samedi"),
        QStringLiteral("Dimanche"),
    };
    return labels;
}
