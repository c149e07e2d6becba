/*
 * Reads what the course exports need, teams, weekly slots and rooms, through the queue source
 * given to the constructor. Each public method hands copies of the source and its arguments to a
 * coroutine in the anonymous namespace, so a running read does not depend on the object that
 * started it. Those coroutines put the SQL in a queue job and take plain values back. Nothing is
 * caught here, so a database error travels through the awaited task.
 */
#include "services/courses/CourseShareReads.h"

#include <algorithm>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "db/Row.h"
#include "models/teachers/Teacher.h"
#include "services/access/CourseTeamStore.h"

namespace {

// What the team job brings back in one read: links and teachers still unformatted, because the
// display names are composed only after the await.
struct TeamRows
{
    QList<TeamLink> links;
    QHash<QString, Teacher> teachers;
};

// The inner join on periods limits the slots to the year, while the left joins keep a slot that
// has no room. COALESCE takes the slot's room name first: a slot without one, in a course whose
// room is "B12", gives "B12", and null when neither has a name.
const QString kSlotsSql
    = QStringLiteral("SELECT p.type AS period, s.day_of_week AS day, s.start_time AS start, s.end_time AS end,\n"
                     "       COALESCE(sr.name, cr.name) AS room\n"
                     "FROM teaching_schedule_slots s\n"
                     "JOIN academic_periods p ON p.id = s.period_id\n"
                     "JOIN courses c ON c.id = s.course_id\n"
                     "LEFT JOIN rooms sr ON sr.id = s.room_id\n"
                     "LEFT JOIN rooms cr ON cr.id = c.room_id\n"
                     "WHERE s.course_id = ? AND p.year_id = ?\n"
                     "ORDER BY p.start_date, s.day_of_week, s.start_time");

QCoro::Task<QHash<QString, QList<CourseTeamEntry>>> readTeams(QueueSource queue, QString yearId)
{
    TeamRows rows = co_await queue().read([yearId](Database& db) {
        TeamRows out;
        out.links = CourseTeamStore::links(db, yearId);
        for (Teacher& teacher : Records::fetchAll<Teacher>(db, QStringLiteral("SELECT * FROM teachers"))) {
            const QString id = teacher.id;
            out.teachers.insert(id, std::move(teacher));
        }
        return out;
    });
    // Display names follow the display settings, read here on the GUI thread.
    QHash<QString, QList<CourseTeamEntry>> teams;
    for (const TeamLink& link : rows.links) {
        const auto teacher = rows.teachers.constFind(link.teacherId);
        // Skipped before teams[...] is touched, so a course whose links all lack a teacher has no
        // key in the result.
        if (teacher == rows.teachers.constEnd()) {
            continue;
        }
        CourseTeamEntry entry;
        entry.name = Teacher::formatDisplayName(teacher->firstName, teacher->lastName);
        entry.role = link.role == TeacherRole::Suppleant ? QStringLiteral("suppléant") : QStringLiteral("titulaire");
        entry.link = link;
        entry.inactiveSince = teacher->inactiveSince;
        teams[link.courseId].append(entry);
    }
    for (QList<CourseTeamEntry>& members : teams) {
        // Compares the formatted names, so the order depends on how the display settings compose
        // them.
        std::stable_sort(members.begin(), members.end(), [](const CourseTeamEntry& a, const CourseTeamEntry& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
    }
    co_return teams;
}

QCoro::Task<QList<CourseSheetSlotRow>> readSlots(QueueSource queue, QString courseId, QString yearId)
{
    co_return co_await queue().read(
        [courseId, yearId](Database& db) { return CourseShareReads::loadSheetSlots(db, courseId, yearId); });
}

QCoro::Task<std::optional<QString>> readRoom(QueueSource queue, QString courseId)
{
    co_return co_await queue().read([courseId](Database& db) -> std::optional<QString> {
        const QVariant name = db.fetchValue(
            QStringLiteral("SELECT r.name FROM rooms r JOIN courses c ON c.room_id = r.id WHERE c.id = ?"),
            { courseId });
        // toString() would turn a null into an empty string, which the caller could not tell from
        // a room with an empty name.
        if (name.isNull()) {
            return std::nullopt;
        }
        return name.toString();
    });
}

} // namespace

CourseShareReads::CourseShareReads(QueueSource queue)
    : m_queue(std::move(queue))
{
}

QCoro::Task<QHash<QString, QList<CourseTeamEntry>>> CourseShareReads::courseTeams(QString yearId) const
{
    return readTeams(m_queue, std::move(yearId));
}

QCoro::Task<QList<CourseSheetSlotRow>> CourseShareReads::sheetSlots(QString courseId, QString yearId) const
{
    return readSlots(m_queue, std::move(courseId), std::move(yearId));
}

QCoro::Task<std::optional<QString>> CourseShareReads::courseRoom(QString courseId) const
{
    return readRoom(m_queue, std::move(courseId));
}

// Takes an open database, so that it can also run inside a job that reads other things.
QList<CourseSheetSlotRow> CourseShareReads::loadSheetSlots(Database& db, const QString& courseId, const QString& yearId)
{
    QList<CourseSheetSlotRow> slots;
    for (const Row& row : db.fetchAll(kSlotsSql, { courseId, yearId })) {
        const QVariant day = row.value(QStringLiteral("day"));
        const QVariant start = row.value(QStringLiteral("start"));
        const QVariant end = row.value(QStringLiteral("end"));
        bool dayOk = false;
        const int dayNumber = day.toInt(&dayOk);
        // toInt() gives 0 for a null or for text that is no number, so both are tested here, lest
        // such a row pass as day 0. The range of the day is not checked.
        if (day.isNull() || !dayOk || start.isNull() || end.isNull()) {
            continue;
        }
        CourseSheetSlotRow slot;
        slot.period = row.value(QStringLiteral("period")).toString();
        slot.day = dayNumber;
        slot.start = start.toString();
        slot.end = end.toString();
        slot.room = row.value(QStringLiteral("room")).toString();
        slots.append(slot);
    }
    return slots;
}
