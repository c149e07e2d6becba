#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

#include "services/sync/ServerChanges.h"

// The server's whole data set as a full pull returns it, unapplied, for joining a
// computer that already holds data and for linking records to the server's.
struct JoinSnapshot
{
    ServerChanges changes;
    qint64 cursor = 0;
    std::optional<QString> callerTeacherId; // never empty
    bool isAdmin = false;

    // Reads the reply object of a full pull; JoinError::invalidSnapshot without a
    // numeric "cursor". A missing "caller" or "changes" gives no teacher, not
    // administrator, no rows.
    static JoinSnapshot fromJson(const QJsonObject& json);
};
