#include "services/migrations/Migrations.h"

namespace Migrations {

void registerV31ToV48(Migrator&, const MigrationContext&)
{
}

} // namespace Migrations
