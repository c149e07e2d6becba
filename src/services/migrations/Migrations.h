/*
 * Declares one registration function per block of versions, each adding its migrations to the
 * caller's migrator, and `all`, which calls them in turn on a fresh one.
 */
#pragma once

#include "db/Migrator.h"
#include "services/migrations/MigrationContext.h"

// The 60 schema migrations, registered in order by groups.
namespace Migrations {

// A partial context will do for this group: it is completed on entry.
void registerV1ToV30(Migrator& migrator, const MigrationContext& context);
void registerV31ToV48(Migrator& migrator, const MigrationContext& context);
void registerV49ToV54(Migrator& migrator, const MigrationContext& context);
void registerV55(Migrator& migrator, const MigrationContext& context);
void registerV56(Migrator& migrator, const MigrationContext& context);
void registerV57(Migrator& migrator, const MigrationContext& context);
void registerV58(Migrator& migrator, const MigrationContext& context);
void registerV59(Migrator& migrator, const MigrationContext& context);
void registerV60(Migrator& migrator, const MigrationContext& context);

// All 60, "v1" to "v60".
Migrator all(const MigrationContext& context);

} // namespace Migrations
