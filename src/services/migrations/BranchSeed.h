#pragma once

#include <QString>
#include <QStringList>

// "v50": the table of study options and its six built-in options.
namespace BranchSeed {

// The columns of `branches`, in table order.
const QStringList& columns();

// The table, its unique index on `number`, one insert per option of
// BranchCatalog::launchValues (the catalogue's built-in rows), then its
// three outbox triggers watching `pushedColumns` (made after the inserts, so the
// seeds never reach the outbox).
QStringList v50Statements(const QStringList& pushedColumns);

} // namespace BranchSeed
