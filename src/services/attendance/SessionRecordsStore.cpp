/*
 * Serves the rosters and attendance records of single sessions as coroutines that run their SQL on
 * the database queue. A roster comes from the session's course and the year of its day, and feeds
 * both the reading methods and the default "present" records. The queued jobs get copies of what
 * they need and call static functions, so none of them touches the store itself. Writes of one
 * session first find its course and, unless it was just created, pass the edit gate, then write
 * and signal. The owner's session list is only looked at here, never changed.
 */
#include "services/attendance/SessionRecordsStore.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/programme/AcademicYear.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceGate.h"
#include "services/core/DatabaseService.h"
#include "services/core/PendingWrites.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/OutboxBatch.h"

namespace {

const QString kSessionsTable = QStringLiteral("attendance_sessions");
const QString kRecordsTable = QStringLiteral("attendance_records");

} // namespace

// The list and the set are kept as references, so each lookup sees what the owner holds at that
// moment, not what it held at construction.
SessionRecordsStore::SessionRecordsStore(DatabaseService& database,
    YearService& years,
    EditAccess& access,
    const QList<AttendanceSession>& sessions,
    const QSet<QString>& localOnlySessionIds,
    QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_years(years)
    , m_access(access)
    , m_sessions(sessions)
    , m_localOnlySessionIds(localOnlySessionIds)
{
}

QCoro::Task<QList<Student>> SessionRecordsStore::studentsForSession(AttendanceSession session, OptionFilter filter)
{
    // Asked before the wait and handed over as a copy, so the queued job does not reach into the
    // year service.
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    QList<Student> students;
    try {
        students = co_await m_database.queue().read(
            [session, filter, fallback](Database& db) { return rosterOf(db, session, filter, fallback); });
    } catch (...) {
        students.clear();
    }
    co_return students;
}

// The year that contains the session's day wins over the fallback: a session of an earlier year
// opened while another year is on screen still gets the students enrolled in its own year.
QList<Student> SessionRecordsStore::rosterOf(
    Database& db, const AttendanceSession& session, const OptionFilter& filter, const std::optional<QString>& fallback)
{
    std::optional<QString> year = AcademicYear::idContaining(session.date, db);
    if (!year) {
        year = fallback;
    }
    if (!year) {
        // Enrolment is looked up by year, so without one the roster is empty; writeDefaultPresent
        // then writes nothing.
        return {};
    }
    return Student::fetchEnrolled(session.courseId, *year, filter, true, db);
}

QCoro::Task<std::optional<QString>> SessionRecordsStore::courseOfSession(QString sessionId)
{
    // There is no wait inside this loop, so the owner cannot replace the list while it is being
    // walked.
    for (const AttendanceSession& loaded : std::as_const(m_sessions)) {
        if (loaded.id == sessionId) {
            co_return std::optional<QString>(loaded.courseId);
        }
    }
    // fetchSession turns a failed read into no value, so an empty answer here means either that
    // the row is missing or that it could not be read. No member is used after this wait.
    const std::optional<AttendanceSession> stored = co_await fetchSession(sessionId);
    co_return stored ? std::optional<QString>(stored->courseId) : std::nullopt;
}

QCoro::Task<> SessionRecordsStore::insertDefaultPresent(QString sessionId, QStringList studentIds)
{
    return insertRoster(std::move(sessionId), std::move(studentIds), true);
}

QCoro::Task<> SessionRecordsStore::insertCreatedRoster(QString sessionId, QStringList studentIds)
{
    return insertRoster(std::move(sessionId), std::move(studentIds), false);
}

// Shared body of the two public inserts, which differ in whether the gate is asked. The arguments
// are taken by value because they must live in the coroutine's frame across its waits.
QCoro::Task<> SessionRecordsStore::insertRoster(QString sessionId, QStringList studentIds, bool askRights)
{
    if (studentIds.isEmpty()) {
        co_return;
    }
    // Becomes null when the store is destroyed during a wait. It is taken before the first wait
    // and checked before members are used again.
    QPointer<SessionRecordsStore> self(this);
    try {
        const std::optional<QString> course = co_await courseOfSession(sessionId);
        // The course is looked up even when no rights are asked, so a session that cannot be found
        // stops the write in both cases.
        if (!self || !course) {
            co_return;
        }
        if (askRights) {
            // A refusal is thrown and ends in the catch below, like a database error: nothing is
            // written and no signal goes out.
            AttendanceGate::require(m_access, kRecordsTable, *course, m_localOnlySessionIds.contains(sessionId));
        }
        co_await m_database.queue().write(
            [sessionId, studentIds](Database& db) { writeDefaultPresent(db, sessionId, studentIds); });
    } catch (...) {
        co_return;
    }
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

QCoro::Task<> SessionRecordsStore::fillDefaultRosters(QList<AttendanceSession> sessions)
{
    if (sessions.isEmpty()) {
        co_return;
    }
    QPointer<SessionRecordsStore> self(this);
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    try {
        // One transaction for every session: a commit of a few hundred records touches
        // about a thousand pages of the record indexes and the outbox, and the checkpoint
        // that follows such commits made each session's roster cost a quarter of a second.
        // Each session's roster is a step of its own in it: one that fails is undone
        // alone, and the others are kept.
        const bool wrote = co_await m_database.queue().write([sessions, fallback](Database& db) {
            bool any = false;
            for (const AttendanceSession& session : sessions) {
                try {
                    Savepoint step(db, QStringLiteral("qb_default_roster"));
                    // The filter is left open because the records are stored for everyone
                    // enrolled, whatever options are shown on screen.
                    const QList<Student> roster = rosterOf(db, session, OptionFilter::unfiltered(), fallback);
                    QStringList studentIds;
                    studentIds.reserve(roster.size());
                    for (const Student& student : roster) {
                        studentIds.append(student.id);
                    }
                    const bool wroteThis = writeDefaultPresent(db, session.id, studentIds);
                    // Reached once the whole roster is written. An exception before this line
                    // leaves the step unreleased, and it is undone on the way out of the block.
                    step.release();
                    // Set after the release, so that a session whose step failed does not count as
                    // written.
                    any = wroteThis || any;
                } catch (const std::exception&) {
                    // Left without records, as a failed load leaves it; the next load tries again.
                }
            }
            return any;
        });
        // False when each session had an empty roster or failed; the alerts then have nothing new
        // to compute.
        if (!wrote) {
            co_return;
        }
    } catch (...) {
        co_return;
    }
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

bool SessionRecordsStore::writeDefaultPresent(Database& db, const QString& sessionId, const QStringList& studentIds)
{
    if (studentIds.isEmpty()) {
        return false;
    }
    // Many rows to a statement: preparing an insert into a table with sync triggers
    // costs milliseconds, so one statement per student made a whole level's session
    // wait for seconds. The records are queued for the sync together, after their
    // inserts: the outbox trigger run for each record was a quarter of its cost. Their
    // ids sort in the order they are made, so that the id's index and the outbox's take
    // them at their end instead of on a page of each at random.
    OutboxBatch::insertQueued(db, kRecordsTable, [&db, &sessionId, &studentIds]() {
        constexpr qsizetype rowsPerStatement = 200;
        // With 450 students the statements take 200, 200 and 50 rows: at first = 400 the count is
        // the smaller of 200 and 50. A full statement binds 600 values, three for each row.
        for (qsizetype first = 0; first < studentIds.size(); first += rowsPerStatement) {
            const qsizetype count = std::min(rowsPerStatement, studentIds.size() - first);
            QString sql = QStringLiteral(
                "INSERT INTO attendance_records (id, session_id, student_id, status, comment) VALUES ");
            QVariantList args;
            args.reserve(count * 3);
            for (qsizetype i = 0; i < count; ++i) {
                // The first row has no comma before it. The arguments must be appended in the
                // order of the placeholders: id, session, student.
                sql += i == 0 ? QStringLiteral("(?, ?, ?, 'present', NULL)")
                              : QStringLiteral(", (?, ?, ?, 'present', NULL)");
                args << Uuid::generateOrdered() << sessionId << studentIds.at(first + i);
            }
            // A student who already has a record keeps its status and comment, and an id listed
            // twice gives one record. This relies on session and student being unique together in
            // the table.
            db.execute(sql + QStringLiteral(" ON CONFLICT (session_id, student_id) DO NOTHING"), args);
        }
    });
    // Tells that there were students to write for, even when each of them already had a record.
    return true;
}

QCoro::Task<QList<AttendanceRecord>> SessionRecordsStore::recordsForSession(QString sessionId)
{
    QList<AttendanceRecord> records;
    try {
        records = co_await m_database.queue().read([sessionId](Database& db) {
            return Records::fetchAll<AttendanceRecord>(
                db, QStringLiteral("SELECT * FROM attendance_records WHERE session_id = ?"), { sessionId });
        });
    } catch (...) {
        // To the caller a failed read looks like a session without records; rosterAndRecords lets
        // the error through instead.
        records.clear();
    }
    co_return records;
}

QCoro::Task<std::pair<QList<Student>, QList<AttendanceRecord>>> SessionRecordsStore::rosterAndRecords(
    AttendanceSession session, OptionFilter filter)
{
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    // One job for both queries: with two, a write could land in between and pair the roster with
    // records of another moment.
    co_return co_await m_database.queue().read([session, filter, fallback](Database& db) {
        QList<Student> students = rosterOf(db, session, filter, fallback);
        QList<AttendanceRecord> records = Records::fetchAll<AttendanceRecord>(
            db, QStringLiteral("SELECT * FROM attendance_records WHERE session_id = ?"), { session.id });
        return std::make_pair(std::move(students), std::move(records));
    });
}

QCoro::Task<> SessionRecordsStore::upsertRecord(QString sessionId, QString studentId, AttendanceStatus status)
{
    // The session is looked up first: the mark must be written even when the run ends meanwhile.
    const PendingWrites::Hold pending = PendingWrites::shared().hold();
    QPointer<SessionRecordsStore> self(this);
    const std::optional<QString> course = co_await courseOfSession(sessionId);
    if (!self) {
        co_return;
    }
    if (!course) {
        throw DatabaseError(QStringLiteral("Cette séance n'existe plus."));
    }
    // Throws before the write is queued, so a refused mark leaves the record as it was, and the
    // caller gets the error.
    AttendanceGate::require(m_access, kRecordsTable, *course, m_localOnlySessionIds.contains(sessionId));
    const QString raw = enumText(status);
    co_await m_database.queue().write([sessionId, studentId, raw](Database& db) {
        // Insert and update are one statement, so no earlier check for a record is needed. The new
        // id is used only when the row is inserted; marking the same student twice leaves one row
        // with the second status.
        db.execute(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status, comment) "
                                  "VALUES (?, ?, ?, ?, NULL) "
                                  "ON CONFLICT (session_id, student_id) DO UPDATE SET status = excluded.status"),
            { Uuid::generateOrdered(), sessionId, studentId, raw });
    });
    if (!self) {
        co_return;
    }
    Q_EMIT alertRefreshRequested();
    Q_EMIT recordWritten(sessionId, studentId, status);
    // Directly connected slots run inside the signals above and may destroy the store, so the
    // pointer is checked again before the counter is touched.
    if (!self) {
        co_return;
    }
    // The first status written takes it from 0 to 1, and the signal carries 1. The default rosters
    // do not raise it; they ask only for the alerts to be refreshed.
    ++m_recordsRevision;
    Q_EMIT recordsRevisionChanged(m_recordsRevision);
}

QCoro::Task<std::optional<AttendanceSession>> SessionRecordsStore::fetchSession(QString sessionId)
{
    std::optional<AttendanceSession> found;
    try {
        found = co_await m_database.queue().read(
            [sessionId](Database& db) { return Records::find<AttendanceSession>(db, sessionId); });
    } catch (...) {
        // No exception leaves this method, which courseOfSession relies on when a session is not
        // in the loaded list.
        found.reset();
    }
    co_return found;
}

// Asks the database rather than the owner's set, so it also answers for a session that is not
// loaded.
QCoro::Task<bool> SessionRecordsStore::isSessionLocalOnly(QString sessionId)
{
    bool local = false;
    try {
        local = co_await m_database.queue().read(
            [sessionId](Database& db) { return LocalOnly::isLocalOnly(db, kSessionsTable, sessionId); });
    } catch (...) {
        local = false;
    }
    co_return local;
}
