#pragma once

#include <QString>
#include <QStringList>

#include "db/Database.h"

// Which sessions already confirmed on this computer "v54" puts into the outbox.
namespace SessionConfirmQueue {

// Reads the confirmed sessions, the synchronisation's caller, the years, the teams,
// the local-only sessions and the inactive teachers, and returns the session ids the
// caller may send, sorted. Reads nothing more when no session is confirmed. Database
// errors reach the caller.
QStringList ids(Database& db, const QString& today);

} // namespace SessionConfirmQueue
