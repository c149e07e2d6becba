/*
 * Carries a slot from its stored form to the form's values and its times back to text. A draft
 * starts from a stored slot or from a course and a period, a prefill may be laid over it, and
 * isValid tells whether it is complete.
 */
#include "models/timetable/ScheduleSlotDraft.h"

#include <algorithm>

#include "models/timetable/ScheduleLayout.h"

namespace {

// The current time to the minute, for a stored time that does not read.
QTime nowToTheMinute()
{
    const QTime now = QTime::currentTime();
    return QTime(now.hour(), now.minute());
}

} // namespace

ScheduleSlotDraft::ScheduleSlotDraft(QString courseId, QString periodId)
    : courseId(std::move(courseId))
    , periodId(std::move(periodId))
{
}

ScheduleSlotDraft ScheduleSlotDraft::fromSlot(const ScheduleSlot& slot)
{
    ScheduleSlotDraft draft(slot.courseId, slot.periodId);
    draft.dayOfWeek = slot.dayOfWeek;
    // Each time falls back on its own. If both do within the same minute they are equal, and
    // isValid refuses the draft.
    draft.startTime = timeOf(slot.startTime).value_or(nowToTheMinute());
    draft.endTime = timeOf(slot.endTime).value_or(nowToTheMinute());
    draft.classGroup = slot.classGroup;
    draft.roomId = slot.roomId;
    return draft;
}

void ScheduleSlotDraft::apply(const SlotPrefill& prefill)
{
    if (prefill.periodId) {
        periodId = *prefill.periodId;
    }
    if (prefill.dayOfWeek) {
        dayOfWeek = *prefill.dayOfWeek;
    }
    if (prefill.startMinutes) {
        // Times of day built from hours and minutes: no day's length comes into it.
        constexpr int lastMinute = 24 * 60 - 1;
        const int start = std::clamp(*prefill.startMinutes, 0, lastMinute);
        // The end is counted from the start already clamped: 1410 plus 60 gives 1470, cut to 1439,
        // so 23:30 to 23:59. A start at 1439 leaves both equal, which isValid refuses.
        const int end = std::clamp(start + prefill.durationMinutes, 0, lastMinute);
        startTime = QTime(start / 60, start % 60);
        endTime = QTime(end / 60, end % 60);
    }
}

bool ScheduleSlotDraft::isValid() const
{
    return startTime.isValid() && endTime.isValid() && startTime < endTime && !periodId.isEmpty()
        && !courseId.isEmpty();
}

QString ScheduleSlotDraft::startText() const
{
    return timeText(startTime);
}

QString ScheduleSlotDraft::endText() const
{
    return timeText(endTime);
}

QString ScheduleSlotDraft::timeText(const QTime& time)
{
    return ScheduleLayout::timeText(time.hour() * 60 + time.minute());
}

std::optional<QTime> ScheduleSlotDraft::timeOf(const QString& text)
{
    // Strictly "HH:mm", as the shared time formatter reads it.
    if (text.size() != 5 || text.at(2) != u':') {
        return std::nullopt;
    }
    // The shape test above lets "25:00" through; the hour, the minute and the digits are checked
    // here.
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm"));
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}
