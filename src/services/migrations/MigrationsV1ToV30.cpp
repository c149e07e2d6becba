#include "services/migrations/Migrations.h"

namespace Migrations {

void registerV1ToV30(Migrator&, const MigrationContext&)
{
}

} // namespace Migrations
