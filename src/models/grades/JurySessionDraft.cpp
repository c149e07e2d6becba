#include "models/grades/JurySessionDraft.h"

#include "platform/DateTexts.h"

JurySessionDraft JurySessionDraft::from(const JurySession& session)
{
    JurySessionDraft draft;
    draft.yearId = session.yearId;
    draft.periodId = session.periodId;
    draft.name = session.name;
    draft.type = session.type;
    draft.date = DateTexts::parsePlainDay(session.date).value_or(QDate::currentDate());
    return draft;
}
