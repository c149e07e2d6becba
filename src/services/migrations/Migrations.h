#pragma once

#include "db/Migrator.h"
#include "services/migrations/MigrationContext.h"

// The 55 schema migrations, registered in order by four groups.
namespace Migrations {

void registerV1ToV30(Migrator& migrator, const MigrationContext& context);
void registerV31ToV48(Migrator& migrator, const MigrationContext& context);
void registerV49ToV54(Migrator& migrator, const MigrationContext& context);
void registerV55(Migrator& migrator, const MigrationContext& context);

// All 55, "v1" to "v55".
Migrator all(const MigrationContext& context);

} // namespace Migrations
