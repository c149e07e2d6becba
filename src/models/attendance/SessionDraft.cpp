#include "models/attendance/SessionDraft.h"

#include "platform/DateTexts.h"

SessionDraft SessionDraft::fromSession(const AttendanceSession& session, const QDate& fallbackDay)
{
    SessionDraft draft;
    draft.courseId = session.courseId;
    draft.date = DateTexts::parsePlainDay(session.date).value_or(fallbackDay);
    draft.label = session.label;
    draft.isExam = session.isExam;
    return draft;
}
