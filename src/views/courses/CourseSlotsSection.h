#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/rooms/Room.h"
#include "models/timetable/ScheduleSlot.h"

class CoursesViewModel;
class ScheduleViewModel;

// The weekly slots of the course page: the viewed year's, then the other years'
// under a toggle, each with its day, times, room, groups, period and exceptions.
class CourseSlotsSection : public QWidget
{
public:
    using RoomLookup = std::function<const Room*(const std::optional<QString>& id)>;

    CourseSlotsSection(const Course& course,
        const QList<ScheduleSlot>& current,
        const QList<ScheduleSlot>& others,
        CoursesViewModel& store,
        ScheduleViewModel& schedule,
        RoomLookup room,
        std::optional<QString> yearId,
        QWidget* parent = nullptr);

private:
    QWidget* slotRow(const ScheduleSlot& slot, const Course& course);

    CoursesViewModel& m_store;
    ScheduleViewModel& m_schedule;
    RoomLookup m_room;
    std::optional<QString> m_yearId;
};
