#pragma once

#include <QSet>
#include <QString>

#include "db/Database.h"

// Records kept on this computer only: marked in `local_only`, or having a
// foreign-key ancestor that is marked.
namespace LocalOnly {

// The ids of `table`'s rows kept on this computer only; empty at once when
// `local_only` holds no row. Database errors reach the caller.
QSet<QString> localIds(Database& db, const QString& table);

} // namespace LocalOnly
