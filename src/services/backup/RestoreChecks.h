#pragma once

#include <QString>

#include "db/Migrator.h"

class Database;
struct RestoreCounts;

// The checks of a candidate database; not for use outside services/backup.
namespace RestoreChecks {

// The four counted tables' rows (0 for a table without a row count).
RestoreCounts countRestoreRecords(Database& db);
// Opens the file read-only and defensively, runs the integrity check, refuses a file
// that is no school of this application or a newer one, and counts its rows. Throws
// RestoreError.
RestoreCounts inspectCandidate(const QString& path, const Migrator& migrator);
// Brings the candidate to this build's schema in its work folder, then refuses it when
// its triggers or views are not exactly the ones this build makes.
void migrateCandidate(const QString& path, const Migrator& migrator);

} // namespace RestoreChecks
