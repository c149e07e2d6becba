#pragma once

#include <optional>

#include <QString>

class Database;

// Readers of the synchronisation state kept in `sync_state`. Each runs on the
// connection of the caller's read or write, writes nothing and passes database
// errors on unchanged; a value of an unexpected form is no error.
namespace SyncExchange {

// What the server last said about the caller's permissions.
struct Permissions
{
    bool known = false; // "all" or a number was stored
    std::optional<qint64> bits; // none with `known`: every permission

    friend bool operator==(const Permissions&, const Permissions&) = default;
};

// Whether this database holds local data that joining a server would have to protect.
struct LocalData
{
    bool studentsOrCourses = false;
    bool outbox = false; // a queued change of a synchronised table

    friend bool operator==(const LocalData&, const LocalData&) = default;
};

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<qint64> decimal(const QString& text);

// The server's change cursor; none before the first pull or when malformed.
std::optional<qint64> cursor(Database& db);
// "caller_is_admin": none without a row, false for "0", true for anything else.
std::optional<bool> callerIsAdmin(Database& db);
// "caller_permissions": "all" every permission, a decimal integer its bits.
Permissions callerPermissions(Database& db);
LocalData localDataToProtect(Database& db);

} // namespace SyncExchange
