#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// "v50": the table of study options and its six built-in options.
namespace BranchSeed {

struct SeededBranch
{
    QString id;
    int number = 0;
    QString label;
    QString code;
    QString color;
    int sortOrder = 0;
};

// The six options, in insertion order; none is archived.
const QList<SeededBranch>& seeds();

// The columns of `branches`, in table order.
const QStringList& columns();

// The table, its unique index on `number`, one insert per seeded option, then its
// three outbox triggers watching `pushedColumns` (made after the inserts, so the
// seeds never reach the outbox).
QStringList v50Statements(const QStringList& pushedColumns);

} // namespace BranchSeed
