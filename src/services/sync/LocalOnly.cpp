#include "services/sync/LocalOnly.h"

namespace LocalOnly {

QSet<QString> localIds(Database& db, const QString& table)
{
    Q_UNUSED(db);
    Q_UNUSED(table);
    return {};
}

} // namespace LocalOnly
