/*
 * Reads table rows as JSON objects limited to the pushed columns, and answers two small questions
 * about sync state and portraits. Rows are fetched by one column's value; when asked to, and only
 * if marks exist, the reader also leaves out local-only records. Table and column names are quoted
 * into the SQL text, while values are bound as parameters.
 */
#include "db/Database.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace SyncExchange {

// Doubles inner quotes so that the name stays one SQL identifier: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString out = identifier;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// A missing row, or a value other than "1", counts as false.
bool fullNext(Database& db)
{
    const QVariant value = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'full_next'"));
    return value.isValid() && value.toString() == QLatin1String("1");
}

QJsonObject rowToDict(const Row& row)
{
    QJsonObject out;
    const QStringList& names = row.names();
    for (int i = 0; i < row.size(); ++i) {
        switch (row.kindAt(i)) {
        case ValueKind::Null:
            out.insert(names.at(i), QJsonValue::Null);
            break;
        case ValueKind::Integer:
            out.insert(names.at(i), QJsonValue(row.integerAt(i)));
            break;
        case ValueKind::Real:
            out.insert(names.at(i), QJsonValue(row.realAt(i)));
            break;
        case ValueKind::Text:
            out.insert(names.at(i), QJsonValue(row.textAt(i)));
            break;
        // The key is left out altogether, unlike a NULL column, which is sent as an explicit null.
        case ValueKind::Blob:
        case ValueKind::Other:
            break;
        }
    }
    return out;
}

QList<QJsonObject> fetchRows(
    Database& db, const SyncTable& table, const QString& column, const QString& equals, bool dropLocalOnly)
{
    // Throws for a table without columns; while a push batch is being built on this thread, the
    // list comes from that batch's cache.
    const QStringList columns = pushedColumnNames(db, table);
    QList<QJsonObject> out;
    if (dropLocalOnly && LocalOnly::hasMarks(db)) {
        const QList<Row> rows = db.fetchAll(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quoted(table.name), quoted(column)), { equals });
        for (const Row& row : rows) {
            if (LocalOnly::isLocalOnly(db, table.name, row)) {
                continue;
            }
            // The local-only check is given the full row, so the columns that are not pushed can
            // be removed only after it.
            QJsonObject dict = rowToDict(row);
            for (const QString& name : row.names()) {
                if (!columns.contains(name)) {
                    dict.remove(name);
                }
            }
            out.append(dict);
        }
        return out;
    }
    QStringList selected;
    for (const QString& name : columns) {
        selected.append(quoted(name));
    }
    const QList<Row> rows
        = db.fetchAll(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                          .arg(selected.join(QStringLiteral(", ")), quoted(table.name), quoted(column)),
            { equals });
    out.reserve(rows.size());
    for (const Row& row : rows) {
        out.append(rowToDict(row));
    }
    return out;
}

// IS NOT treats NULL as an ordinary value: two NULLs give 0, a hash against NULL gives 1. If the
// record does not exist there is no value, and the result is false.
bool portraitPending(Database& db, const QString& table, const QString& id)
{
    const QVariant value = db.fetchValue(
        QStringLiteral("SELECT photo_hash IS NOT photo_local_hash FROM %1 WHERE id = ?").arg(quoted(table)), { id });
    return value.isValid() && value.toLongLong() == 1;
}

} // namespace SyncExchange
