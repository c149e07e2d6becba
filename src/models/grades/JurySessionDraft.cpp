/*
 * Turns a stored jury session into the form's editable draft and derives the name to store from
 * what was typed.
 */
#include "models/grades/JurySessionDraft.h"

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"

#include "platform/DateTexts.h"

JurySessionDraft JurySessionDraft::from(const JurySession& session)
{
    // The id, isExternal and externalWeight have no place in the draft, so they cannot be
    // recovered from it afterwards.
    JurySessionDraft draft;
    draft.yearId = session.yearId;
    draft.periodId = session.periodId;
    draft.name = session.name;
    draft.type = session.type;
    draft.date = DateTexts::parsePlainDay(session.date).value_or(QDate::currentDate());
    return draft;
}

QString JurySessionDraft::storedName() const
{
    return TextRules::trimHorizontal(SingleLineText::accepted(name, QStringLiteral("Nom du jury")));
}
