/*
 * Works out which records count as local-only: those entered in the local_only table and those
 * that reach such a record by following foreign keys upwards. The upward walk collects a row's
 * ancestors, their marks are looked up, and a rule that needs no database gives the verdict. A
 * second search runs downwards through cascading keys and puts the same question to each child row
 * it finds. The walks are costly, so the queries built on them first check that there are marks at
 * all. Results are not cached: each call reads the schema and the rows afresh.
 */
#include "services/sync/LocalOnly.h"

#include <QHash>

#include "db/Record.h"

namespace LocalOnlyRules {

QString recordKey(const QString& table, const QString& id)
{
    // The table is part of the key because two tables may hold the same id.
    return table + QLatin1Char(':') + id;
}

// Looks only one level deep: `parents` must already list every ancestor that should count, as
// walkAncestors() collects them.
bool isLocalOnly(
    const QString& table, const QString& id, const QSet<QString>& marked, const QList<LocalOnlyAncestor>& parents)
{
    if (marked.contains(recordKey(table, id))) {
        return true;
    }
    for (const LocalOnlyAncestor& parent : parents) {
        if (marked.contains(recordKey(parent.table, parent.id))) {
            return true;
        }
    }
    return false;
}

} // namespace LocalOnlyRules

namespace LocalOnly {

namespace {

// Every table is followed, synchronised or not. A name read from the schema reaches
// SQL only quoted, and only when it names a table the file holds (a foreign key may
// name one it does not).
bool followable(Database& db, const QString& table)
{
    return db.tableExists(table);
}

QString selectAllFrom(const QString& table)
{
    return QStringLiteral("SELECT * FROM ") + quoteIdentifier(table);
}

std::optional<Row> rowById(Database& db, const QString& table, const QString& id)
{
    return db.fetchOne(selectAllFrom(table) + QStringLiteral(" WHERE id = ?"), { id });
}

// One foreign key of a table; a composite key has several column pairs.
struct ForeignKey
{
    QString parent;
    QList<std::pair<QString, QString>> columns; // (child column, parent column)
};

QList<ForeignKey> foreignKeys(Database& db, const QString& table)
{
    const QList<Row> rows = db.fetchAll(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), { table });
    QList<qint64> order;
    QHash<qint64, ForeignKey> byId;
    for (const Row& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        if (!byId.contains(id)) {
            order.append(id);
            byId.insert(id, ForeignKey { row.value(QStringLiteral("table")).toString(), {} });
        }
        const QVariant to = row.value(QStringLiteral("to"));
        // "to" is NULL when the key's declaration names no parent column; the parent's "id" is
        // then assumed.
        byId[id].columns.append(
            { row.value(QStringLiteral("from")).toString(), to.isValid() ? to.toString() : QStringLiteral("id") });
    }
    QList<ForeignKey> keys;
    for (qint64 id : order) {
        keys.append(byId.value(id));
    }
    return keys;
}

// Goes depth first to the parent of each foreign key, then to that parent's own parents, and
// appends each record once. `visited` is shared by the whole walk, which keeps it finite when
// records refer to each other in a circle. The starting row is not entered in it, so in such a
// circle it can turn up among its own ancestors.
void walkAncestors(
    Database& db, const QString& table, const Row& row, QList<LocalOnlyAncestor>& ancestors, QSet<QString>& visited)
{
    for (const ForeignKey& key : foreignKeys(db, table)) {
        if (!followable(db, key.parent)) {
            continue;
        }
        QStringList conditions;
        QVariantList args;
        bool complete = true;
        for (const auto& [from, to] : key.columns) {
            const QVariant value = row.value(from);
            // A NULL in any column means the key refers to no row, so the whole key is dropped,
            // not matched on its remaining columns.
            if (!row.hasColumn(from) || !value.isValid()) {
                complete = false;
                break;
            }
            conditions.append(quoteIdentifier(to) + QStringLiteral(" = ?"));
            args.append(value);
        }
        if (!complete) {
            continue;
        }
        const std::optional<Row> parentRow = db.fetchOne(
            selectAllFrom(key.parent) + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")), args);
        // The reference may point at a row that is not stored; the path ends there.
        if (!parentRow) {
            continue;
        }
        const QVariant parentId = parentRow->value(QStringLiteral("id"));
        if (!parentId.isValid()) {
            continue;
        }
        const QString recordKey = LocalOnlyRules::recordKey(key.parent, parentId.toString());
        if (visited.contains(recordKey)) {
            continue;
        }
        // Entered before the recursion, or a circular reference would recurse without end.
        visited.insert(recordKey);
        ancestors.append({ key.parent, parentId.toString() });
        walkAncestors(db, key.parent, *parentRow, ancestors, visited);
    }
}

// Returns true at the first local-only row found beneath `row`. `visited` spares rows reachable by
// several paths a second descent, and the depth limit bounds the recursion: depths 0 to 31 are
// searched, and a call at 32 answers false.
bool searchDescendants(Database& db, const QString& table, const Row& row, QSet<QString>& visited, int depth)
{
    if (depth > 31) {
        return false;
    }
    // SQLite lists only the keys a table declares, not those pointing at it, so the key list of
    // every table is joined in and filtered by parent. Only ON DELETE CASCADE keys count: these
    // are the rows that would be deleted together with the parent.
    const QList<Row> references
        = db.fetchAll(QStringLiteral("SELECT m.name AS child, f.\"from\" AS col, COALESCE(f.\"to\", 'id') AS target\n"
                                     "FROM sqlite_master m, pragma_foreign_key_list(m.name) f\n"
                                     "WHERE m.type = 'table' AND f.\"table\" = ? AND upper(f.on_delete) = 'CASCADE'"),
            { table });
    for (const Row& reference : references) {
        const QString child = reference.value(QStringLiteral("child")).toString();
        const QString column = reference.value(QStringLiteral("col")).toString();
        const QString target = reference.value(QStringLiteral("target")).toString();
        const QVariant value = row.value(target);
        if (!row.hasColumn(target) || !value.isValid() || !followable(db, child)) {
            continue;
        }
        const QList<Row> children = db.fetchAll(
            selectAllFrom(child) + QStringLiteral(" WHERE ") + quoteIdentifier(column) + QStringLiteral(" = ?"),
            { value });
        for (const Row& childRow : children) {
            // Asked before the id is looked at, so a row without an id, such as one of a link
            // table, can still give true. The question covers all the child's ancestors, not only
            // the path taken here: a child is also found through a marked parent in another table.
            if (isLocalOnly(db, child, childRow)) {
                return true;
            }
            const QVariant childId = childRow.value(QStringLiteral("id"));
            // Without an id the row cannot be entered in `visited`, so the search does not go
            // below it.
            if (!childId.isValid()) {
                continue;
            }
            const QString key = LocalOnlyRules::recordKey(child, childId.toString());
            if (visited.contains(key)) {
                continue;
            }
            visited.insert(key);
            if (searchDescendants(db, child, childRow, visited, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool hasMarks(Database& db)
{
    return db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM local_only)")).toLongLong() != 0;
}

bool isMarked(Database& db, const QString& table, const QString& id)
{
    return db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM local_only WHERE entity = ? AND record_id = ?)"),
                 { table, id })
               .toLongLong()
        != 0;
}

void mark(Database& db, const QString& table, const QStringList& ids)
{
    for (const QString& id : ids) {
        // A mark that conflicts with a stored one is skipped, so the list may contain ids already
        // marked.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO local_only (entity, record_id) VALUES (?, ?)"), { table, id });
    }
}

void unmark(Database& db, const QString& table, const QStringList& ids)
{
    for (const QString& id : ids) {
        db.execute(QStringLiteral("DELETE FROM local_only WHERE entity = ? AND record_id = ?"), { table, id });
    }
}

// Gives the table that the foreign key on `column` points to, taking the first key listed if
// several use the column, and nothing if none does.
std::optional<QString> parentTable(Database& db, const QString& of, const QString& column)
{
    const QList<Row> rows = db.fetchAll(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), { of });
    for (const Row& row : rows) {
        if (row.value(QStringLiteral("from")).toString() == column) {
            return row.value(QStringLiteral("table")).toString();
        }
    }
    return std::nullopt;
}

// Collects the ancestors, looks up the marks on them and on the row itself, then removes those in
// `ignoring` before deciding. This answers how the row would stand without certain marks: a row
// whose only marked ancestor is listed there gives false. The entries of `ignoring` must have the
// form recordKey() builds.
bool isLocalOnly(Database& db, const QString& table, const Row& row, const QSet<QString>& ignoring)
{
    if (!hasMarks(db)) {
        return false;
    }
    QList<LocalOnlyAncestor> ancestors;
    QSet<QString> visited;
    walkAncestors(db, table, row, ancestors, visited);
    const QVariant idValue = row.value(QStringLiteral("id"));
    const QString ownId = idValue.isValid() ? idValue.toString() : QString();

    // Kept apart from `ancestors` because the rule below takes the row itself and its ancestors
    // separately. A row without an id is judged by its ancestors alone.
    QList<LocalOnlyAncestor> candidates = ancestors;
    if (!ownId.isEmpty()) {
        candidates.append({ table, ownId });
    }
    QSet<QString> marked;
    for (const LocalOnlyAncestor& candidate : candidates) {
        if (isMarked(db, candidate.table, candidate.id)) {
            marked.insert(LocalOnlyRules::recordKey(candidate.table, candidate.id));
        }
    }
    marked.subtract(ignoring);
    return LocalOnlyRules::isLocalOnly(table, ownId, marked, ancestors);
}

bool isLocalOnly(Database& db, const QString& table, const QString& id)
{
    const std::optional<Row> row = rowById(db, table, id);
    if (row) {
        return isLocalOnly(db, table, *row);
    }
    // With no stored row there are no foreign keys to follow, so only the record's own mark can
    // count.
    return isMarked(db, table, id);
}

QSet<QString> localIds(Database& db, const QString& table)
{
    if (!hasMarks(db)) {
        return {};
    }
    QSet<QString> ids;
    // Reads the whole table and walks the ancestors of each row, so the cost grows with the table;
    // the overload taking `among` looks up only the ids given.
    for (const Row& row : db.fetchAll(selectAllFrom(table))) {
        const QVariant id = row.value(QStringLiteral("id"));
        if (id.isValid() && isLocalOnly(db, table, row)) {
            ids.insert(id.toString());
        }
    }
    return ids;
}

QSet<QString> localIds(Database& db, const QString& table, const QStringList& among)
{
    if (!hasMarks(db)) {
        return {};
    }
    QSet<QString> ids;
    for (const QString& id : among) {
        const std::optional<Row> row = rowById(db, table, id);
        // An id that is not stored still counts when it is marked, whereas the overload above sees
        // stored rows only.
        if (row ? isLocalOnly(db, table, *row) : isMarked(db, table, id)) {
            ids.insert(id);
        }
    }
    return ids;
}

bool hasLocalOnlyDescendant(Database& db, const QString& table, const QString& id)
{
    if (!hasMarks(db)) {
        return false;
    }
    const std::optional<Row> row = rowById(db, table, id);
    if (!row) {
        return false;
    }
    // The starting record counts as visited from the outset, so a circle of cascading keys does
    // not search beneath it twice.
    QSet<QString> visited { LocalOnlyRules::recordKey(table, id) };
    return searchDescendants(db, table, *row, visited, 0);
}

} // namespace LocalOnly
