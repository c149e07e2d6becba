/*
 * Deletes a weekly slot in steps that wait for the store and for the user. `request` starts
 * `prepare`, which loads the slot's exceptions so that `confirm` can count them; the answer goes
 * to `onAnswered`, which starts `remove`. The object can die or receive a newer request during a
 * wait, so the coroutines hold a guarded pointer to it, and `prepare` also compares its ticket
 * with `m_ticket`. The end is told by the `deleted` or `failed` signal.
 */
#include "views/timetable/ScheduleSlotDeletion.h"

#include <QWidget>

#include "platform/AppError.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/widgets/MessageBoxes.h"

ScheduleSlotDeletion::ScheduleSlotDeletion(const TimetableContext& context, QWidget* host)
    : QObject(host)
    , m_context(context)
    , m_host(host)
{
}

QString ScheduleSlotDeletion::title(const ScheduleSlot& slot)
{
    return QStringLiteral("Supprimer le créneau « ") + ScheduleTexts::dayName(slot.dayOfWeek) + QLatin1Char(' ')
        + ScheduleTexts::timeRange(slot.startTime, slot.endTime) + QStringLiteral(" » ?");
}

QString ScheduleSlotDeletion::message(qsizetype exceptionCount)
{
    const QString kept = QStringLiteral("Les séances déjà générées sont conservées.");
    if (exceptionCount == 0) {
        // Zero exceptions leave only the reassurance about sessions; 1 gives "1 exception sera
        // supprimée avec lui." before it, and 3 gives the plural.
        return kept;
    }
    return QString::number(exceptionCount)
        + (exceptionCount == 1 ? QStringLiteral(" exception sera supprimée")
                               : QStringLiteral(" exceptions seront supprimées"))
        + QStringLiteral(" avec lui. ") + kept;
}

bool ScheduleSlotDeletion::allowed(const ScheduleSlot& slot) const
{
    const bool localOnly = m_context.schedule && m_context.schedule->localOnlySlotIds().contains(slot.id);
    return m_context.canEditSlots(slot.courseId, localOnly);
}

void ScheduleSlotDeletion::request(const ScheduleSlot& slot)
{
    // Raised even when the request is then refused, so that an older one still loading finds its
    // ticket out of date and stops.
    ++m_ticket;
    m_pending = slot;
    if (!m_context.schedule || !allowed(slot)) {
        m_pending.reset();
        return;
    }
    prepare(this, m_context.schedule, slot, m_ticket);
}

// The slot is taken by value because the caller's reference may be dead when the coroutine resumes
// after its wait.
QCoro::Task<> ScheduleSlotDeletion::prepare(
    QPointer<ScheduleSlotDeletion> self, ScheduleViewModel* store, ScheduleSlot slot, quint64 ticket)
{
    co_await store->loadExceptions(slot.id);
    // A newer request, or a closed screen, drops this one.
    if (!self || self->m_ticket != ticket || !self->m_pending || self->m_pending->id != slot.id) {
        co_return;
    }
    self->confirm(slot);
}

void ScheduleSlotDeletion::confirm(const ScheduleSlot& slot)
{
    m_confirming = slot;
    MessageBoxes::Request box;
    box.title = title(slot);
    // Read only once the load has ended; a slot without an entry gives an empty list, hence a
    // count of 0.
    box.message = message(m_context.schedule->exceptionsBySlotId().value(slot.id).size());
    box.icon = QMessageBox::Warning;
    box.buttons = {
        { QStringLiteral("Supprimer"),
            QMessageBox::DestructiveRole,
            QStringLiteral("schedule.slot-delete-confirm.confirm") },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("schedule.slot-delete-confirm.cancel") },
    };
    MessageBoxes::open(m_host, box, [this, slot](QMessageBox::ButtonRole role) {
        onAnswered(slot, role == QMessageBox::DestructiveRole);
    });
}

void ScheduleSlotDeletion::onAnswered(const ScheduleSlot& slot, bool accepted)
{
    // Both are cleared before the answer is looked at, so a refusal leaves no slot marked as
    // pending.
    m_confirming.reset();
    m_pending.reset();
    // The dialog can stay open for a long time, during which the edit right may have gone.
    if (!accepted || !allowed(slot)) {
        return;
    }
    remove(this, m_context.schedule, slot);
}

QCoro::Task<> ScheduleSlotDeletion::remove(
    QPointer<ScheduleSlotDeletion> self, ScheduleViewModel* store, ScheduleSlot slot)
{
    // The message is kept outside the `catch` block so that success and failure share the same
    // test of `self` below.
    std::optional<QString> failure;
    try {
        co_await store->deleteSlot(slot);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // Closing the screen does not undo a deletion already handed to the store; it only means that
    // nobody is left to tell.
    if (!self) {
        co_return;
    }
    if (!failure) {
        Q_EMIT self->deleted();
        co_return;
    }
    Q_EMIT self->failed(*failure);
    MessageBoxes::Request box;
    box.title = QStringLiteral("Le créneau n'a pas pu être supprimé");
    box.message = *failure;
    box.icon = QMessageBox::Warning;
    box.buttons
        = { { QStringLiteral("OK"), QMessageBox::RejectRole, QStringLiteral("schedule.slot-delete-failure.ok") } };
    // The single button calls for no follow-up, so its answer is ignored.
    MessageBoxes::open(self->m_host, box, [](QMessageBox::ButtonRole) {});
}
