#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "models/rooms/Room.h"

class ActiveOptions;
class AttendanceViewModel;
class CoursesViewModel;
class EditAccess;
class RoomsViewModel;
class ScheduleViewModel;
class Settings;
class TeachersViewModel;
class YearService;

// What the timetable screens and sheets read and write through. Every pointer must
// outlive the screens; the attendance store and the teachers store are needed only
// by the session generation and the schedule screen.
struct TimetableContext
{
    ScheduleViewModel* schedule = nullptr;
    CoursesViewModel* courses = nullptr;
    EditAccess* access = nullptr;
    YearService* years = nullptr;
    TeachersViewModel* teachers = nullptr;
    AttendanceViewModel* attendance = nullptr;
    ActiveOptions* options = nullptr;
    Settings* settings = nullptr;
    // The teacher who uses this computer; none or empty when nobody is chosen.
    std::function<std::optional<QString>()> personalTeacherId;
    // The rooms store: the slot form's room picker reads it. Without it, the rooms a
    // slot may be given are read once by whoever opens the sheets first.
    RoomsViewModel* roomStore = nullptr;
    std::shared_ptr<QList<Room>> rooms = std::make_shared<QList<Room>>();

    // The viewed year, else the active year; none without either.
    std::optional<QString> yearId() const;
    bool canEditSlots(const QString& courseId, bool rowLocalOnly = false) const;
};
