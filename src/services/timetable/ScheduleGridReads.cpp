/*
 * Reads slots joined with their course and room, and publishes two of the results for the schedule
 * screen. The three static reads share one row decoder that finds columns by name, so each query
 * may select only the extra columns it needs. The two loads run their static read on the database
 * queue, take a ticket before they suspend and publish only while that ticket is current. The read
 * of teachers' slots stores nothing and hands its result straight to the caller.
 */
#include "services/timetable/ScheduleViewModel.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/timetable/ScheduleLayout.h"
#include "services/core/DatabaseService.h"
#include "services/timetable/ScheduleSql.h"

// The schedule screen's reads: the week grid of some teachers, a period's slots for the
// group timetables and each teacher's slots of a year.

namespace {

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

    // A name the query does not select gives -1 from indexOf, which isNull then treats like a NULL
    // value. This lets the same positions serve all three queries, though none of them selects
    // every column.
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

// The index is tested first, so that kindAt is not asked about a column the result lacks. Ask this
// before reading any joined column.
bool isNull(const RowValues& row, int index)
{
    return index < 0 || row.kindAt(index) == ValueKind::Null;
}

std::optional<QString> optionalText(const RowValues& row, int index)
{
    return isNull(row, index) ? std::nullopt : std::optional<QString>(row.textAt(index));
}

// The caller decides `isMine`, because only the week grid's query works it out: fetchPeriodSlots
// passes false and teacherGridSlots true. A NULL code or name becomes an empty text and a NULL
// colour the default one, while a missing room stays none.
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
    // Three characters or fewer leave no number to read, so "BAC" gives none; "BACx" gets past
    // this test and gives none through toInt.
    if (!studyLevel || studyLevel->size() <= 3) {
        return std::nullopt;
    }
    bool ok = false;
    const int number = studyLevel->mid(3).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The slot's own room goes before the course's, and the LEFT JOIN keeps slots that have neither. A
// query using this piece must name the slots `s` and the courses `c` before it.
const QString kRoomJoin = QStringLiteral("LEFT JOIN rooms rm ON rm.id = COALESCE(s.room_id, c.room_id) ");

} // namespace

QList<GridSlot> ScheduleViewModel::fetchSchedule(Database& db,
    const QStringList& teacherIds,
    const QString& personalTeacherId,
    const QString& periodId,
    const OptionFilter& filter)
{
    if (teacherIds.isEmpty()) {
        return {};
    }
    // The course team is asked twice, for the personal teacher (is_mine) and for the listed
    // teachers (the WHERE), both times in the period's own year, so a teacher who held the course
    // in another year does not count. EXISTS instead of a join keeps one row per slot however many
    // of the listed teachers share the course.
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
              .arg(ScheduleSql::placeholders(teacherIds.size()), filter.courseClause(QStringLiteral("c.id")));
    // Values are bound in the order of their marks in the text: the teacher of is_mine, the
    // period, then the IN list. Two listed teachers make four values in all.
    QVariantList args { personalTeacherId, periodId };
    for (const QString& id : teacherIds) {
        args.append(id);
    }
    QList<GridSlot> out;
    std::optional<GridColumns> columns;
    db.visitRows(sql, args, [&](const RowValues& row) {
        // The names are the same for each row of a result, so the positions are looked up on the
        // first row only.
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
    // The branches are gathered in a subquery, so a course with several of them still gives one
    // row per slot. The unit is joined with LEFT JOIN because a course without one must keep its
    // slots in the timetable.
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
        // An entry needs both times as minutes, so a slot with an unreadable one is left out and
        // the other rows are not affected.
        if (!start || !end) {
            return true;
        }
        GroupTimetable::Entry& entry = period.entry;
        entry.id = slot.id;
        entry.level = levelNumber(optionalText(row, columns->level));
        // "3,7" gives the options 3 and 7, and a piece that is no integer is passed over. A course
        // without branches has NULL here, since group_concat gives NULL for no rows.
        if (const std::optional<QString> branches = optionalText(row, columns->branches)) {
            for (const QString& piece : branches->split(u',', Qt::SkipEmptyParts)) {
                bool ok = false;
                const int number = piece.toInt(&ok);
                if (ok) {
                    entry.options.append(number);
                }
            }
        }
        // The unit's branch stands in only when the course's own branches gave no option.
        if (entry.options.isEmpty() && !isNull(row, columns->unitBranch)) {
            entry.options.append(int(row.integerAt(columns->unitBranch)));
        }
        // The subgroup is worked out from the group text and the level, so `entry.level` has to be
        // set before this.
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
    // Read first and keyed by id, so that each slot below can carry its whole period.
    QHash<QString, AcademicPeriod> periods;
    for (const AcademicPeriod& period : Records::fetchAll<AcademicPeriod>(
             db, QStringLiteral("SELECT * FROM academic_periods WHERE year_id = ?"), { yearId })) {
        periods.insert(period.id, period);
    }
    // The join with teachers gives one row per slot and teacher: a course held by two of the
    // listed teachers has its slot twice, once under each. Both literals use %1 without clashing,
    // because each arg() call applies to the literal right before it and not to the whole sum.
    const QString sql = QStringLiteral("SELECT s.*, t.id AS teacher_key, c.code AS course_code, c.name AS course_name, "
                                       "c.color AS course_color, rm.name AS room_name "
                                       "FROM teaching_schedule_slots s "
                                       "JOIN courses c ON c.id = s.course_id "
                                       "JOIN academic_periods sp ON sp.id = s.period_id "
                                       "JOIN teachers t ON t.id IN (%1) ")
                            .arg(ScheduleSql::placeholders(teacherIds.size()))
        + kRoomJoin
        + QStringLiteral("WHERE sp.year_id = ? AND EXISTS (SELECT 1 FROM course_teachers ct WHERE ct.course_id = c.id "
                         "AND ct.teacher_id = t.id AND ct.year_id = sp.year_id) AND %1 "
                         "ORDER BY sp.type, s.day_of_week, s.start_time, c.code")
              .arg(filter.courseClause(QStringLiteral("c.id")));
    // Here the teachers come before the year, as their marks stand in the JOIN and the year's in
    // the WHERE.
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
        // The teacher's list is created with the first slot kept, so a teacher without slots gets
        // no entry. Rows arrive in the query's order, which each list therefore keeps.
        out[row.textAt(columns->teacher)].append(TeacherSlot { *period, std::move(grid) });
        return true;
    });
    return out;
}

QCoro::Task<> ScheduleViewModel::loadSchedule(
    QStringList teacherIds, QString personalTeacherId, QString periodId, OptionFilter filter)
{
    // Taken before the read is awaited, so the order of the calls decides which load is the
    // newest, not the order in which the reads end.
    const LoadGuard::Ticket ticket = m_scheduleLoads.begin(this);
    QList<GridSlot> read;
    try {
        auto job = [teacherIds, personalTeacherId, periodId, filter](
                       Database& db) { return fetchSchedule(db, teacherIds, personalTeacherId, periodId, filter); };
        read = co_await database().queue().read(job);
    } catch (...) {
        // A failure goes on as an empty list and is published like any other result, which clears
        // the former slots.
        read.clear();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // The period read and the slots are told apart: an equal list tells nobody.
    if (m_gridPeriodId != periodId) {
        m_gridPeriodId = periodId;
        Q_EMIT gridPeriodIdChanged();
    }
    // When the period changed, its signal has already gone out while `m_gridSlots` still held the
    // former slots; a listener that needs both in step has to wait for this one.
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
    // Unlike the week grid, this is published without a comparison, so each current load is
    // signalled. Both members are set before the signal, so a listener finds the slots and their
    // period in step.
    m_periodSlots = read;
    m_periodSlotsPeriodId = periodId;
    Q_EMIT periodSlotsChanged();
}
