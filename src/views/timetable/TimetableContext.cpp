/*
 * Resolves which year the timetable works in and whether a course's slots may be changed, by
 * asking the services the context points to.
 */
#include "views/timetable/TimetableContext.h"

#include "services/access/EditAccess.h"
#include "services/programme/YearService.h"

std::optional<QString> TimetableContext::yearId() const
{
    if (!years) {
        return std::nullopt;
    }
    if (years->viewingYearId()) {
        return years->viewingYearId();
    }
    if (years->activeYear()) {
        return years->activeYear()->id;
    }
    return std::nullopt;
}

bool TimetableContext::canEditSlots(const QString& courseId, bool rowLocalOnly) const
{
    // Without an access service the answer is no.
    return access && access->canEditActivity(QStringLiteral("teaching_schedule_slots"), courseId, rowLocalOnly);
}
