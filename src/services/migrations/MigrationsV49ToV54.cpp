#include "services/migrations/Migrations.h"

namespace Migrations {

void registerV49ToV54(Migrator&, const MigrationContext&)
{
}

} // namespace Migrations
