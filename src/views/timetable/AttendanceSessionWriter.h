#pragma once

#include "services/timetable/SessionWriter.h"

class AttendanceViewModel;

// The generation of sessions writing through the attendance store.
class AttendanceSessionWriter : public SessionWriter
{
public:
    explicit AttendanceSessionWriter(AttendanceViewModel& attendance);

    QCoro::Task<int> createSessions(QList<SessionDraft> drafts) override;

private:
    AttendanceViewModel& m_attendance;
};
