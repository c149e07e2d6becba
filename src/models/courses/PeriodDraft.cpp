/*
 * Prepares the editable copy of an academic period, either blank or from a stored row, and cleans
 * its name for storage.
 */
#include "models/courses/PeriodDraft.h"

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"

#include "platform/DateTexts.h"

namespace {

// In seconds, the unit addSecs takes: 90 × 86,400.
constexpr qint64 ninetyDays = 7776000;

} // namespace

PeriodDraft PeriodDraft::fresh(const QDateTime& now)
{
    PeriodDraft draft;
    draft.startDate = now;
    draft.endDate = now.addSecs(ninetyDays);
    return draft;
}

PeriodDraft PeriodDraft::from(const AcademicPeriod& period, const QDateTime& now)
{
    PeriodDraft draft;
    draft.name = period.name;
    draft.type = period.type;
    draft.isActive = period.isActive;
    // Each day falls back on its own, so an unreadable start beside a past end can put the start
    // last, which datesInOrder reports as false.
    const auto start = DateTexts::parsePlainDay(period.startDate);
    const auto end = DateTexts::parsePlainDay(period.endDate);
    draft.startDate = start ? QDateTime(*start, QTime(0, 0)) : now;
    draft.endDate = end ? QDateTime(*end, QTime(0, 0)) : now.addSecs(ninetyDays);
    return draft;
}

QString PeriodDraft::storedName() const
{
    return TextRules::trimHorizontal(SingleLineText::accepted(name, QStringLiteral("Nom")));
}
