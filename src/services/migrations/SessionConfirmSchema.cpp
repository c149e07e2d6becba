/*
 * Builds the SQL of "v54" and decides which confirmed sessions are queued, working only on its
 * arguments without touching a database. The column list goes through `v54PushedColumns` into
 * `v54Statements`, which rebuilds the trigger; `queuedSessionIds` then picks the ids that are
 * bound to `enqueueSQL`.
 */
#include "services/migrations/SessionConfirmSchema.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>

#include "services/sync/SyncOutboxTriggers.h"

namespace SessionConfirmSchema {

namespace {

QString sessions()
{
    return QStringLiteral("attendance_sessions");
}

// Whether the permissions allow sending attendance: 'all', or a decimal integer
// (optional sign, then digits only) with the bit of value 2 set.
bool maySendAttendance(const QString& permissions)
{
    if (permissions == QLatin1String("all")) {
        return true;
    }
    // Checked first because `toLongLong` alone would accept surrounding spaces. `\z` also refuses
    // a trailing newline, which `$` would let through.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!decimal.match(permissions).hasMatch()) {
        return false;
    }
    bool ok = false;
    const qint64 bits = permissions.toLongLong(&ok);
    // "6" is 110 in binary and passes, "5" is 101 and does not. Digits too large for 64 bits leave
    // `ok` false and are refused.
    return ok && (bits & 2) != 0;
}

// Sorts its own copy, as text: "10" comes before "9".
QStringList sorted(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

const QStringList& localOnly()
{
    static const QStringList none;
    return none;
}

const QString& enqueueSQL()
{
    // The "?" is passed as the SQL for the row id, so one script built once serves all sessions.
    static const QString sql = SyncOutboxTriggers::enqueue(sessions(), QStringLiteral("?"), QStringLiteral("upsert"));
    return sql;
}

QStringList v54PushedColumns(const QStringList& sessionsBefore)
{
    QStringList columns = sessionsBefore;
    if (!columns.contains(QLatin1String("is_confirmed"))) {
        columns.append(QStringLiteral("is_confirmed"));
    }
    for (const QString& c : localOnly()) {
        columns.removeAll(c);
    }
    return columns;
}

QStringList v54Statements(const QStringList& sessionsPushed)
{
    // The old trigger has to go first: a new one cannot take a name still in use.
    QStringList statements { QStringLiteral("DROP TRIGGER IF EXISTS sync_outbox_attendance_sessions_upd") };
    statements.append(
        SyncOutboxTriggers::updateTriggerOnly(sessions(), SyncOutboxTriggers::rowTable(sessions(), sessionsPushed)));
    return statements;
}

QStringList queuedSessionIds(const QList<ConfirmedSession>& confirmed,
    const QSet<QString>& localOnlyIds,
    std::optional<bool> callerIsAdmin,
    const std::optional<QString>& callerTeacherId,
    const std::optional<QString>& callerPermissions,
    const QList<TeamLink>& links,
    const QList<YearSpan>& years,
    const QSet<QString>& inactive,
    const QString& today)
{
    // Local-only sessions are removed before the caller is looked at, so an administrator does not
    // send them either.
    QList<ConfirmedSession> kept;
    for (const ConfirmedSession& s : confirmed) {
        if (!localOnlyIds.contains(s.id)) {
            kept.append(s);
        }
    }
    // An unknown caller is treated as an administrator, and the teacher id, permissions and teams
    // are not consulted.
    if (!callerIsAdmin.has_value() || *callerIsAdmin) {
        QStringList ids;
        for (const ConfirmedSession& s : kept) {
            ids.append(s.id);
        }
        return sorted(ids);
    }
    if (!callerTeacherId || callerTeacherId->isEmpty() || !callerPermissions) {
        return {};
    }
    if (!maySendAttendance(*callerPermissions)) {
        return {};
    }
    // Working out a course's writers goes through the links, so the answer is kept per course:
    // five sessions over two courses ask twice.
    QHash<QString, bool> writes; // course id → whether the caller is among its writers
    QStringList ids;
    for (const ConfirmedSession& s : kept) {
        auto it = writes.constFind(s.courseId);
        if (it == writes.constEnd()) {
            const bool writer
                = CourseTeam::writers(s.courseId, links, today, years, inactive).contains(*callerTeacherId);
            it = writes.insert(s.courseId, writer);
        }
        if (*it) {
            ids.append(s.id);
        }
    }
    return sorted(ids);
}

} // namespace SessionConfirmSchema
