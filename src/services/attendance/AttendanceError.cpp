/*
 * Pairs each kind of failure with its message, so that callers choose a kind and never a text.
 */
#include "services/attendance/AttendanceError.h"

AttendanceError AttendanceError::noCourseSelected()
{
    return AttendanceError(Kind::NoCourseSelected, QStringLiteral("Aucun cours sélectionné."));
}

AttendanceError AttendanceError::refused()
{
    return AttendanceError(Kind::Refused,
        QStringLiteral("Vous ne pouvez plus modifier les séances de ce cours — rien n'a été enregistré."));
}
