#pragma once

#include "db/Migrator.h"
#include "services/migrations/MigrationContext.h"

// The 54 schema migrations, registered in order by three groups.
namespace Migrations {

void registerV1ToV30(Migrator& migrator, const MigrationContext& context);
void registerV31ToV48(Migrator& migrator, const MigrationContext& context);
void registerV49ToV54(Migrator& migrator, const MigrationContext& context);

// All 54, "v1" to "v54".
Migrator all(const MigrationContext& context);

} // namespace Migrations
