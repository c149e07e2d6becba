#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "models/alerts/CrossAlert.h"
#include "models/programme/OptionFilter.h"

class Database;

// What one computation of the cross-course alerts reads: the teacher's active
// students of a year with what of their records, notes, grades and recorded events
// can change an alert.
struct AlertInputs
{
    QSet<QString> students;
    QList<AttendanceMark> attendance;
    QList<NoteMark> notes;
    QList<GradeMark> grades;
    QList<AlertEvent> events;

    // The students of a teacher in a year, optionally restricted to courses, read
    // inside the caller's access (the students area answers it).
    using PersonalStudents = std::function<QSet<QString>(Database& db,
        const QString& teacherId,
        const std::optional<QString>& yearId,
        const std::optional<QSet<QString>>& courseIds,
        const OptionFilter& filter)>;

    // Everything inside the caller's one read: the teacher's non-archived students
    // (in the current year only through the courses the teacher may write today),
    // then of their marks within the year's periods and not after `today` every
    // absence and the newest other mark of each course with an absence (of every
    // course when `thresholds` take a series below 1), which ends any run of absences
    // before it, each student's in the order of their sessions' ids; their concerning
    // notes within the periods; of their grades within the periods and not after
    // `today` whose maximum is above 0, each student's newest (as many as the
    // low-average rule of `thresholds` averages, and at least as many as it asks
    // for); and every recorded event in the order of its time, then of its recording.
    // The rules give the same alerts over these as over every mark and grade. Empty
    // when the year has no period or the teacher no student.
    static AlertInputs gather(Database& db,
        const QString& me,
        const QString& yearId,
        const OptionFilter& filter,
        const QString& today,
        const AlertThresholds& thresholds,
        const PersonalStudents& personalStudents);
};
