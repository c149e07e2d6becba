/*
 * Picks the sheet's mode from the cheapest evidence first: a known server settles it without the
 * database, which is read only to tell the two kinds of join apart.
 */
#include "services/invitations/InvitationSheetRoute.h"

#include "db/Database.h"
#include "models/common/TextRules.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/sync/SyncExchange.h"

namespace InvitationSheetRoute {

QCoro::Task<InvitationRoute> choose(std::optional<QString> restoredServer, Settings* settings, QueueSource queue)
{
    // Presence alone decides; the text is not examined.
    if (restoredServer) {
        co_return InvitationRoute::replaceKey;
    }
    // settings is used only before the first suspension, so the database read does not depend on
    // it.
    if (!TextRules::trimHorizontal(settings->stringValue(SettingsKeys::syncServerURL, QString())).isEmpty()) {
        co_return InvitationRoute::replaceKey;
    }
    try {
        const bool local = co_await queue().read([](Database& db) {
            const SyncExchange::LocalData data = SyncExchange::localDataToProtect(db);
            // Changes waiting to be sent count as local data even without students or courses.
            return data.studentsOrCourses || data.outbox;
        });
        co_return local ? InvitationRoute::joinWithLocalData : InvitationRoute::freshJoin;
    } catch (const std::exception&) {
        co_return InvitationRoute::joinWithLocalData;
    }
}

} // namespace InvitationSheetRoute
