/*
 * Writes slots and their exceptions to the database, then reads the course or the slot concerned
 * again instead of patching the loaded lists. Slot writes also raise the revision before the
 * reload; exception writes leave it alone. Each write holds a guarded pointer across its
 * suspensions: when the store has gone meanwhile, what is written stays and only the refresh is
 * dropped.
 */
#include "services/timetable/ScheduleViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/timetable/TimetableError.h"

// The timetable store's writes of slots and their exceptions.

namespace {

// The reason as stored: spaces and tabs trimmed at both ends (line breaks kept), none
// when nothing is left.
std::optional<QString> storedReason(const std::optional<QString>& reason)
{
    if (!reason) {
        return std::nullopt;
    }
    const QString& text = *reason;
    qsizetype first = 0;
    qsizetype last = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // The second loop stops at `first`, so a text of blanks only ends with both equal and gives
    // none. For " ill " the loops stop at 1 and 4, and mid(1, 3) gives "ill".
    while (first < last && blank(text.at(first))) {
        ++first;
    }
    while (last > first && blank(text.at(last - 1))) {
        --last;
    }
    if (first == last) {
        return std::nullopt;
    }
    return text.mid(first, last - first);
}

} // namespace

QCoro::Task<ScheduleSlot> ScheduleViewModel::createSlot(ScheduleSlotDraft draft)
{
    QPointer<ScheduleViewModel> self(this);
    ScheduleSlot row;
    row.id = Uuid::generate();
    row.courseId = draft.courseId;
    row.periodId = draft.periodId;
    row.dayOfWeek = draft.dayOfWeek;
    row.startTime = draft.startText();
    row.endTime = draft.endText();
    row.createdAt = DateTexts::isoNow();
    row.classGroup = draft.classGroup;
    row.roomId = draft.roomId;
    // An error leaves the task here, with the revision and the loaded slots untouched.
    co_await database().queue().write([row](Database& db) { Records::insert(db, row); });
    // The row is already stored, so the caller still receives it.
    if (!self) {
        co_return row;
    }
    bumpRevision();
    co_await loadSlots(row.courseId);
    co_return row;
}

QCoro::Task<> ScheduleViewModel::updateSlot(ScheduleSlot slot, ScheduleSlotDraft draft)
{
    QPointer<ScheduleViewModel> self(this);
    // Starting from the given slot keeps its id, course and creation time, which the draft does
    // not replace.
    ScheduleSlot row = slot;
    row.periodId = draft.periodId;
    row.dayOfWeek = draft.dayOfWeek;
    row.startTime = draft.startText();
    row.endTime = draft.endText();
    row.classGroup = draft.classGroup;
    row.roomId = draft.roomId;
    co_await database().queue().write([row](Database& db) {
        // Thrown inside the write, the error reaches the caller before the revision goes up.
        if (!Records::update(db, row)) {
            throw TimetableError::slotGone();
        }
    });
    if (!self) {
        co_return;
    }
    bumpRevision();
    co_await loadSlots(row.courseId);
}

QCoro::Task<> ScheduleViewModel::deleteSlot(ScheduleSlot slot)
{
    // Asked before the write, so a refusal leaves the database untouched.
    requireEdit(slot.id, slot.courseId);
    QPointer<ScheduleViewModel> self(this);
    const QString id = slot.id;
    co_await database().queue().write([id](Database& db) {
        // Its exceptions go with it (foreign key); sessions do not refer to slots.
        db.execute(QStringLiteral("DELETE FROM teaching_schedule_slots WHERE id = ?"), { id });
    });
    if (!self) {
        co_return;
    }
    bumpRevision();
    co_await loadSlots(slot.courseId);
}

// Finds the slot behind an id for the exception writes, which need its course to ask the edit
// right. Loaded slots answer without a read; a slot of another course is looked up in the
// database, and one found in neither place throws.
QCoro::Task<ScheduleSlot> ScheduleViewModel::slotForEdit(QString slotId)
{
    for (const ScheduleSlot& slot : std::as_const(m_slots)) {
        if (slot.id == slotId) {
            co_return slot;
        }
    }
    const std::optional<ScheduleSlot> stored
        = co_await database().queue().read([slotId](Database& db) { return Records::find<ScheduleSlot>(db, slotId); });
    if (!stored) {
        throw TimetableError::slotGone();
    }
    co_return *stored;
}

QCoro::Task<ScheduleException> ScheduleViewModel::addException(
    QString slotId, QDate date, std::optional<QString> reason)
{
    QPointer<ScheduleViewModel> self(this);
    const ScheduleSlot slot = co_await slotForEdit(slotId);
    // The edit right is asked of the store's members, so without the store nothing may be added.
    // There is no row to return either, hence the error.
    if (!self) {
        throw TimetableError::slotGone();
    }
    requireEdit(slot.id, slot.courseId);
    ScheduleException row;
    row.id = Uuid::generate();
    row.slotId = slotId;
    row.exceptionDate = DateTexts::plainDay(date);
    row.reason = storedReason(reason);
    co_await database().queue().write([row](Database& db) { Records::insert(db, row); });
    if (self) {
        co_await loadExceptions(slotId);
    }
    co_return row;
}

QCoro::Task<> ScheduleViewModel::deleteException(ScheduleException exception)
{
    QPointer<ScheduleViewModel> self(this);
    const ScheduleSlot slot = co_await slotForEdit(exception.slotId);
    // With no result owed to the caller, this ends quietly where addException throws; the
    // exception is then not deleted.
    if (!self) {
        co_return;
    }
    requireEdit(slot.id, slot.courseId);
    const QString id = exception.id;
    co_await database().queue().write([id](Database& db) {
        db.execute(QStringLiteral("DELETE FROM teaching_schedule_exceptions WHERE id = ?"), { id });
    });
    if (self) {
        co_await loadExceptions(exception.slotId);
    }
}
