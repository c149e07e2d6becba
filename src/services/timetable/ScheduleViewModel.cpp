/*
 * Loads one course's slots with their periods, exceptions and local-only marks, and answers from
 * that state how a slot's period is named and whether the slot may be edited. A load gathers
 * everything in one job on the database queue, then compares it with the members and signals only
 * a difference. Loads may overlap, so each takes a number before it suspends and drops its result
 * if a newer one was given out meanwhile: one counter serves the course loads, and one per slot
 * the exception loads.
 */
#include "services/timetable/ScheduleViewModel.h"

#include <algorithm>

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "services/timetable/ScheduleSql.h"
#include "services/timetable/TimetableError.h"

// The slots of one course, the edit rights asked of them and the change counter; the
// writes, the schedule screen's reads and the generation of sessions have files of
// their own.

namespace {

// What one course load brings back. `failed` tells that the slots themselves could not be read; a
// failure of the marks, periods or exceptions only leaves that part empty.
struct SlotsRead
{
    QList<ScheduleSlot> slots;
    QHash<QString, AcademicPeriod> periods;
    QHash<QString, QList<ScheduleException>> exceptions;
    QSet<QString> localOnly;
    bool failed = false;
};

// Only the slot query can fail the whole read. The later queries each have a try of their own, so
// an error in one empties its part and the others still arrive.
SlotsRead readSlots(Database& db, const QString& courseId)
{
    SlotsRead out;
    try {
        out.slots = Records::fetchAll<ScheduleSlot>(db,
            QStringLiteral(
                "SELECT * FROM teaching_schedule_slots WHERE course_id = ? ORDER BY day_of_week, start_time"),
            { courseId });
    } catch (...) {
        out.failed = true;
        return out;
    }
    // Without slots there are no ids to look up, and the IN lists below would be empty.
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
        // Slots may share a period, so each period id is bound once: slots in periods P, P and Q
        // give two marks and two values.
        if (!periodIds.contains(slot.periodId)) {
            periodIds.insert(slot.periodId);
            periodArgs.append(slot.periodId);
        }
    }
    try {
        out.localOnly = LocalOnly::localIds(db, QString::fromLatin1(ScheduleViewModel::kSlotsTable), slotIds);
    } catch (...) {
        out.localOnly.clear();
    }
    try {
        for (const AcademicPeriod& period : Records::fetchAll<AcademicPeriod>(db,
                 QStringLiteral("SELECT * FROM academic_periods WHERE id IN (%1)")
                     .arg(ScheduleSql::placeholders(periodArgs.size())),
                 periodArgs)) {
            out.periods.insert(period.id, period);
        }
    } catch (...) {
        out.periods.clear();
    }
    // Every slot gets its list, also an empty one, as a load of its own exceptions gives.
    for (const QString& id : std::as_const(slotIds)) {
        out.exceptions.insert(id, {});
    }
    try {
        for (const ScheduleException& exception : Records::fetchAll<ScheduleException>(db,
                 QStringLiteral("SELECT * FROM teaching_schedule_exceptions WHERE slot_id IN (%1) "
                                "ORDER BY exception_date")
                     .arg(ScheduleSql::placeholders(slotArgs.size())),
                 slotArgs)) {
            out.exceptions[exception.slotId].append(exception);
        }
    } catch (...) {
        // The lists are emptied but their keys kept, so that loadSlots still replaces the former
        // lists of these slots.
        for (auto it = out.exceptions.begin(); it != out.exceptions.end(); ++it) {
            it->clear();
        }
    }
    return out;
}

QList<ScheduleException> readExceptions(Database& db, const QString& slotId)
{
    return Records::fetchAll<ScheduleException>(db,
        QStringLiteral("SELECT * FROM teaching_schedule_exceptions WHERE slot_id = ? ORDER BY exception_date"),
        { slotId });
}

// With equal sizes, finding each key of `a` in `b` proves that the keys are the same. The id is
// not compared, as it is the key.
bool samePeriods(const QHash<QString, AcademicPeriod>& a, const QHash<QString, AcademicPeriod>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || other->yearId != it->yearId || other->name != it->name || other->type != it->type
            || other->startDate != it->startDate || other->endDate != it->endDate || other->isActive != it->isActive) {
            return false;
        }
    }
    return true;
}

// Order counts, which suits lists that both come sorted by date; the four-iterator std::equal also
// gives false for different lengths.
bool sameExceptions(const QList<ScheduleException>& a, const QList<ScheduleException>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const auto& x, const auto& y) {
        return x.id == y.id && x.slotId == y.slotId && x.exceptionDate == y.exceptionDate && x.reason == y.reason;
    });
}

} // namespace

ScheduleViewModel::ScheduleViewModel(DatabaseService& database, YearService* years, EditAccess* access, QObject* parent)
    : StoreBase(database, parent)
    , m_years(years)
    , m_access(access)
{
}

const EditAccess& ScheduleViewModel::access() const
{
    return m_access ? *m_access : EditAccess::shared();
}

// ---------------------------------------------------------------- one course's slots

QCoro::Task<> ScheduleViewModel::loadSlots(QString courseId)
{
    QPointer<ScheduleViewModel> self(this);
    // The number is shared by all courses: a later call for any course makes this load stale.
    const std::uint64_t generation = ++m_generation;
    SlotsRead read;
    try {
        auto job = [courseId](Database& db) { return readSlots(db, courseId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        // An error of the queue itself is turned into a failed read, so that both kinds of failure
        // are published the same way.
        read = SlotsRead();
        read.failed = true;
    }
    // The pointer is tested first, since `m_generation` can be read only while the store lives.
    if (!self || generation != m_generation) {
        co_return;
    }
    // A failed read shows the course as one without slots; the marks, periods and
    // exceptions stay as they were. Observers hear of a change only.
    bool changed = read.slots != m_slots;
    m_slots = read.slots;
    if (!read.failed) {
        // Compared before the members are overwritten; afterwards old and new would always be
        // equal.
        changed = changed || read.localOnly != m_localOnly || !samePeriods(read.periods, m_periods);
        m_localOnly = read.localOnly;
        m_periods = read.periods;
        // Lists of slots no longer loaded stay until their slot is loaded again.
        for (auto it = read.exceptions.cbegin(); it != read.exceptions.cend(); ++it) {
            const auto current = m_exceptions.constFind(it.key());
            changed = changed || current == m_exceptions.constEnd() || !sameExceptions(*current, it.value());
            m_exceptions.insert(it.key(), it.value());
            // Newer than any load of one slot's list still under way.
            ++m_exceptionLoads[it.key()];
        }
    }
    // Signalled once, after all the members are set, so a listener finds slots, periods, marks and
    // exceptions of the same load.
    if (changed) {
        Q_EMIT slotsChanged();
    }
}

QCoro::Task<> ScheduleViewModel::loadExceptions(QString slotId)
{
    QPointer<ScheduleViewModel> self(this);
    // Counted per slot, so loads of different slots do not cancel each other.
    const std::uint64_t generation = ++m_exceptionLoads[slotId];
    QList<ScheduleException> read;
    try {
        auto job = [slotId](Database& db) { return readExceptions(db, slotId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read.clear();
    }
    // If this load took number 4 and a course load has since raised the slot's count to 5, the
    // list published by the course load is the newer one and stays.
    if (!self || m_exceptionLoads.value(slotId) != generation) {
        co_return;
    }
    // Published without a comparison, also when the read failed and the list is empty. The second
    // signal is for listeners of the slots as a whole, whose exceptions are part of them.
    m_exceptions.insert(slotId, read);
    Q_EMIT exceptionsChanged(slotId);
    Q_EMIT slotsChanged();
}

std::optional<ScheduleViewModel::PeriodLabel> ScheduleViewModel::periodLabel(
    const ScheduleSlot& slot, const std::optional<QString>& viewingYearId) const
{
    const auto it = m_periods.constFind(slot.periodId);
    if (it == m_periods.constEnd()) {
        return std::nullopt;
    }
    // Only a period of the viewed year goes by its bare name. With no viewed year given, each
    // period found is labelled as one of another year, by its type and year label.
    if (viewingYearId && it->yearId == *viewingYearId) {
        return PeriodLabel { it->name, false };
    }
    QString yearLabel;
    const YearService& years = m_years ? *m_years : YearService::shared();
    // The label stays empty when the service does not list the period's year.
    for (const AcademicYear& year : years.years()) {
        if (year.id == it->yearId) {
            yearLabel = year.label;
            break;
        }
    }
    return PeriodLabel { enumText(it->type) + QLatin1Char(' ') + yearLabel, true };
}

bool ScheduleViewModel::canEditSlot(const ScheduleSlot& slot) const
{
    return access().canEditActivity(QString::fromLatin1(kSlotsTable), slot.courseId, m_localOnly.contains(slot.id));
}

// The same question as canEditSlot, but a refusal throws. It takes ids, and the mark comes from
// the course loaded last, so a slot outside that load is asked about as not local-only.
void ScheduleViewModel::requireEdit(const QString& slotId, const QString& courseId) const
{
    if (!access().canEditActivity(QString::fromLatin1(kSlotsTable), courseId, m_localOnly.contains(slotId))) {
        throw TimetableError::refused();
    }
}

// ---------------------------------------------------------------- change counter

void ScheduleViewModel::setRevision(int revision)
{
    // Setting the current number again signals nothing, so a caller that wants the screens to read
    // again has to pass a different one, as bumpRevision does.
    if (m_revision != revision) {
        m_revision = revision;
        Q_EMIT revisionChanged(m_revision);
    }
}

void ScheduleViewModel::bumpRevision()
{
    setRevision(m_revision + 1);
}
