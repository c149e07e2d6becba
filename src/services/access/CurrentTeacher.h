#pragma once

#include <optional>

#include <QString>

class Database;
class Settings;
class SyncService;

// Which teacher uses this computer: in synchronised mode the caller the server
// reported (none while a replaced device key awaits its answer), otherwise, or
// when the server named no teacher, the personal teacher chosen on this computer
// ("app.personalTeacherId"). Keeps no state of its own.
namespace CurrentTeacher {

// Answers from memory, for the interface (main thread). Views that show the user's
// own data follow SyncService's callerTeacherIdChanged and callerPendingChanged.
std::optional<QString> id();
std::optional<QString> id(const SyncService& sync, const Settings& settings);

// Inside a database access: the persisted caller, so that the answer agrees with
// the rows read in the same transaction. Database errors pass on.
std::optional<QString> callerId(Database& db); // none without a row or for an empty value
bool callerPending(Database& db); // true exactly for the value "1"

} // namespace CurrentTeacher
