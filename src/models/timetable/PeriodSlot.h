#pragma once

#include <QString>

#include "models/timetable/GridSlot.h"
#include "models/timetable/GroupTimetable.h"

// A slot of a period with what sorts it into the group timetables.
struct PeriodSlot
{
    GridSlot grid;
    GroupTimetable::Entry entry;

    const QString& id() const { return grid.slot.id; }

    friend bool operator==(const PeriodSlot&, const PeriodSlot&) = default;
};
