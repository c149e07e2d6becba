#include "services/timetable/ScheduleViewModel.h"

#include <algorithm>

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/timetable/ScheduleLayout.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "services/timetable/SessionWriter.h"
#include "services/timetable/TimetableError.h"

namespace {

struct SlotsRead
{
    QList<ScheduleSlot> slots;
    QHash<QString, AcademicPeriod> periods;
    QHash<QString, QList<ScheduleException>> exceptions;
    QSet<QString> localOnly;
    bool failed = false;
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
        out.failed = true;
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
        out.localOnly = LocalOnly::localIds(db, QString::fromLatin1(ScheduleViewModel::kSlotsTable), slotIds);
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
    // Every slot gets its list, also an empty one, as a load of its own exceptions gives.
    for (const QString& id : std::as_const(slotIds)) {
        out.exceptions.insert(id, {});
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

// Positions of a result's columns: the slot's own and the joined ones by name.
struct GridColumns
{
    QList<int> slot;
    int code = -1;
    int name = -1;
    int color = -1;
    int mine = -1;
    int room = -1;
    int level = -1;
    int unitBranch = -1;
    int branches = -1;
    int teacher = -1;

    explicit GridColumns(const QStringList& names)
        : slot(Records::columnPositions<ScheduleSlot>(names))
        , code(int(names.indexOf(QStringLiteral("course_code"))))
        , name(int(names.indexOf(QStringLiteral("course_name"))))
        , color(int(names.indexOf(QStringLiteral("course_color"))))
        , mine(int(names.indexOf(QStringLiteral("is_mine"))))
        , room(int(names.indexOf(QStringLiteral("room_name"))))
        , level(int(names.indexOf(QStringLiteral("study_level"))))
        , unitBranch(int(names.indexOf(QStringLiteral("unit_branch"))))
        , branches(int(names.indexOf(QStringLiteral("course_branches"))))
        , teacher(int(names.indexOf(QStringLiteral("teacher_key"))))
    {
    }
};

bool isNull(const RowValues& row, int index)
{
    return index < 0 || row.kindAt(index) == ValueKind::Null;
}

std::optional<QString> optionalText(const RowValues& row, int index)
{
    return isNull(row, index) ? std::nullopt : std::optional<QString>(row.textAt(index));
}

GridSlot gridSlotOf(const RowValues& row, const GridColumns& columns, bool isMine)
{
    GridSlot grid;
    grid.slot = Records::decodeAt<ScheduleSlot>(row, columns.slot);
    grid.courseCode = isNull(row, columns.code) ? QString() : row.textAt(columns.code);
    grid.courseName = isNull(row, columns.name) ? QString() : row.textAt(columns.name);
    grid.courseColor = optionalText(row, columns.color).value_or(QString::fromLatin1(GridSlot::kDefaultColor));
    grid.isMine = isMine;
    grid.roomName = optionalText(row, columns.room);
    return grid;
}

// "BAC2" gives 2: the integer after the level text's first three characters.
std::optional<int> levelNumber(const std::optional<QString>& studyLevel)
{
    if (!studyLevel || studyLevel->size() <= 3) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = studyLevel->mid(3).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

const QString kRoomJoin = QStringLiteral("LEFT JOIN rooms rm ON rm.id = COALESCE(s.room_id, c.room_id) ");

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
    const std::uint64_t generation = ++m_generation;
    SlotsRead read;
    try {
        auto job = [courseId](Database& db) { return readSlots(db, courseId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read = SlotsRead();
        read.failed = true;
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    // A failed read shows the course as one without slots.
    m_slots = read.slots;
    m_localOnly = read.localOnly;
    m_periods = read.periods;
    if (!read.failed) {
        // Lists of slots no longer loaded stay until their slot is loaded again.
        for (auto it = read.exceptions.cbegin(); it != read.exceptions.cend(); ++it) {
            m_exceptions.insert(it.key(), it.value());
            // Newer than any load of one slot's list still under way.
            ++m_exceptionLoads[it.key()];
        }
    }
    Q_EMIT slotsChanged();
}

QCoro::Task<> ScheduleViewModel::loadExceptions(QString slotId)
{
    QPointer<ScheduleViewModel> self(this);
    const std::uint64_t generation = ++m_exceptionLoads[slotId];
    QList<ScheduleException> read;
    try {
        auto job = [slotId](Database& db) { return readExceptions(db, slotId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read.clear();
    }
    if (!self || m_exceptionLoads.value(slotId) != generation) {
        co_return;
    }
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

bool ScheduleViewModel::canEditSlot(const ScheduleSlot& slot) const
{
    return access().canEditActivity(QString::fromLatin1(kSlotsTable), slot.courseId, m_localOnly.contains(slot.id));
}

void ScheduleViewModel::requireEdit(const QString& slotId, const QString& courseId) const
{
    if (!access().canEditActivity(QString::fromLatin1(kSlotsTable), courseId, m_localOnly.contains(slotId))) {
        throw TimetableError::refused();
    }
}

// ---------------------------------------------------------------- writes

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
    co_await database().queue().write([row](Database& db) { Records::insert(db, row); });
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
    ScheduleSlot row = slot;
    row.periodId = draft.periodId;
    row.dayOfWeek = draft.dayOfWeek;
    row.startTime = draft.startText();
    row.endTime = draft.endText();
    row.classGroup = draft.classGroup;
    row.roomId = draft.roomId;
    co_await database().queue().write([row](Database& db) {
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

// ---------------------------------------------------------------- change counter

void ScheduleViewModel::setRevision(int revision)
{
    if (m_revision != revision) {
        m_revision = revision;
        Q_EMIT revisionChanged(m_revision);
    }
}

void ScheduleViewModel::bumpRevision()
{
    setRevision(m_revision + 1);
}

// ---------------------------------------------------------------- the schedule screen's slots

QList<GridSlot> ScheduleViewModel::fetchSchedule(Database& db,
    const QStringList& teacherIds,
    const QString& personalTeacherId,
    const QString& periodId,
    const OptionFilter& filter)
{
    if (teacherIds.isEmpty()) {
        return {};
    }
    const QString sql
        = QStringLiteral("SELECT s.*, c.code AS course_code, c.name AS course_name, c.color AS course_color, "
                         "EXISTS (SELECT 1 FROM course_teachers ct WHERE ct.course_id = c.id AND ct.teacher_id = ? "
                         "AND ct.year_id = sp.year_id) AS is_mine, rm.name AS room_name "
                         "FROM teaching_schedule_slots s "
                         "JOIN courses c ON c.id = s.course_id "
                         "JOIN academic_periods sp ON sp.id = s.period_id ")
        + kRoomJoin
        + QStringLiteral("WHERE s.period_id = ? AND EXISTS (SELECT 1 FROM course_teachers ct WHERE ct.course_id = c.id "
                         "AND ct.year_id = sp.year_id AND ct.teacher_id IN (%1)) AND %2 "
                         "ORDER BY s.day_of_week, s.start_time")
              .arg(placeholders(teacherIds.size()), filter.courseClause(QStringLiteral("c.id")));
    QVariantList args { personalTeacherId, periodId };
    for (const QString& id : teacherIds) {
        args.append(id);
    }
    QList<GridSlot> out;
    std::optional<GridColumns> columns;
    db.visitRows(sql, args, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        out.append(gridSlotOf(row, *columns, !isNull(row, columns->mine) && row.integerAt(columns->mine) != 0));
        return true;
    });
    return out;
}

QList<PeriodSlot> ScheduleViewModel::fetchPeriodSlots(Database& db, const QString& periodId)
{
    const QString sql
        = QStringLiteral("SELECT s.*, c.code AS course_code, c.name AS course_name, c.color AS course_color, "
                         "tu.study_level AS study_level, tu.branch AS unit_branch, "
                         "(SELECT group_concat(cb.branch_id) FROM course_branches cb WHERE cb.course_id = c.id) AS "
                         "course_branches, "
                         "rm.name AS room_name "
                         "FROM teaching_schedule_slots s "
                         "JOIN courses c ON c.id = s.course_id ")
        + kRoomJoin
        + QStringLiteral("LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                         "WHERE s.period_id = ? ORDER BY s.day_of_week, s.start_time");
    QList<PeriodSlot> out;
    std::optional<GridColumns> columns;
    db.visitRows(sql, { periodId }, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        PeriodSlot period;
        period.grid = gridSlotOf(row, *columns, false);
        const ScheduleSlot& slot = period.grid.slot;
        const std::optional<int> start = ScheduleLayout::minutes(slot.startTime);
        const std::optional<int> end = ScheduleLayout::minutes(slot.endTime);
        if (!start || !end) {
            return true;
        }
        GroupTimetable::Entry& entry = period.entry;
        entry.id = slot.id;
        entry.level = levelNumber(optionalText(row, columns->level));
        if (const std::optional<QString> branches = optionalText(row, columns->branches)) {
            for (const QString& piece : branches->split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int number = piece.toInt(&ok);
                if (ok) {
                    entry.options.append(number);
                }
            }
        }
        if (entry.options.isEmpty() && !isNull(row, columns->unitBranch)) {
            entry.options.append(int(row.integerAt(columns->unitBranch)));
        }
        entry.subgroup = GroupTimetable::subgroup(
            slot.classGroup ? std::optional<QString>(slot.classGroup->rawValue()) : std::nullopt, entry.level);
        entry.day = slot.dayOfWeek;
        entry.start = *start;
        entry.end = *end;
        out.append(period);
        return true;
    });
    return out;
}

QHash<QString, QList<ScheduleViewModel::TeacherSlot>> ScheduleViewModel::teacherGridSlots(
    Database& db, const QStringList& teacherIds, const QString& yearId, const OptionFilter& filter)
{
    QHash<QString, QList<TeacherSlot>> out;
    if (teacherIds.isEmpty()) {
        return out;
    }
    QHash<QString, AcademicPeriod> periods;
    for (const AcademicPeriod& period : Records::fetchAll<AcademicPeriod>(
             db, QStringLiteral("SELECT * FROM academic_periods WHERE year_id = ?"), { yearId })) {
        periods.insert(period.id, period);
    }
    const QString sql = QStringLiteral("SELECT s.*, t.id AS teacher_key, c.code AS course_code, c.name AS course_name, "
                                       "c.color AS course_color, rm.name AS room_name "
                                       "FROM teaching_schedule_slots s "
                                       "JOIN courses c ON c.id = s.course_id "
                                       "JOIN academic_periods sp ON sp.id = s.period_id "
                                       "JOIN teachers t ON t.id IN (%1) ")
                            .arg(placeholders(teacherIds.size()))
        + kRoomJoin
        + QStringLiteral("WHERE sp.year_id = ? AND EXISTS (SELECT 1 FROM course_teachers ct WHERE ct.course_id = c.id "
                         "AND ct.teacher_id = t.id AND ct.year_id = sp.year_id) AND %1 "
                         "ORDER BY sp.type, s.day_of_week, s.start_time, c.code")
              .arg(filter.courseClause(QStringLiteral("c.id")));
    QVariantList args;
    for (const QString& id : teacherIds) {
        args.append(id);
    }
    args.append(yearId);
    std::optional<GridColumns> columns;
    db.visitRows(sql, args, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        GridSlot grid = gridSlotOf(row, *columns, true);
        const auto period = periods.constFind(grid.slot.periodId);
        if (period == periods.constEnd()) {
            return true;
        }
        out[row.textAt(columns->teacher)].append(TeacherSlot { *period, std::move(grid) });
        return true;
    });
    return out;
}

QCoro::Task<> ScheduleViewModel::loadSchedule(
    QStringList teacherIds, QString personalTeacherId, QString periodId, OptionFilter filter)
{
    const LoadGuard::Ticket ticket = m_scheduleLoads.begin(this);
    QList<GridSlot> read;
    try {
        auto job = [teacherIds, personalTeacherId, periodId, filter](
                       Database& db) { return fetchSchedule(db, teacherIds, personalTeacherId, periodId, filter); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read.clear();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (read != m_gridSlots) {
        m_gridSlots = read;
        Q_EMIT gridSlotsChanged();
    }
}

QCoro::Task<> ScheduleViewModel::loadPeriodSlots(QString periodId)
{
    const LoadGuard::Ticket ticket = m_periodLoads.begin(this);
    QList<PeriodSlot> read;
    try {
        auto job = [periodId](Database& db) { return fetchPeriodSlots(db, periodId); };
        read = co_await database().queue().read(job);
    } catch (...) {
        read.clear();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_periodSlots = read;
    Q_EMIT periodSlotsChanged();
}

// ---------------------------------------------------------------- generation

QStringList ScheduleViewModel::occurrences(int dayOfWeek, const QDate& start, const QDate& end)
{
    QStringList out;
    if (!start.isValid() || !end.isValid() || dayOfWeek < 1 || dayOfWeek > 7) {
        return out;
    }
    // Calendar days, not instants: a change to or from summer time moves no date.
    QDate day = start.addDays((dayOfWeek - start.dayOfWeek() + 7) % 7);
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
        if (self) {
            for (const ScheduleException& exception : m_exceptions.value(slot.id)) {
                skipped.insert(exception.exceptionDate);
            }
        }
        SlotGenerationPreview preview;
        preview.slot = slot;
        for (const QString& date : occurrences(slot.dayOfWeek, *start, *end)) {
            if (existing.contains(date)) {
                ++preview.alreadyExisting;
            } else if (!skipped.contains(date)) {
                preview.datesToCreate.append(date);
            }
        }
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
        if (!drafts.isEmpty()) {
            created = co_await writer.createSessions(drafts);
        }
    } catch (...) {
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
