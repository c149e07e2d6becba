/*
 * Turns weekly slots into attendance sessions in two steps. The preview expands each slot into the
 * weekly dates of a period and sorts out those that already have a session or are skipped by an
 * exception. Generation then flattens the previews into one list of drafts and hands it to the
 * writer in a single call. The exceptions come from what the store has loaded, so they need to be
 * loaded before a preview is asked for; the only member written here is the generating flag.
 */
#include "services/timetable/ScheduleViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/DateTexts.h"
#include "services/core/DatabaseService.h"
#include "services/timetable/SessionWriter.h"

// The generation of attendance sessions from a course's slots: the preview of the dates
// and the creation of their sessions.

QStringList ScheduleViewModel::occurrences(int dayOfWeek, const QDate& start, const QDate& end)
{
    QStringList out;
    if (!start.isValid() || !end.isValid() || dayOfWeek < 1 || dayOfWeek > 7) {
        return out;
    }
    // Calendar days, not instants: a change to or from summer time moves no date.
    QDate day = start.addDays((dayOfWeek - start.dayOfWeek() + 7) % 7);
    // The first date is the weekday on or after the start. For Monday (1) and a start on a
    // Wednesday (3), (1 - 3 + 7) % 7 is 5, so five days later; a start already on the weekday adds
    // 0 and is itself included.
    while (day.isValid() && day <= end) {
        out.append(DateTexts::plainDay(day));
        day = day.addDays(7);
    }
    return out;
}

QCoro::Task<QList<SlotGenerationPreview>> ScheduleViewModel::previewGeneration(
    QList<ScheduleSlot> slots, AcademicPeriod period, QString courseId)
{
    const std::optional<QDate> start = DateTexts::parsePlainDay(period.startDate);
    const std::optional<QDate> end = DateTexts::parsePlainDay(period.endDate);
    if (!start || !end) {
        co_return QList<SlotGenerationPreview> {};
    }
    QPointer<ScheduleViewModel> self(this);
    const QSet<QString> existing = co_await database().queue().read([courseId](Database& db) {
        return db.fetchStringSet(
            QStringLiteral("SELECT date FROM attendance_sessions WHERE course_id = ?"), { courseId });
    });
    QList<SlotGenerationPreview> out;
    for (const ScheduleSlot& slot : std::as_const(slots)) {
        QSet<QString> skipped;
        // The exceptions belong to the store, which may be gone after the read; none are skipped
        // then.
        if (self) {
            for (const ScheduleException& exception : m_exceptions.value(slot.id)) {
                skipped.insert(exception.exceptionDate);
            }
        }
        SlotGenerationPreview preview;
        preview.slot = slot;
        for (const QString& date : occurrences(slot.dayOfWeek, *start, *end)) {
            // An existing session comes before an exception: a date with both counts as already
            // existing.
            if (existing.contains(date)) {
                ++preview.alreadyExisting;
            } else if (!skipped.contains(date)) {
                preview.datesToCreate.append(date);
            }
        }
        // Distinct exception dates loaded for the slot, including those outside the period or on
        // another weekday.
        preview.exceptionCount = int(skipped.size());
        out.append(preview);
    }
    co_return out;
}

void ScheduleViewModel::setGenerating(bool generating)
{
    if (m_generating != generating) {
        m_generating = generating;
        Q_EMIT isGeneratingChanged(m_generating);
    }
}

QCoro::Task<int> ScheduleViewModel::generateSessions(QList<SlotGenerationPreview> previews, SessionWriter& writer)
{
    QList<SessionDraft> drafts;
    for (const SlotGenerationPreview& preview : std::as_const(previews)) {
        for (const QString& text : preview.datesToCreate) {
            const std::optional<QDate> day = DateTexts::parsePlainDay(text);
            if (!day) {
                continue;
            }
            SessionDraft draft;
            draft.courseId = preview.slot.courseId;
            draft.date = *day;
            draft.label = QString();
            draft.isExam = false;
            drafts.append(draft);
        }
    }
    QPointer<ScheduleViewModel> self(this);
    setGenerating(true);
    int created = 0;
    try {
        // Without drafts the writer is not called and the result is 0, though the flag still goes
        // up and down.
        if (!drafts.isEmpty()) {
            created = co_await writer.createSessions(drafts);
        }
    } catch (...) {
        // The flag has to fall on an error too, or the screens would show a generation that never
        // ends.
        if (self) {
            setGenerating(false);
        }
        throw;
    }
    if (self) {
        setGenerating(false);
    }
    co_return created;
}
