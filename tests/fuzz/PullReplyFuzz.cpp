// Any bytes as the reply to a pull: read as the pull reads it, then applied to a small
// school; the file stays sound (integrity and foreign keys) whatever arrives, and the
// application is rolled back before the next input.
#include <cstdint>
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzSchool.h"
#include "db/Database.h"
#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static char name[] = "fuzz_pull_reply";
    FuzzSchool::ensureApplication(name);

    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) {
        return 0;
    }
    const QJsonObject reply = doc.object();
    const std::optional<qint64> cursor = SyncValues::integral(reply.value(QLatin1String("cursor")));
    const bool full = SyncValues::flag(reply.value(QLatin1String("full"))).value_or(false);
    const QJsonValue callerValue = reply.value(QLatin1String("caller"));
    const std::optional<QJsonObject> caller
        = callerValue.isObject() ? std::optional<QJsonObject>(callerValue.toObject()) : std::nullopt;
    try {
        FuzzSchool::small().writeBlocking([reply, cursor, full, caller](Database& db) {
            const ServerChanges changes = ServerChanges::member(reply, QStringLiteral("changes"));
            SyncExchange::apply(db, changes, cursor, full, caller, false, {});
            if (!FuzzSchool::sound(db)
                || db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString()
                    != QLatin1String("0")) {
                std::abort();
            }
            throw FuzzSchool::RolledBack {};
        });
    } catch (const FuzzSchool::RolledBack&) {
    }
    return 0;
}
