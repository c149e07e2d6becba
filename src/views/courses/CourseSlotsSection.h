#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/courses/Course.h"
#include "models/programme/AcademicPeriod.h"
#include "models/rooms/Room.h"
#include "models/timetable/ScheduleSlot.h"

class CoursesViewModel;
class QLayout;
class ScheduleViewModel;

// What the course page's timetable actions open, given by the window that knows the
// timetable's sheets; each sheet opens over `host`. A missing action is not offered.
struct CourseSlotActions
{
    std::function<void(const Course& course, QWidget* host)> addSlot;
    // The slot with its exceptions; `addException` opens it on the add form.
    std::function<void(const ScheduleSlot& slot, const QString& periodName, bool addException, QWidget* host)> showSlot;
    std::function<void(const ScheduleSlot& slot, QWidget* host)> editSlot;
    std::function<void(const ScheduleSlot& slot, QWidget* host)> deleteSlot;
    std::function<void(
        const Course& course, const AcademicPeriod& period, const QList<ScheduleSlot>& periodSlots, QWidget* host)>
        generateSessions;
};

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
        CourseSlotActions actions = {},
        QWidget* parent = nullptr);

private:
    QWidget* slotRow(const ScheduleSlot& slot, const Course& course);
    QWidget* actionBar(const Course& course);
    void addGenerateControl(const Course& course, QLayout* bar);
    void showMenu(const ScheduleSlot& slot, const QPoint& at);
    QString periodName(const ScheduleSlot& slot) const;

    CoursesViewModel& m_store;
    ScheduleViewModel& m_schedule;
    RoomLookup m_room;
    std::optional<QString> m_yearId;
    CourseSlotActions m_actions;
};
