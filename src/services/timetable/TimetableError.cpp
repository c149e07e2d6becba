/*
 * The constructor is private, so these two factories are what pairs each kind with its message.
 */
#include "services/timetable/TimetableError.h"

TimetableError TimetableError::refused()
{
    return TimetableError(Kind::Refused, QStringLiteral("Vous ne pouvez plus modifier l'horaire de ce cours."));
}

TimetableError TimetableError::slotGone()
{
    return TimetableError(Kind::SlotGone, QStringLiteral("Ce créneau n'existe plus."));
}
