#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"
#include "models/timetable/GridSlot.h"
#include "models/timetable/PeriodSlot.h"
#include "models/timetable/ScheduleException.h"
#include "models/timetable/ScheduleSlot.h"
#include "models/timetable/ScheduleSlotDraft.h"
#include "models/timetable/SlotGenerationPreview.h"
#include "services/core/LoadGuard.h"
#include "services/core/StoreBase.h"

class Database;
class EditAccess;
class Row;
class SessionWriter;
class YearService;

// The timetable store of the main window: the weekly slots of the course loaded last
// with their periods, exceptions and local-only marks; the slots of the schedule
// screen's week grid and group timetables; the writes of slots and exceptions, and
// the generation of attendance sessions from slots.
//
// `revision` goes up after every slot write (and, from the main navigation, after
// every synchronisation round), so that the screens that show slots read them again.
class ScheduleViewModel : public StoreBase
{
    Q_OBJECT

public:
    // The table whose edit right governs slots and their exceptions.
    static constexpr const char* kSlotsTable = "teaching_schedule_slots";

    // A period named for a slot; `isOtherYear` when the period belongs to another
    // year than the one viewed.
    struct PeriodLabel
    {
        QString text;
        bool isOtherYear = false;

        bool operator==(const PeriodLabel& other) const = default;
    };

    // One slot of a teacher's timetable of a year, with its period.
    struct TeacherSlot
    {
        AcademicPeriod period;
        GridSlot grid;
    };

    // `years` gives the labels of other years' periods and `access` the edit rights
    // asked before exception writes and slot deletions (the shared ones when null).
    explicit ScheduleViewModel(DatabaseService& database,
        YearService* years = nullptr,
        EditAccess* access = nullptr,
        QObject* parent = nullptr);

    // --- the slots of one course
    const QList<ScheduleSlot>& slots() const { return m_slots; }
    const QHash<QString, AcademicPeriod>& slotPeriods() const { return m_periods; }
    const QHash<QString, QList<ScheduleException>>& exceptionsBySlotId() const { return m_exceptions; }
    const QSet<QString>& localOnlySlotIds() const { return m_localOnly; }

    // Never fails: the course's slots by day then start time, their local-only marks,
    // their periods (of any year) and the exceptions of each slot by date. A failed
    // slot read leaves no slot; a failed mark read leaves no mark.
    QCoro::Task<> loadSlots(QString courseId);
    // Never fails: the slot's exceptions by date (none when the read fails).
    QCoro::Task<> loadExceptions(QString slotId);

    // None when the slot's period is not among `slotPeriods`.
    std::optional<PeriodLabel> periodLabel(const ScheduleSlot& slot, const std::optional<QString>& viewingYearId) const;

    // Whether this computer may edit, delete and change the exceptions of the slot.
    bool canEditSlot(const ScheduleSlot& slot) const;

    // --- writes; each throws the database error, or TimetableError
    // Inserts the draft as a new slot, raises `revision` and reloads the draft's course.
    QCoro::Task<ScheduleSlot> createSlot(ScheduleSlotDraft draft);
    // Rewrites the slot with the draft's period, day, times, group and room (its course
    // stays), raises `revision` and reloads the slot's course.
    QCoro::Task<> updateSlot(ScheduleSlot slot, ScheduleSlotDraft draft);
    // Asks the edit right, deletes the slot and its exceptions (sessions generated from
    // it stay), raises `revision` and reloads the slot's course.
    QCoro::Task<> deleteSlot(ScheduleSlot slot);
    // Asks the edit right, adds a skipped date to the slot (the reason trimmed of
    // spaces and tabs, none when empty) and reloads the slot's exceptions.
    QCoro::Task<ScheduleException> addException(QString slotId, QDate date, std::optional<QString> reason);
    // Asks the edit right, deletes the exception and reloads its slot's exceptions.
    QCoro::Task<> deleteException(ScheduleException exception);

    // --- change counter
    int revision() const { return m_revision; }
    void setRevision(int revision);
    void bumpRevision();

    // --- the schedule screen's slots
    const QList<GridSlot>& gridSlots() const { return m_gridSlots; }
    // The period the grid slots and the period slots were last read for (none before).
    const std::optional<QString>& gridPeriodId() const { return m_gridPeriodId; }
    const std::optional<QString>& periodSlotsPeriodId() const { return m_periodSlotsPeriodId; }
    const QList<PeriodSlot>& periodSlots() const { return m_periodSlots; }

    // Never fails: the slots of the period whose course team, in the period's year,
    // holds one of the teachers, by day then start; `isMine` when it holds the
    // personal teacher. The newest load publishes; a failed read leaves none.
    QCoro::Task<> loadSchedule(
        QStringList teacherIds, QString personalTeacherId, QString periodId, OptionFilter filter);
    // Never fails: every slot of the period with its level, options and group letter
    // (slots whose times do not read left out). The newest load publishes.
    QCoro::Task<> loadPeriodSlots(QString periodId);

    // The reads behind the two loads, inside a caller's read.
    static QList<GridSlot> fetchSchedule(Database& db,
        const QStringList& teacherIds,
        const QString& personalTeacherId,
        const QString& periodId,
        const OptionFilter& filter);
    static QList<PeriodSlot> fetchPeriodSlots(Database& db, const QString& periodId);

    // For the year, each teacher's slots (teachers without a slot have no entry), by
    // period type, day, start and course code; `isMine` always true. Runs inside the
    // caller's read; throws the database error.
    static QHash<QString, QList<TeacherSlot>> teacherGridSlots(
        Database& db, const QStringList& teacherIds, const QString& yearId, const OptionFilter& filter);

    // --- generation of attendance sessions
    bool isGenerating() const { return m_generating; }

    // The "yyyy-MM-dd" dates of the weekday (1 = Monday) from `start` to `end`, both
    // included, one calendar week apart.
    static QStringList occurrences(int dayOfWeek, const QDate& start, const QDate& end);

    // One preview per slot, in order: the period's weekly dates of each slot without
    // its exceptions (as loaded in `exceptionsBySlotId`) and without the dates on
    // which the course already has a session. Empty when the period's dates do not
    // read. Throws the database error.
    QCoro::Task<QList<SlotGenerationPreview>> previewGeneration(
        QList<ScheduleSlot> slots, AcademicPeriod period, QString courseId);
    // Creates the sessions of the previews, in one transaction through `writer`, and
    // returns their number; throws the writer's error, in which case none was created.
    // `writer` must outlive the returned task.
    QCoro::Task<int> generateSessions(QList<SlotGenerationPreview> previews, SessionWriter& writer);

Q_SIGNALS:
    // `slots`, `slotPeriods`, `localOnlySlotIds` or `exceptionsBySlotId` changed.
    void slotsChanged();
    void exceptionsChanged(const QString& slotId);
    void revisionChanged(int revision);
    void gridSlotsChanged();
    // The period `gridSlots` were last read for changed.
    void gridPeriodIdChanged();
    void periodSlotsChanged();
    void isGeneratingChanged(bool generating);

private:
    const EditAccess& access() const;
    // Throws TimetableError::refused unless the slot of the course may be edited.
    void requireEdit(const QString& slotId, const QString& courseId) const;
    QCoro::Task<ScheduleSlot> slotForEdit(QString slotId);
    void setGenerating(bool generating);

    YearService* m_years;
    EditAccess* m_access;
    std::uint64_t m_generation = 0;
    QList<ScheduleSlot> m_slots;
    QHash<QString, AcademicPeriod> m_periods;
    QHash<QString, QList<ScheduleException>> m_exceptions;
    QSet<QString> m_localOnly;
    QHash<QString, std::uint64_t> m_exceptionLoads;
    int m_revision = 0;
    QList<GridSlot> m_gridSlots;
    std::optional<QString> m_gridPeriodId;
    std::optional<QString> m_periodSlotsPeriodId;
    QList<PeriodSlot> m_periodSlots;
    LoadGuard m_scheduleLoads;
    LoadGuard m_periodLoads;
    bool m_generating = false;
};
