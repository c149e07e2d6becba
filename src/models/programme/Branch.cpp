/*
 * Gives option numbers their decoding, order and hash. The order comes from the shared catalogue,
 * so it can change when the catalogue is reloaded, while equality and hash depend on the number
 * alone.
 */
#include "models/programme/Branch.h"

#include <QHashFunctions>

#include "models/common/DataCorruptedError.h"
#include "models/programme/BranchCatalog.h"

Branch Branch::decode(qint64 value)
{
    if (value < 1) {
        throw DataCorruptedError(QStringLiteral("option %1").arg(value));
    }
    return Branch { int(value) };
}

QList<Branch> Branch::allCases()
{
    QList<Branch> out;
    // Iterates over a copy, so the catalogue's lock is already released here.
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        out.append(Branch { info.number });
    }
    return out;
}

bool Branch::operator<(const Branch& other) const
{
    // Two lookups, one after the other: the lock is never held across both.
    const BranchInfo a = BranchCatalog::current().info(number);
    const BranchInfo b = BranchCatalog::current().info(other.number);
    if (a.sortOrder != b.sortOrder) {
        return a.sortOrder < b.sortOrder;
    }
    return number < other.number;
}

size_t qHash(const Branch& branch, size_t seed) noexcept
{
    // Hashes the one field that `==` compares, so equal values hash alike.
    return ::qHash(branch.number, seed);
}
