#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include "models/timetable/ScheduleSlot.h"
#include "views/timetable/TimetableContext.h"

class QWidget;

// The confirmed deletion of a weekly slot that every timetable screen shares. A request
// asks the edit right (silently dropped when refused), reads the slot's exceptions,
// then asks "Supprimer le créneau « Lundi 08:00–10:00 » ?" over the host; on
// "Supprimer" it asks the right again and deletes the slot with its exceptions (the
// sessions already generated stay). A failure is said in its own alert.
class ScheduleSlotDeletion : public QObject
{
    Q_OBJECT

public:
    // `host` owns the deletion and carries its dialogs.
    ScheduleSlotDeletion(const TimetableContext& context, QWidget* host);

    // Asks for the slot's deletion; a newer request replaces a pending one.
    void request(const ScheduleSlot& slot);
    // The slot asked about, until its dialog closes or the request is dropped.
    const std::optional<ScheduleSlot>& pending() const { return m_pending; }
    // The slot whose confirmation is shown.
    const std::optional<ScheduleSlot>& confirming() const { return m_confirming; }

    static QString title(const ScheduleSlot& slot);
    static QString message(qsizetype exceptionCount);

Q_SIGNALS:
    void deleted();
    // A deletion failed; its message is shown in the alert.
    void failed(const QString& message);

private:
    bool allowed(const ScheduleSlot& slot) const;
    void confirm(const ScheduleSlot& slot);
    void onAnswered(const ScheduleSlot& slot, bool accepted);
    static QCoro::Task<> prepare(
        QPointer<ScheduleSlotDeletion> self, ScheduleViewModel* store, ScheduleSlot slot, quint64 ticket);
    static QCoro::Task<> remove(QPointer<ScheduleSlotDeletion> self, ScheduleViewModel* store, ScheduleSlot slot);

    TimetableContext m_context;
    QWidget* m_host;
    std::optional<ScheduleSlot> m_pending;
    std::optional<ScheduleSlot> m_confirming;
    quint64 m_ticket = 0;
};
