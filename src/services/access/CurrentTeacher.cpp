/*
 * Finds the current teacher from the sync service's memory and the settings, or from rows of
 * `sync_state` read through a given Database. The database functions look at neither the mode nor
 * the personal teacher; their caller combines these, as EditAccess::load() does.
 */
#include "services/access/CurrentTeacher.h"

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/sync/SyncService.h"

namespace CurrentTeacher {

std::optional<QString> id()
{
    return id(SyncService::shared(), Settings::shared());
}

std::optional<QString> id(const SyncService& sync, const Settings& settings)
{
    if (sync.mode() == SyncMode::Synchronised) {
        // Tested first, so that neither an id still held from before nor the personal teacher is
        // given out meanwhile.
        if (sync.callerPending()) {
            return std::nullopt;
        }
        if (sync.callerTeacherId()) {
            return sync.callerTeacherId();
        }
    }
    const auto personal = settings.stringValue(SettingsKeys::personalTeacherId);
    // An empty setting counts as no teacher chosen.
    if (personal && !personal->isEmpty()) {
        return personal;
    }
    return std::nullopt;
}

std::optional<QString> callerId(Database& db)
{
    const QVariant value
        = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'caller_teacher_id'"));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

bool callerPending(Database& db)
{
    const QVariant value = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'caller_pending'"));
    return value.isValid() && !value.isNull() && value.toString() == QStringLiteral("1");
}

} // namespace CurrentTeacher
