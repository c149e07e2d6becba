#pragma once

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceSession.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"

class Database;
class DatabaseService;
class EditAccess;
class YearService;

// The rosters and the attendance records of single sessions: who follows a session,
// each student's status, and the roll-call's writes to "attendance_records". The edit
// rights are asked before every write (AttendanceError::refused otherwise). It reads
// the session list of the attendance store that owns it, to find a session's course
// and whether it is kept on this computer only.
class SessionRecordsStore : public QObject
{
    Q_OBJECT

public:
    // `sessions` and `localOnlySessionIds` belong to the owner and outlive this store.
    SessionRecordsStore(DatabaseService& database,
        YearService& years,
        EditAccess& access,
        const QList<AttendanceSession>& sessions,
        const QSet<QString>& localOnlySessionIds,
        QObject* parent = nullptr);

    // Goes up by one after every status written (after `recordWritten`).
    int recordsRevision() const { return m_recordsRevision; }

    // The students who follow the session's course in the year of its day (else the
    // viewed, else the active year), archived ones left out, by last then first name;
    // empty when anything fails.
    QCoro::Task<QList<Student>> studentsForSession(AttendanceSession session, OptionFilter filter);
    // A "present" record for each student without one in the session; existing records
    // are left alone. Never fails: a refused or failed write is dropped.
    QCoro::Task<> insertDefaultPresent(QString sessionId, QStringList studentIds);
    // The same for each session with its roster of every option (`studentsForSession`),
    // read and written in one transaction. The caller has checked the edit rights of each.
    // Never fails: a failed write leaves every session as it was.
    QCoro::Task<> fillDefaultRosters(QList<AttendanceSession> sessions);
    // The same for a session just created, asking no right: the creation was allowed, and
    // its default roster is part of it, also for a user who may not mark statuses.
    QCoro::Task<> insertCreatedRoster(QString sessionId, QStringList studentIds);
    // A "present" record for each student without one, inside a caller's write and
    // without rights asked; whether there was a student to write for. Throws the
    // database error.
    static bool writeDefaultPresent(Database& db, const QString& sessionId, const QStringList& studentIds);
    // Inside a caller's read: the roster `studentsForSession` gives, its year found in
    // the file, else `fallback`.
    static QList<Student> rosterOf(Database& db,
        const AttendanceSession& session,
        const OptionFilter& filter,
        const std::optional<QString>& fallback);
    // Every record of the session; empty when the read fails.
    QCoro::Task<QList<AttendanceRecord>> recordsForSession(QString sessionId);
    // The roster `studentsForSession` gives and every record of the session, read
    // together for an export, where a missing record means "present": throws the
    // database error instead of answering with nobody marked.
    QCoro::Task<std::pair<QList<Student>, QList<AttendanceRecord>>> rosterAndRecords(
        AttendanceSession session, OptionFilter filter);
    // Sets one student's status, creating the record when there is none (its id and
    // comment are kept otherwise). Throws the database error or AttendanceError.
    QCoro::Task<> upsertRecord(QString sessionId, QString studentId, AttendanceStatus status);
    // The stored row of a session, whether or not it is among the loaded sessions; none
    // when there is no such row or the read fails.
    QCoro::Task<std::optional<AttendanceSession>> fetchSession(QString sessionId);
    // Whether the session is kept on this computer only; false when the read fails.
    QCoro::Task<bool> isSessionLocalOnly(QString sessionId);

Q_SIGNALS:
    // One status written, in the order the writes were committed: screens that show the
    // session update that student's row instead of reading the whole session again.
    void recordWritten(const QString& sessionId, const QString& studentId, AttendanceStatus status);
    void recordsRevisionChanged(int revision);
    // A write that the alert centre should recompute after.
    void alertRefreshRequested();

private:
    QCoro::Task<std::optional<QString>> courseOfSession(QString sessionId);
    QCoro::Task<> insertRoster(QString sessionId, QStringList studentIds, bool askRights);

    DatabaseService& m_database;
    YearService& m_years;
    EditAccess& m_access;
    const QList<AttendanceSession>& m_sessions;
    const QSet<QString>& m_localOnlySessionIds;
    int m_recordsRevision = 0;
};
