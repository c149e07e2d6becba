/*
 * Ties the fields of an exception row to their columns; the schema is built once, on first use,
 * and returned by reference.
 */
#include "models/timetable/ScheduleException.h"

const RecordSchema<ScheduleException>& ScheduleException::schema()
{
    static const RecordSchema<ScheduleException> s { QStringLiteral("teaching_schedule_exceptions"),
        {
            column("id", &ScheduleException::id),
            column("slot_id", &ScheduleException::slotId),
            column("exception_date", &ScheduleException::exceptionDate),
            column("reason", &ScheduleException::reason),
        } };
    return s;
}
