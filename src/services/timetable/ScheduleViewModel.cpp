#include "services/timetable/ScheduleViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "services/core/DatabaseService.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"

namespace {

struct SlotsRead
{
    QList<ScheduleSlot> slots;
    QHash<QString, AcademicPeriod> periods;
    QHash<QString, QList<ScheduleException>> exceptions;
    QSet<QString> localOnly;
};

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks.append(QStringLiteral("?"));
    }
    return marks.join(QStringLiteral(", "));
}

SlotsRead readSlots(Database& db, const QString& courseId)
{
    SlotsRead out;
    try {
        out.slots = Records::fetchAll<ScheduleSlot>(db,
            QStringLiteral(
                "SELECT * FROM teaching_schedule_slots WHERE course_id = ? ORDER BY day_of_week, start_time"),
            { courseId });
    } catch (...) {
        return out;
    }
    if (out.slots.isEmpty()) {
        return out;
    }
    QStringList slotIds;
    QVariantList slotArgs;
    QVariantList periodArgs;
    QSet<QString> periodIds;
    for (const ScheduleSlot& slot : out.slots) {
        slotIds.append(slot.id);
        slotArgs.append(slot.id);
        if (!periodIds.contains(slot.periodId)) {
            periodIds.insert(slot.periodId);
            periodArgs.append(slot.periodId);
        }
    }
    try {
        out.localOnly = LocalOnly::localIds(db, QStringLiteral("teaching_schedule_slots"), slotIds);
    } catch (...) {
        out.localOnly.clear();
    }
    try {
        for (const AcademicPeriod& period : Records::fetchAll<AcademicPeriod>(db,
                 QStringLiteral("SELECT * FROM academic_periods WHERE id IN (%1)").arg(placeholders(periodArgs.size())),
                 periodArgs)) {
            out.periods.insert(period.id, period);
        }
    } catch (...) {
        out.periods.clear();
    }
    try {
        for (const ScheduleException& exception : Records::fetchAll<ScheduleException>(db,
                 QStringLiteral("SELECT * FROM teaching_schedule_exceptions WHERE slot_id IN (%1) "
                                "ORDER BY exception_date")
                     .arg(placeholders(slotArgs.size())),
                 slotArgs)) {
            out.exceptions[exception.slotId].append(exception);
        }
    } catch (...) {
        out.exceptions.clear();
    }
    return out;
}

} // namespace

ScheduleViewModel::ScheduleViewModel(DatabaseService& database, YearService* years, QObject* parent)
    : StoreBase(database, parent)
    , m_years(years)
{
}

QCoro::Task<> ScheduleViewModel::loadSlots(QString courseId)
{
    QPointer<ScheduleViewModel> self(this);
    const std::uint64_t generation = ++m_generation;
    SlotsRead read;
    try {
        auto job = [courseId](Database& db) { return readSlots(db, courseId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read = SlotsRead();
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    m_slots = read.slots;
    m_periods = read.periods;
    m_exceptions = read.exceptions;
    m_localOnly = read.localOnly;
    Q_EMIT slotsChanged();
}

std::optional<ScheduleViewModel::PeriodLabel> ScheduleViewModel::periodLabel(
    const ScheduleSlot& slot, const std::optional<QString>& viewingYearId) const
{
    const auto it = m_periods.constFind(slot.periodId);
    if (it == m_periods.constEnd()) {
        return std::nullopt;
    }
    if (viewingYearId && it->yearId == *viewingYearId) {
        return PeriodLabel { it->name, false };
    }
    QString yearLabel;
    const YearService& years = m_years ? *m_years : YearService::shared();
    for (const AcademicYear& year : years.years()) {
        if (year.id == it->yearId) {
            yearLabel = year.label;
            break;
        }
    }
    return PeriodLabel { enumText(it->type) + QLatin1Char(' ') + yearLabel, true };
}
