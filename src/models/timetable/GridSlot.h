#pragma once

#include <optional>

#include <QString>

#include "models/timetable/ScheduleSlot.h"

// A slot as week grids and printed timetables show it: with its course's code, name
// and colour, its room and whether it belongs to the teacher of this computer.
struct GridSlot
{
    // The colour of a course that has none.
    static constexpr const char* kDefaultColor = "#007AFF";

    ScheduleSlot slot;
    QString courseCode;
    QString courseName;
    QString courseColor = QString::fromLatin1(kDefaultColor);
    bool isMine = false;
    std::optional<QString> roomName; // the slot's own room, else the course's

    const QString& id() const { return slot.id; }

    friend bool operator==(const GridSlot&, const GridSlot&) = default;
};
