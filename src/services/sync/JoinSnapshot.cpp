#include "services/sync/JoinSnapshot.h"

#include <cmath>

#include "models/join/JoinError.h"
#include "models/join/JoinValues.h"

namespace {

// A JSON Boolean, or a number that counts as true when it is not zero.
bool flag(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0.0;
    }
    return false;
}

} // namespace

JoinSnapshot JoinSnapshot::fromJson(const QJsonObject& json)
{
    const QJsonValue cursor = json.value(QLatin1String("cursor"));
    if (!cursor.isDouble() || !std::isfinite(cursor.toDouble())) {
        throw JoinError::invalidSnapshot();
    }
    JoinSnapshot out;
    out.cursor = cursor.toInteger(qint64(cursor.toDouble()));
    const QJsonValue caller = json.value(QLatin1String("caller"));
    if (caller.isObject()) {
        const QJsonObject object = caller.toObject();
        const auto teacher = JoinService::text(object.value(QLatin1String("teacher_id")));
        if (teacher && !teacher->isEmpty()) {
            out.callerTeacherId = *teacher;
        }
        out.isAdmin = flag(object.value(QLatin1String("is_admin")));
    }
    out.changes = ServerChanges::member(json, QStringLiteral("changes"));
    return out;
}
