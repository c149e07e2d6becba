/*
 * Ties each field of a session to its column of the table, through one schema built on the first
 * call and returned by reference from then on.
 */
#include "models/attendance/AttendanceSession.h"

const RecordSchema<AttendanceSession>& AttendanceSession::schema()
{
    static const RecordSchema<AttendanceSession> s { QStringLiteral("attendance_sessions"),
        {
            column("id", &AttendanceSession::id),
            column("course_id", &AttendanceSession::courseId),
            column("date", &AttendanceSession::date),
            column("label", &AttendanceSession::label),
            column("is_exam", &AttendanceSession::isExam),
            column("is_confirmed", &AttendanceSession::isConfirmed),
        } };
    return s;
}
