#include "services/join/JoinWorkTables.h"

#include <QLocale>

#include "db/Row.h"
#include "models/join/JoinValues.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace {

// The text of a value read straight from a statement, by the join's one text rule.
std::optional<QString> textAt(const RowValues& row, int index)
{
    switch (row.kindAt(index)) {
    case ValueKind::Integer:
        return QString::number(row.integerAt(index));
    case ValueKind::Real:
        return JoinService::text(QVariant(row.realAt(index)));
    case ValueKind::Text:
        return row.textAt(index);
    case ValueKind::Other:
        return JoinService::text(row.valueAt(index));
    default:
        return std::nullopt;
    }
}

} // namespace

namespace WorkTables {

QList<QStringList> uniqueIndexes(Database& db, const QString& table, bool withPrimaryKey)
{
    QList<QStringList> out;
    const QList<Row> indexes
        = db.fetchAll(QStringLiteral("SELECT name, origin FROM pragma_index_list(?) WHERE \"unique\" = 1"), { table });
    for (const Row& index : indexes) {
        if (!withPrimaryKey && index.at(1).toString() == QLatin1String("pk")) {
            continue;
        }
        out.append(db.fetchStrings(QStringLiteral("SELECT name FROM pragma_index_info(?)"), { index.at(0) }));
    }
    return out;
}

QStringList uniqueColumns(Database& db, const QString& table)
{
    QStringList out;
    for (const QStringList& columns : uniqueIndexes(db, table, false)) {
        if (columns.size() == 1) {
            out.append(columns.first());
        }
    }
    return out;
}

std::vector<WorkTable> read(Database& db, const ServerChanges&)
{
    const QStringList names = db.fetchStrings(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'\n"
                       "  AND name NOT IN ('qb_migrations', 'sync_outbox', 'sync_state', 'local_only')"));
    std::vector<WorkTable> tables;
    tables.reserve(names.size());
    for (const QString& name : names) {
        WorkTable t;
        t.name = name;
        const SyncTable* synced = SyncTables::find(name);
        t.synced = synced != nullptr;
        if (synced && synced->importRule.isPivot()) {
            t.pivot = true;
            t.pivotParent = synced->importRule.parent();
        }
        QHash<QString, bool> notNull;
        QStringList columns;
        for (const Row& column :
            db.fetchAll(QStringLiteral("SELECT name, \"notnull\" FROM pragma_table_info(?)"), { name })) {
            columns.append(column.at(0).toString());
            notNull.insert(columns.last(), column.at(1).toLongLong() != 0);
        }
        for (const Row& fk :
            db.fetchAll(QStringLiteral("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?)"), { name })) {
            const QString column = fk.at(0).toString();
            t.fks.append(JoinService::ForeignKey { name, column, fk.at(1).toString(), notNull.value(column, false) });
        }
        t.uniqueIndexes = uniqueIndexes(db, name, false);
        t.allUniqueIndexes = uniqueIndexes(db, name, true);
        QStringList stored;
        const auto keep = [&](const QString& column) {
            if (columns.contains(column) && !t.pos.contains(column)) {
                t.pos.insert(column, int(stored.size()));
                stored.append(column);
            }
        };
        keep(QStringLiteral("id"));
        for (const JoinService::ForeignKey& fk : t.fks) {
            keep(fk.column);
        }
        for (const QStringList& index : t.allUniqueIndexes) {
            for (const QString& column : index) {
                keep(column);
            }
        }
        if (t.pivot) {
            keep(t.pivotParent);
        }
        // Keys whose column is missing from the table cannot hold a value.
        QList<JoinService::ForeignKey> present;
        for (const JoinService::ForeignKey& fk : t.fks) {
            if (t.pos.contains(fk.column)) {
                present.append(fk);
                t.fkPos.append(t.pos.value(fk.column));
            }
        }
        t.fks = present;
        QList<QStringList> complete;
        for (const QStringList& index : t.allUniqueIndexes) {
            bool all = !index.isEmpty();
            for (const QString& column : index) {
                all = all && t.pos.contains(column);
            }
            if (all) {
                complete.append(index);
            }
        }
        t.allUniqueIndexes = complete;
        t.idPos = t.pos.value(QStringLiteral("id"), -1);
        if (!stored.isEmpty()) {
            QStringList select;
            for (const QString& column : stored) {
                select.append(SyncExchange::quoted(column));
            }
            const int width = int(stored.size());
            db.visitRows(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                    + SyncExchange::quoted(name),
                {},
                [&t, width](const RowValues& row) {
                    WorkRow values(width);
                    for (int i = 0; i < width; ++i) {
                        values[i] = textAt(row, i);
                    }
                    if (t.idPos >= 0 && values[t.idPos]) {
                        t.byId.insert(*values[t.idPos], int(t.rows.size()));
                    }
                    t.rows.push_back(std::move(values));
                    return true;
                });
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

} // namespace WorkTables
