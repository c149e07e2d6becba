#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "teaching_schedule_exceptions": a day ("yyyy-MM-dd") on which a slot
// does not take place.
struct ScheduleException
{
    QString id;
    QString slotId;
    QString exceptionDate;
    std::optional<QString> reason;

    static const RecordSchema<ScheduleException>& schema();
};
