#pragma once

#include <optional>

#include <QString>
#include <QTime>

#include "models/programme/ClassGroup.h"
#include "models/timetable/ScheduleSlot.h"
#include "models/timetable/SlotPrefill.h"

// The slot form's editable slot. Its times are times of day (hours and minutes), so a
// day on which the clocks change moves nothing; they are stored as "HH:mm".
struct ScheduleSlotDraft
{
    QString courseId;
    QString periodId;
    int dayOfWeek = 1; // 1 = Monday ... 7 = Sunday
    QTime startTime { 8, 0 };
    QTime endTime { 10, 0 };
    std::optional<ClassGroup> classGroup; // none: the whole cohort of the course
    std::optional<QString> roomId; // none: the course's own room

    ScheduleSlotDraft() = default;
    // Monday 08:00 to 10:00, no group, no room.
    ScheduleSlotDraft(QString courseId, QString periodId);
    // The slot's values; a time text that is not "HH:mm" becomes the current time.
    static ScheduleSlotDraft fromSlot(const ScheduleSlot& slot);

    // Takes the prefill's period, day and times (start, and start plus the duration,
    // kept within the day). Course, group and room stay.
    void apply(const SlotPrefill& prefill);

    // A start before the end, a course and a period.
    bool isValid() const;

    QString startText() const;
    QString endText() const;

    // "HH:mm" of a time of day, as slots store it.
    static QString timeText(const QTime& time);
    // The time of an "HH:mm" text; none when it does not read.
    static std::optional<QTime> timeOf(const QString& text);

    friend bool operator==(const ScheduleSlotDraft&, const ScheduleSlotDraft&) = default;
};
