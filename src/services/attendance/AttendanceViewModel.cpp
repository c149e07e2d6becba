/*
 * Loads the courses and the sessions shown on screen, and writes session changes through the
 * database queue. Each load takes a ticket before it suspends and drops its result once a later
 * load has overtaken it. A session load goes on to fill the rosters of sessions without records,
 * then to count the overdue ones. Writes check the edit access before anything is stored, then
 * load the list again, except a confirmation, which changes the loaded session in place.
 */
#include "services/attendance/AttendanceViewModel.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QHash>
#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/programme/AcademicYear.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/access/StoreDefaults.h"
#include "services/attendance/AttendanceGate.h"
#include "services/core/DatabaseService.h"
#include "services/core/NewestFirstInParts.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/sync/LocalOnly.h"

namespace {

const QString kSessionsTable = QStringLiteral("attendance_sessions");
const QString kRecordsTable = QStringLiteral("attendance_records");
// The most parts a year's sessions are read in at the same time.
constexpr int kMostSessionParts = 4;

// Works on its own copy and sets a clock only when the caller gave none, so that a test can fix
// the time. The constructor dereferences the pointers of the result, so none of those it uses may
// be null once this returns.
AttendanceViewModel::Dependencies filled(AttendanceViewModel::Dependencies d)
{
    StoreDefaults::fillShared(d);
    if (!d.clock) {
        d.clock = []() { return QDateTime::currentDateTime(); };
    }
    return d;
}

QStringList idsOf(const QList<AttendanceSession>& sessions)
{
    QStringList ids;
    ids.reserve(sessions.size());
    for (const AttendanceSession& session : sessions) {
        ids.append(session.id);
    }
    return ids;
}

// The session row a draft describes; `id` and `confirmed` come from the caller.
AttendanceSession rowOf(const QString& id, const SessionDraft& draft, bool confirmed)
{
    AttendanceSession row;
    row.id = id;
    // A missing course becomes an empty id here, so callers must refuse a draft without a course
    // before asking for its row.
    row.courseId = draft.courseId.value_or(QString());
    row.date = DateTexts::plainDay(draft.date);
    row.label = draft.storedLabel();
    row.isExam = draft.isExam;
    row.isConfirmed = confirmed;
    return row;
}

// What one job of the queue hands back to loadSessions. A default-built one stands for a failed
// read and shows as an empty list.
struct SessionsRead
{
    QList<AttendanceSession> sessions;
    QSet<QString> localOnly;
    // The loaded sessions that have no record yet.
    QStringList bare;
};

// The sessions of a year: in the span of the year's periods, or in no period of any
// year. Each period's days are computed once for the statement, not once per session;
// a session, the year's span or a period whose date is not a date compares as before
// (a session without a date lies in no period).
// `columns` of those sessions among the rows that `leading` keeps (tested first, before
// any day is computed), followed by the caller's further conditions.
QString sessionsOfYear(const QString& columns, const QString& leading)
{
    // The year is the first value bound, before those of `leading`. For a year from 2024-09-01 to
    // 2025-06-30, a session of 2024-10-05 is kept by the span, one of 2025-07-10 only if no period
    // of any year holds that day. A year without periods still gives one year_span row, with NULL
    // bounds, so sessions outside every period remain. The text ends in AND: a condition must
    // follow.
    return QStringLiteral("WITH spans(first, last) AS MATERIALIZED (SELECT date(start_date), date(end_date) FROM "
                          "academic_periods), year_span(first, last) AS MATERIALIZED (SELECT MIN(date(start_date)), "
                          "MAX(date(end_date)) FROM academic_periods WHERE year_id = ?) SELECT ")
        + columns
        + QStringLiteral(" FROM attendance_sessions s CROSS JOIN year_span y WHERE ") + leading
        + QStringLiteral(" AND (date(s.date) BETWEEN y.first AND "
                         "y.last OR NOT EXISTS (SELECT 1 FROM spans p WHERE date(s.date) BETWEEN p.first AND "
                         "p.last)) AND ");
}

// The year's sessions, newest first (sessions of one day in table order), each part of
// the table read at the same time where the connection has helpers: deciding whether a
// session lies in the year compares its day with every period's, which costs more than
// reading it. `bare` receives the ids of the sessions without a record, in the same order.
QList<AttendanceSession> readSessionsOfYear(
    Database& db, const QString& year, const QString& columns, const QString& clause, QStringList& bare)
{
    struct Read
    {
        AttendanceSession session;
        bool recorded = false;
    };
    // The remainder of the rowid cuts the table into parts: with a divisor of 4, rowids 5 and 9
    // fall together in part 1 and rowid 6 in part 2, so no session is read twice. The rowid is
    // also selected, under its own name, to settle the order of sessions of one day.
    const QString sql
        = sessionsOfYear(columns + QStringLiteral(", s.rowid AS session_rowid"), QStringLiteral("s.rowid % ? = ?"))
        + clause;
    QList<Read> reads
        = NewestFirstInParts::read<Read>(db, sql, year, kMostSessionParts, QStringLiteral("session_rowid"), []() {
              // Each call of the outer function makes a decoder with its own column positions, so
              // parts read at the same time share no mutable state.
              return [positions = std::optional<QList<int>>(), recorded = -1](
                         const RowValues& row, Read& into) mutable -> std::optional<QByteArray> {
                  if (!positions) {
                      // The positions are looked up at the decoder's first row, where the column
                      // names are available, and used again for the rows after it.
                      positions = Records::columnPositions<AttendanceSession>(row.names());
                      recorded = int(row.names().indexOf(QStringLiteral("recorded")));
                  }
                  Records::decodeInto(into.session, row, *positions);
                  into.recorded = row.integerAt(recorded) != 0;
                  return into.session.date.toUtf8();
              };
          });
    QList<AttendanceSession> sessions;
    sessions.reserve(reads.size());
    for (Read& read : reads) {
        if (!read.recorded) {
            // The id is taken before the session is moved into the result, as a moved-from session
            // may no longer hold it.
            bare.append(read.session.id);
        }
        sessions.append(std::move(read.session));
    }
    return sessions;
}

} // namespace

AttendanceViewModel::AttendanceViewModel(DatabaseService& database, QObject* parent)
    : AttendanceViewModel(database, Dependencies {}, parent)
{
}

AttendanceViewModel::AttendanceViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent)
    : StoreBase(database, parent, *filled(dependencies).loads)
    , m_years(*filled(dependencies).years)
    , m_options(*filled(dependencies).options)
    , m_access(*filled(dependencies).access)
    , m_settings(*filled(dependencies).settings)
    , m_clock(filled(dependencies).clock)
    , m_records(database, m_years, m_access, m_sessions, m_localOnlySessionIds)
{
    // Passes the records store's request on as this object's own signal, so that a listener
    // connects once for changes of sessions and of records.
    connect(&m_records, &SessionRecordsStore::alertRefreshRequested, this, &AttendanceViewModel::alertRefreshRequested);
}

QCoro::Task<> AttendanceViewModel::loadAfterUnlock()
{
    // The object may be destroyed while the courses are read, and the pointer then turns null.
    // Without the check, the second load would run on a dead object.
    QPointer<AttendanceViewModel> self(this);
    co_await loadCourses();
    if (!self) {
        co_return;
    }
    co_await loadSessions();
}

QCoro::Task<> AttendanceViewModel::reloadAfterYearChange()
{
    // A failed read of the courses leaves this flag false, so the next change of year tries them
    // again. Once they are read, only the sessions depend on the year.
    if (!m_coursesRead) {
        co_await loadAfterUnlock();
        co_return;
    }
    co_await loadSessions();
}

QList<CourseSessions> AttendanceViewModel::sessionsByCourse() const
{
    return AttendanceRules::groupByCourse(m_sessions, m_courses);
}

OptionFilter AttendanceViewModel::shownOptions() const
{
    return m_options.filter();
}

std::optional<QString> AttendanceViewModel::fallbackYearId() const
{
    return m_years.yearOnScreenId();
}

void AttendanceViewModel::setOverdueSessionCount(int count)
{
    if (m_overdueSessionCount != count) {
        // Stored before the signal is emitted, so that a slot asking for the count gets the new
        // one.
        m_overdueSessionCount = count;
        Q_EMIT overdueSessionCountChanged(count);
    }
}

void AttendanceViewModel::setLocalOnlySessionIds(QSet<QString> ids)
{
    if (m_localOnlySessionIds != ids) {
        m_localOnlySessionIds = std::move(ids);
        Q_EMIT localOnlySessionIdsChanged();
    }
}

// ---------------------------------------------------------------- loads

QCoro::Task<> AttendanceViewModel::loadCourses()
{
    const LoadGuard::Ticket ticket = m_courseLoads.begin(this);
    // The condition is built before the read suspends and copied into the job, which therefore
    // needs nothing from this object while it runs.
    const QString clause = shownOptions().courseClause(QStringLiteral("c.id"));
    QList<Course> courses;
    bool read = false;
    try {
        courses = co_await database().queue().read([clause](Database& db) {
            QList<Course> read
                = Records::fetchAll<Course>(db, QStringLiteral("SELECT c.* FROM courses c WHERE ") + clause);
            // Courses of the same name are ordered by their code.
            FrenchCollation::sortBy(read, [](const Course& c) { return QStringList { c.name, c.code }; });
            return read;
        });
        read = true;
    } catch (...) {
        // A failure is not passed on: the list is emptied and `read` stays false, which
        // m_coursesRead then remembers.
        courses.clear();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_coursesRead = read;
    m_courses = courses;
    Q_EMIT coursesChanged();
}

QCoro::Task<> AttendanceViewModel::loadSessions()
{
    const LoadGuard::Ticket ticket = m_sessionLoads.begin(this);
    setLoading(true);
    const std::optional<QString> year = fallbackYearId();
    const QString clause = shownOptions().courseClause(QStringLiteral("s.course_id"));
    SessionsRead read;
    try {
        read = co_await database().queue().read([year, clause](Database& db) {
            SessionsRead out;
            // Whether each listed session has a record, answered from the index of the
            // records by session alone (left as soon as one is seen, no record row read),
            // for the listed sessions only: only they are given their roster.
            const QString columns = QStringLiteral(
                "s.*, EXISTS (SELECT 1 FROM attendance_records r WHERE r.session_id = s.id) AS recorded");
            // With a year, the sessions of its span and those outside every period are read.
            // Without one, the sessions of all dates are, limited by the options alone.
            if (year) {
                out.sessions = readSessionsOfYear(db, *year, columns, clause, out.bare);
            } else {
                const QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM attendance_sessions s WHERE ")
                    + clause + QStringLiteral(" ORDER BY s.date DESC");
                // Only a size to reserve, taken from the statement's row count known so far: a
                // wrong one costs memory or a reallocation, not rows.
                out.sessions.reserve(db.lastRowCount(sql));
                QList<int> positions;
                int recorded = -1;
                db.visitRows(sql, {}, [&](const RowValues& row) {
                    // An empty list marks the first row, since each row visited adds one session.
                    if (out.sessions.isEmpty()) {
                        positions = Records::columnPositions<AttendanceSession>(row.names());
                        recorded = int(row.names().indexOf(QStringLiteral("recorded")));
                    }
                    Records::decodeInto(out.sessions.emplaceBack(), row, positions);
                    if (row.integerAt(recorded) == 0) {
                        out.bare.append(out.sessions.last().id);
                    }
                    return true;
                });
            }
            try {
                // The marks are read apart from the sessions' own failure handling: if they can't
                // be read, the sessions are still shown, and are all treated as having no
                // local-only mark.
                out.localOnly = LocalOnly::localIds(db, kSessionsTable, idsOf(out.sessions));
            } catch (...) {
                out.localOnly.clear();
            }
            return out;
        });
    } catch (...) {
        read = SessionsRead {};
    }
    // An overtaken load leaves without turning the loading state off, because the later load has
    // turned it on for itself and ends it.
    if (!ticket.isCurrent()) {
        co_return;
    }
    // The sessions and their marks are both replaced before sessionsChanged goes out, so that its
    // listeners don't judge new sessions by old marks.
    m_sessions = read.sessions;
    setLocalOnlySessionIds(read.localOnly);
    Q_EMIT sessionsChanged();

    co_await backfillSessionsWithoutRecords(read.bare);
    // Only the owner's survival is asked here, not whether the load is current: the overdue count
    // has its own ticket, so refreshing it from an overtaken load does no harm.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    co_await refreshOverdue();
    if (!ticket.isCurrent()) {
        co_return;
    }
    setLoading(false);
}

QCoro::Task<> AttendanceViewModel::backfillSessionsWithoutRecords(QStringList ids)
{
    if (ids.isEmpty()) {
        co_return;
    }
    // The first loaded session of each id, found without walking the list per id.
    QHash<QString, qsizetype> loadedAt;
    loadedAt.reserve(m_sessions.size());
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (!loadedAt.contains(m_sessions.at(i).id)) {
            loadedAt.insert(m_sessions.at(i).id, i);
        }
    }
    QList<AttendanceSession> toFill;
    for (const QString& id : std::as_const(ids)) {
        std::optional<AttendanceSession> session;
        const auto at = loadedAt.constFind(id);
        // The position is checked against the list once more before use. An id that is not loaded
        // leaves `session` empty and is passed over below.
        if (at != loadedAt.constEnd() && *at < m_sessions.size() && m_sessions.at(*at).id == id) {
            session = m_sessions.at(*at);
        }
        // Loading must not write where the user may not: a session whose records are locked stays
        // without a roster, and no error is raised for it.
        if (!session
            || !m_access.canEditActivity(kRecordsTable, session->courseId, m_localOnlySessionIds.contains(id))) {
            continue;
        }
        toFill.append(*session);
    }
    co_await m_records.fillDefaultRosters(toFill);
}

// ---------------------------------------------------------------- session writes

QCoro::Task<AttendanceSession> AttendanceViewModel::createSession(SessionDraft draft)
{
    if (!draft.courseId) {
        throw AttendanceError::noCourseSelected();
    }
    // The last argument is false because a session not stored yet has no local-only mark to widen
    // the user's rights.
    AttendanceGate::require(m_access, kSessionsTable, *draft.courseId, false);
    const AttendanceSession row = rowOf(Uuid::generateOrdered(), draft, false);
    // The session, the reload and the roster are separate steps. If this object goes away in
    // between, the session is stored without its roster, and a later load that lists it can fill
    // it in.
    co_await database().queue().write([row](Database& db) { Records::insert(db, row); });
    QPointer<AttendanceViewModel> self(this);
    co_await loadSessions();
    if (!self) {
        // The row lives in the coroutine's own frame, so it can be returned although the view
        // model is gone.
        co_return row;
    }
    const QList<Student> roster = co_await m_records.studentsForSession(row, OptionFilter::unfiltered());
    if (!self) {
        co_return row;
    }
    QStringList studentIds;
    studentIds.reserve(roster.size());
    for (const Student& student : roster) {
        studentIds.append(student.id);
    }
    co_await m_records.insertCreatedRoster(row.id, studentIds);
    co_return row;
}

QCoro::Task<int> AttendanceViewModel::createSessions(QList<SessionDraft> drafts)
{
    QList<AttendanceSession> rows;
    rows.reserve(drafts.size());
    for (const SessionDraft& draft : std::as_const(drafts)) {
        if (!draft.courseId) {
            throw AttendanceError::noCourseSelected();
        }
        AttendanceGate::require(m_access, kSessionsTable, *draft.courseId, false);
        // Both tables are checked, since the write below stores the rosters together with the
        // sessions. The whole list is checked before the write starts, so one refused draft leaves
        // nothing stored from the others.
        AttendanceGate::require(m_access, kRecordsTable, *draft.courseId, false);
        rows.append(rowOf(Uuid::generateOrdered(), draft, false));
    }
    if (rows.isEmpty()) {
        co_return 0;
    }
    QPointer<AttendanceViewModel> self(this);
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    co_await database().queue().write([rows, fallback](Database& db) {
        // A roster is the course's students of the session's year: the sessions of one
        // course and year share it, read once.
        QHash<QString, QStringList> rosters;
        for (const AttendanceSession& row : rows) {
            Records::insert(db, row);
            // Two sessions of course c1 in year y1 share the key "c1|y1" and one roster. A date in
            // no year takes the year on screen, or an empty year when there is none.
            const QString key = row.courseId + QLatin1Char('|')
                + AcademicYear::idContaining(row.date, db).value_or(fallback.value_or(QString()));
            auto roster = rosters.find(key);
            if (roster == rosters.end()) {
                QStringList studentIds;
                for (const Student& student :
                    SessionRecordsStore::rosterOf(db, row, OptionFilter::unfiltered(), fallback)) {
                    studentIds.append(student.id);
                }
                roster = rosters.insert(key, studentIds);
            }
            SessionRecordsStore::writeDefaultPresent(db, row.id, *roster);
        }
    });
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
    // Asked again because a slot of the signal just emitted may have destroyed this object.
    if (self) {
        co_await loadSessions();
    }
    co_return int(rows.size());
}

QCoro::Task<> AttendanceViewModel::updateSession(AttendanceSession session, SessionDraft draft)
{
    if (!draft.courseId) {
        throw AttendanceError::noCourseSelected();
    }
    const bool local = m_localOnlySessionIds.contains(session.id);
    AttendanceGate::require(m_access, kSessionsTable, session.courseId, local);
    // The local-only mark counts for the target only when the course stays the same. A marked
    // session moved from course A to B is checked as local for A, then as an ordinary row for B,
    // so the user needs the right to edit both.
    AttendanceGate::require(m_access, kSessionsTable, *draft.courseId, local && *draft.courseId == session.courseId);
    const AttendanceSession row = rowOf(session.id, draft, session.isConfirmed);
    co_await database().queue().write([row](Database& db) {
        // No row updated means that the session was deleted meanwhile. The exception leaves before
        // the signal and the reload, and reaches the caller.
        if (!Records::update(db, row)) {
            throw DatabaseError(QStringLiteral("Cette séance n'existe plus."));
        }
    });
    QPointer<AttendanceViewModel> self(this);
    Q_EMIT alertRefreshRequested();
    if (self) {
        co_await loadSessions();
    }
}

QCoro::Task<> AttendanceViewModel::confirmSession(AttendanceSession session)
{
    return setConfirmed(std::move(session), true);
}

QCoro::Task<> AttendanceViewModel::unconfirmSession(AttendanceSession session)
{
    return setConfirmed(std::move(session), false);
}

QCoro::Task<> AttendanceViewModel::setConfirmed(AttendanceSession session, bool confirmed)
{
    // Confirming is checked as an edit of the records, although the column is in the sessions'
    // table. refreshOverdue asks the same question, so the sessions it counts are those the user
    // can confirm.
    AttendanceGate::require(m_access, kRecordsTable, session.courseId, m_localOnlySessionIds.contains(session.id));
    const QString id = session.id;
    co_await database().queue().write([id, confirmed](Database& db) {
        // Only this column is written, so a label or date changed since `session` was loaded is
        // not overwritten by the caller's older copy.
        db.execute(
            QStringLiteral("UPDATE attendance_sessions SET is_confirmed = ? WHERE id = ?"), { confirmed ? 1 : 0, id });
        // SQLite counts a matched row even when its value stays the same, so 0 means that the id
        // is gone, not that the session was already confirmed.
        if (db.changes() == 0) {
            throw DatabaseError(QStringLiteral("Cette séance n'existe plus."));
        }
    });
    for (AttendanceSession& loaded : m_sessions) {
        if (loaded.id == id) {
            // The loaded session is changed in place, which spares a full reload, and listeners
            // are told only when its state differs. A session outside the loaded list is simply
            // not found.
            if (loaded.isConfirmed != confirmed) {
                loaded.isConfirmed = confirmed;
                Q_EMIT sessionsChanged();
            }
            break;
        }
    }
    co_await refreshOverdue();
}

QCoro::Task<> AttendanceViewModel::deleteSession(AttendanceSession session)
{
    AttendanceGate::require(m_access, kSessionsTable, session.courseId, m_localOnlySessionIds.contains(session.id));
    const QString id = session.id;
    co_await database().queue().write([id](Database& db) { Records::removeByKey<AttendanceSession>(db, { id }); });
    QPointer<AttendanceViewModel> self(this);
    // The alerts are asked to refresh once the deletion is done, so that they don't read the
    // deleted session. A slot may destroy this object, hence the check before the reload.
    Q_EMIT alertRefreshRequested();
    if (self) {
        co_await loadSessions();
    }
}

// ---------------------------------------------------------------- overdue sessions

QString AttendanceViewModel::confirmDeadlineDaysKey()
{
    return QStringLiteral("attendance.confirmDeadlineDays");
}

int AttendanceViewModel::confirmDeadlineDays(const Settings& settings)
{
    return AttendanceRules::deadlineDays(settings.intValue(confirmDeadlineDaysKey()));
}

int AttendanceViewModel::confirmDeadlineDays()
{
    return confirmDeadlineDays(Settings::shared());
}

QString AttendanceViewModel::overdueCutoff(int days, const QDate& today)
{
    return AttendanceRules::overdueCutoff(days, today);
}

QString AttendanceViewModel::overdueCutoff(int days) const
{
    return AttendanceRules::overdueCutoff(days, today());
}

int AttendanceViewModel::daysSince(const QString& day, const QDate& today)
{
    return AttendanceRules::daysSince(day, today);
}

int AttendanceViewModel::daysSince(const QString& day)
{
    // Counts from the system's date, not from the injected clock that today() uses, so a fixed
    // clock in a test does not change this result.
    return AttendanceRules::daysSince(day, QDate::currentDate());
}

QDate AttendanceViewModel::today() const
{
    // The day is taken after conversion to local time: a clock giving 22:30 UTC on 30 June is
    // already at 1 July where local time is two hours ahead.
    return m_clock().toLocalTime().date();
}

QList<std::pair<QString, QString>> AttendanceViewModel::fetchUnconfirmedUntil(
    Database& db, const QString& cutoff, const OptionFilter& filter)
{
    QList<std::pair<QString, QString>> rows;
    // The cutoff day itself is included, and dates are compared as stored. No year is asked for,
    // so an unconfirmed session of an earlier year counts too, even when the list on screen leaves
    // it out.
    db.visitRows(QStringLiteral("SELECT s.id, s.course_id FROM attendance_sessions s "
                                "WHERE s.is_confirmed = 0 AND s.date <= ? AND ")
            + filter.courseClause(QStringLiteral("s.course_id")),
        { cutoff },
        [&rows](const RowValues& row) {
            if (row.kindAt(0) != ValueKind::Text || row.kindAt(1) != ValueKind::Text) {
                // One unreadable id or course fails the whole read rather than giving a count that
                // is too low.
                throw DatabaseError(QStringLiteral("Séance illisible."));
            }
            rows.append({ row.textAt(0), row.textAt(1) });
            return true;
        });
    return rows;
}

QCoro::Task<> AttendanceViewModel::refreshOverdue()
{
    const LoadGuard::Ticket ticket = m_overdueLoads.begin(this);
    const OptionFilter filter = shownOptions();
    const QString cutoff = overdueCutoff(confirmDeadlineDays(m_settings));
    struct OverdueRead
    {
        QList<std::pair<QString, QString>> rows;
        QSet<QString> local;
    };
    // Where the access locks nothing, every session may be marked whatever its
    // local-only mark says: the marks are not read.
    const bool marksMatter = m_access.locksAnything();
    OverdueRead read;
    try {
        read = co_await database().queue().read([cutoff, filter, marksMatter](Database& db) {
            OverdueRead out;
            out.rows = fetchUnconfirmedUntil(db, cutoff, filter);
            if (!marksMatter) {
                return out;
            }
            QStringList ids;
            ids.reserve(out.rows.size());
            for (const auto& row : std::as_const(out.rows)) {
                ids.append(row.first);
            }
            // Marks are asked for the unconfirmed sessions alone, in the same job as the rows, so
            // that no other job of the queue falls between the two reads.
            out.local = LocalOnly::localIds(db, kSessionsTable, ids);
            return out;
        });
    } catch (...) {
        // A failed read keeps the last count, unlike the loads of courses and sessions, which
        // empty their lists.
        co_return;
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    int count = 0;
    for (const auto& [id, courseId] : std::as_const(read.rows)) {
        // Sessions the user can't mark are left out: of 5 unconfirmed ones with 2 in locked
        // courses, 3 are counted. When the marks were not read, the set is empty and each session
        // is tested as unmarked.
        if (m_access.canEditActivity(kRecordsTable, courseId, read.local.contains(id))) {
            ++count;
        }
    }
    setOverdueSessionCount(count);
}
