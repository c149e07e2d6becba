/*
 * Turns a stored session into a draft for the form and works out the label to store, which is
 * filtered as a single line first and trimmed of its outer blanks second.
 */
#include "models/attendance/SessionDraft.h"

#include "models/attendance/AttendanceRules.h"
#include "models/common/SingleLineText.h"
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

QString SessionDraft::storedLabel() const
{
    return AttendanceRules::trimLabel(SingleLineText::accepted(label, QStringLiteral("Note")));
}
