/*
 * Builds the full migrator from one completed context, so the groups share the same settings and
 * functions; the calls stay in version order.
 */
#include "services/migrations/Migrations.h"

namespace Migrations {

Migrator all(const MigrationContext& context)
{
    const MigrationContext c = context.completed();
    Migrator migrator;
    registerV1ToV30(migrator, c);
    registerV31ToV48(migrator, c);
    registerV49ToV54(migrator, c);
    registerV55(migrator, c);
    registerV56(migrator, c);
    registerV57(migrator, c);
    registerV58(migrator, c);
    registerV59(migrator, c);
    registerV60(migrator, c);
    return migrator;
}

} // namespace Migrations
