#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceRules.h"
#include "models/attendance/AttendanceSession.h"
#include "models/attendance/SessionDraft.h"
#include "models/courses/Course.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "services/attendance/AttendanceError.h"
#include "services/attendance/SessionRecordsStore.h"
#include "services/core/LoadGuard.h"
#include "services/core/StoreBase.h"

class ActiveOptions;
class Database;
class EditAccess;
class Settings;
class YearService;

// The attendance store: the sessions of the viewed year and the courses of the options
// shown on this computer, and the only writer of "attendance_sessions" and, through
// its records store, of "attendance_records". Every write is one transaction on the database queue, and the
// edit rights are asked before it starts (AttendanceError::refused otherwise).
// "Today" is the local calendar day of the store's clock.
class AttendanceViewModel : public StoreBase
{
    Q_OBJECT

public:
    struct Dependencies
    {
        YearService* years = nullptr; // the shared instances when left empty
        ActiveOptions* options = nullptr;
        EditAccess* access = nullptr;
        Settings* settings = nullptr;
        StoreLoads* loads = nullptr;
        std::function<QDateTime()> clock; // QDateTime::currentDateTime when empty
    };

    explicit AttendanceViewModel(DatabaseService& database, QObject* parent = nullptr);
    AttendanceViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent = nullptr);

    // The courses, then the sessions.
    QCoro::Task<> loadAfterUnlock() override;
    // The year's sessions; the courses, which no year changes, stay (read when they
    // never were).
    QCoro::Task<> reloadAfterYearChange() override;

    // --- state
    // The sessions of the viewed year (else the active year; all without either) for the
    // shown options, newest day first.
    const QList<AttendanceSession>& sessions() const { return m_sessions; }
    // The ids, among `sessions`, of the sessions kept on this computer only.
    const QSet<QString>& localOnlySessionIds() const { return m_localOnlySessionIds; }
    // The courses of the shown options (every year), by name (then code).
    const QList<Course>& courses() const { return m_courses; }
    // Unconfirmed sessions past the confirmation deadline that the user may mark.
    int overdueSessionCount() const { return m_overdueSessionCount; }
    // `sessions` under their courses, computed at each call.
    QList<CourseSessions> sessionsByCourse() const;

    // --- loads (never fail)
    QCoro::Task<> loadCourses();
    QCoro::Task<> loadSessions();

    // --- session writes
    QCoro::Task<AttendanceSession> createSession(SessionDraft draft);
    // Creates the sessions of the drafts, each with a "present" record for its students,
    // all in one transaction: when one cannot be written, none is. Returns their number.
    QCoro::Task<int> createSessions(QList<SessionDraft> drafts);
    QCoro::Task<> updateSession(AttendanceSession session, SessionDraft draft);
    // Write only the confirmed flag of the row, never the other columns.
    QCoro::Task<> confirmSession(AttendanceSession session);
    QCoro::Task<> unconfirmSession(AttendanceSession session);
    QCoro::Task<> deleteSession(AttendanceSession session);

    // --- rosters and records
    // The rosters and records of single sessions, over this store's session list.
    SessionRecordsStore& records() { return m_records; }

    // --- overdue sessions and the confirmation deadline
    static QString confirmDeadlineDaysKey(); // "attendance.confirmDeadlineDays"
    // The deadline in days, 1 to 60 (7 when missing or not an integer).
    static int confirmDeadlineDays(const Settings& settings);
    static int confirmDeadlineDays();
    // The last day on which an unconfirmed session counts as overdue, "yyyy-MM-dd".
    static QString overdueCutoff(int days, const QDate& today);
    QString overdueCutoff(int days) const;
    // Whole days from the stored day to today; 0 for a text that is no day.
    static int daysSince(const QString& day, const QDate& today);
    static int daysSince(const QString& day);
    // Today's local calendar day by the store's clock.
    QDate today() const;
    // Recounts `overdueSessionCount`; never fails (a failed read changes nothing).
    QCoro::Task<> refreshOverdue();

    // The overdue rows (id, course id) up to `cutoff` for the course clause of `filter`,
    // before the rights are asked.
    static QList<std::pair<QString, QString>> fetchUnconfirmedUntil(
        Database& db, const QString& cutoff, const OptionFilter& filter);

Q_SIGNALS:
    void sessionsChanged();
    void localOnlySessionIdsChanged();
    void coursesChanged();
    void overdueSessionCountChanged(int count);
    // A write that the alert centre should recompute after.
    void alertRefreshRequested();

private:
    // Gives the loaded sessions `ids`, which have no record, their default roster.
    QCoro::Task<> backfillSessionsWithoutRecords(QStringList ids);
    QCoro::Task<> setConfirmed(AttendanceSession session, bool confirmed);
    OptionFilter shownOptions() const;
    std::optional<QString> fallbackYearId() const;
    void setOverdueSessionCount(int count);
    void setLocalOnlySessionIds(QSet<QString> ids);

    YearService& m_years;
    ActiveOptions& m_options;
    EditAccess& m_access;
    Settings& m_settings;
    std::function<QDateTime()> m_clock;

    QList<AttendanceSession> m_sessions;
    QSet<QString> m_localOnlySessionIds;
    QList<Course> m_courses;
    bool m_coursesRead = false; // the last course load read them
    int m_overdueSessionCount = 0;
    SessionRecordsStore m_records; // reads m_sessions and m_localOnlySessionIds

    LoadGuard m_courseLoads;
    LoadGuard m_sessionLoads;
    LoadGuard m_overdueLoads;
};
