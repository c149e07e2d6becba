/*
 * Collects from the database what is needed to decide which confirmed sessions to queue, and
 * leaves the decision to `SessionConfirmSchema::queuedSessionIds`. It only reads, so the caller
 * has to do the queuing with the ids it gets back.
 */
#include "services/migrations/SessionConfirmQueue.h"

#include <optional>

#include "db/Record.h"
#include "models/courses/CourseTeam.h"
#include "services/access/CourseTeamStore.h"
#include "services/migrations/SessionConfirmSchema.h"
#include "services/sync/LocalOnly.h"

namespace SessionConfirmQueue {

namespace {

// A `sync_state` value; absent when the key has no row or a NULL value.
std::optional<QString> stateValue(Database& db, const QString& key)
{
    const QVariant v = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { key });
    if (!v.isValid()) {
        return std::nullopt;
    }
    return v.toString();
}

} // namespace

QStringList ids(Database& db, const QString& today)
{
    QList<SessionConfirmSchema::ConfirmedSession> confirmed;
    // Rows where `is_confirmed` is NULL or 0 are left out. The loop below reads by position, so
    // the id must stay first and the course second.
    const QList<Row> rows = db.fetchAll(
        QStringLiteral("SELECT id, course_id FROM attendance_sessions WHERE is_confirmed = 1 ORDER BY id"));
    for (const Row& row : rows) {
        confirmed.append({ row.at(0).toString(), row.at(1).toString() });
    }
    if (confirmed.isEmpty()) {
        return {};
    }

    // Three states matter here: no stored value leaves it empty (caller unknown), "0" gives false,
    // and other text gives true. The first and the last lead to the same result later.
    std::optional<bool> callerIsAdmin;
    if (const auto admin = stateValue(db, QStringLiteral("caller_is_admin"))) {
        callerIsAdmin = *admin != QLatin1String("0");
    }
    const QList<YearSpan> years = CourseTeamStore::yearSpans(db);
    const QList<TeamLink> links = Records::fetchAll<TeamLink>(
        db, QStringLiteral("SELECT course_id, teacher_id, year_id, role, start_date, end_date FROM course_teachers"));
    const QSet<QString> localOnlyIds = LocalOnly::localIds(db, QStringLiteral("attendance_sessions"));
    // Kept optional so that a missing value stays distinct from an empty one; for a caller who is
    // not an administrator, either value missing means that nothing is queued.
    const std::optional<QString> callerTeacherId = stateValue(db, QStringLiteral("caller_teacher_id"));
    const std::optional<QString> callerPermissions = stateValue(db, QStringLiteral("caller_permissions"));
    const QSet<QString> inactive = CourseTeamStore::inactiveTeacherIds(db);

    return SessionConfirmSchema::queuedSessionIds(
        confirmed, localOnlyIds, callerIsAdmin, callerTeacherId, callerPermissions, links, years, inactive, today);
}

} // namespace SessionConfirmQueue
