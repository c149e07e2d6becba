#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/AcademicPeriod.h"
#include "models/timetable/ScheduleException.h"
#include "models/timetable/ScheduleSlot.h"
#include "services/core/StoreBase.h"

class YearService;

// The timetable store of the main window: the weekly slots of the course loaded
// last, with the periods they refer to, their exceptions and their local-only marks.
class ScheduleViewModel : public StoreBase
{
    Q_OBJECT

public:
    // A period named for a slot; `isOtherYear` when the period belongs to another
    // year than the one viewed.
    struct PeriodLabel
    {
        QString text;
        bool isOtherYear = false;

        bool operator==(const PeriodLabel& other) const = default;
    };

    // `years` gives the labels of other years' periods (the shared service when null).
    explicit ScheduleViewModel(DatabaseService& database, YearService* years = nullptr, QObject* parent = nullptr);

    const QList<ScheduleSlot>& slots() const { return m_slots; }
    const QHash<QString, AcademicPeriod>& slotPeriods() const { return m_periods; }
    const QHash<QString, QList<ScheduleException>>& exceptionsBySlotId() const { return m_exceptions; }
    const QSet<QString>& localOnlySlotIds() const { return m_localOnly; }

    // Never fails: the course's slots by day then start time, their local-only marks,
    // their periods (of any year) and the exceptions of each slot by date. A failed
    // slot read leaves no slot; a failed mark read leaves no mark.
    QCoro::Task<> loadSlots(QString courseId);

    // None when the slot's period is not among `slotPeriods`.
    std::optional<PeriodLabel> periodLabel(const ScheduleSlot& slot, const std::optional<QString>& viewingYearId) const;

Q_SIGNALS:
    void slotsChanged();

private:
    YearService* m_years;
    std::uint64_t m_generation = 0;
    QList<ScheduleSlot> m_slots;
    QHash<QString, AcademicPeriod> m_periods;
    QHash<QString, QList<ScheduleException>> m_exceptions;
    QSet<QString> m_localOnly;
};
