/*
 * Forwards session drafts to the attendance store's createSessions(), moving the list and handing
 * back its task.
 */
#include "views/timetable/AttendanceSessionWriter.h"

#include "services/attendance/AttendanceViewModel.h"

AttendanceSessionWriter::AttendanceSessionWriter(AttendanceViewModel& attendance)
    : m_attendance(attendance)
{
}

QCoro::Task<int> AttendanceSessionWriter::createSessions(QList<SessionDraft> drafts)
{
    return m_attendance.createSessions(std::move(drafts));
}
