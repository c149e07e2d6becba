#pragma once

#include <QString>
#include <QStringList>

#include "models/timetable/ScheduleSlot.h"

// What generating a period's sessions would do for one slot.
struct SlotGenerationPreview
{
    ScheduleSlot slot;
    QStringList datesToCreate; // "yyyy-MM-dd", ascending
    int alreadyExisting = 0; // weekly dates of the period on which the course has a session
    int exceptionCount = 0; // distinct exception dates of the slot, wherever they fall

    friend bool operator==(const SlotGenerationPreview&, const SlotGenerationPreview&) = default;
};
