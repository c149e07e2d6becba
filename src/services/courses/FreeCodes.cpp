/*
 * Finds a free numbered code by probing the table one candidate at a time, each in its own queued
 * read, until a count comes back zero.
 */
#include "services/courses/FreeCodes.h"

#include "db/Database.h"
#include "services/core/DatabaseService.h"

namespace FreeCodes {

QCoro::Task<QString> next(DatabaseService& database, QString base, QString table)
{
    // Only the two tables of the catalogue reach this, never a caller's text.
    const QString sql = table == QLatin1String("teaching_units")
        ? QStringLiteral("SELECT COUNT(*) FROM teaching_units WHERE code = ?")
        : QStringLiteral("SELECT COUNT(*) FROM courses WHERE code = ?");
    // With base "ALG" and "ALG-2" already taken, the first pass counts 1 and the second returns
    // "ALG-3".
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        auto job = [sql, candidate](Database& db) { return db.fetchValue(sql, { candidate }).toLongLong(); };
        const qint64 count = co_await database.queue().read(job);
        if (count == 0) {
            co_return QString(candidate);
        }
    }
}

} // namespace FreeCodes
