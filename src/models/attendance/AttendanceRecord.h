#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "models/students/Student.h"

// In the order of the status menu.
enum class AttendanceStatus {
    Present,
    Absent,
    Late,
    Excused,
};

template <> struct EnumTexts<AttendanceStatus>
{
    static const QList<std::pair<AttendanceStatus, QString>>& all();
};

// The status text agreeing with the gender: masculine for male, feminine for female,
// the inclusive form (masculine, "·", "e") for any other gender or none.
QString label(AttendanceStatus status, std::optional<Gender> gender);
QString label(AttendanceStatus status, const Student& student);

// One row of "attendance_records": one student's status in one session.
struct AttendanceRecord
{
    QString id;
    QString sessionId;
    QString studentId;
    AttendanceStatus status = AttendanceStatus::Present;
    std::optional<QString> comment;

    static const RecordSchema<AttendanceRecord>& schema();
};
