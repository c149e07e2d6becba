#pragma once

#include <QString>

#include "db/Record.h"

// One row of "attendance_sessions": one class meeting of a course on a day.
struct AttendanceSession
{
    QString id;
    QString courseId;
    QString date;
    QString label;
    bool isExam = false;
    bool isConfirmed = false;

    static const RecordSchema<AttendanceSession>& schema();
};
