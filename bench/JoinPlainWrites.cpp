/*
 * Writes the outcome of a planned join into a database with plain SQL in one transaction, then
 * sums up whole databases so that two of them can be compared. The work comes in already decided
 * (matches, drops, marks, queue), and the snapshot brings the server's rows. Pairs of local
 * duplicate and server twin go into temp.moves, which the later set-based steps read. The order
 * matters: the duplicates' unique values are set aside, the server's rows go in, references move
 * onto them, and only then are the duplicates deleted. The outbox is filled last.
 */
#include "JoinPlainWrites.h"

#include <memory>
#include <unordered_map>

#include <QHash>
#include <QJsonObject>

#include "db/Database.h"
#include "db/Statement.h"
#include "services/sync/JoinSnapshot.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinPlainWrites {

namespace {

using SyncExchange::quoted;

// Statements compiled once and run again for every row of their shape.
class Statements
{
public:
    explicit Statements(Database& db)
        : m_db(db)
    {
    }
    Statement& operator()(const QString& sql)
    {
        // The key is the whole SQL text, so changing values must be bound and not written into the
        // text, or each would compile a statement of its own.
        std::unique_ptr<Statement>& slot = m_kept[sql];
        if (!slot) {
            slot = std::make_unique<Statement>(m_db, sql);
        }
        // The map holds pointers, so this reference stays valid when later statements make the map
        // grow.
        return *slot;
    }
    void run(const QString& sql, const QVariantList& values)
    {
        Statement& statement = (*this)(sql);
        // SQLite numbers parameters from 1, the list from 0. A text that uses ?1 several times
        // still takes a single value.
        for (int i = 0; i < values.size(); ++i) {
            statement.bindValue(i + 1, values.at(i));
        }
        statement.run();
    }

private:
    Database& m_db;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_kept;
};

// Binds by the type the value has once converted for the database, so that integers, reals and
// nulls are stored as such and not as text. What is none of these is bound as the JSON value's own
// string.
void bindJson(Statement& statement, int index, const QJsonValue& value)
{
    const QVariant v = SyncExchange::toDatabaseValue(value);
    if (v.isNull()) {
        statement.bindNull(index);
    } else if (v.typeId() == QMetaType::LongLong) {
        statement.bindInteger(index, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        statement.bindReal(index, v.toDouble());
    } else {
        statement.bindText(index, value.toString());
    }
}

// The server's rows: parents before children, each shape (table and columns) compiled
// once. A record's rows replace it; a parent's link set replaces the links it had.
void insertServerRows(Database& db, Statements& statements, const JoinSnapshot& snapshot)
{
    // Kept apart from `statements` so that a row of a known shape needs only its short key, and
    // not its whole SQL text built again.
    std::unordered_map<QString, std::unique_ptr<Statement>> shapes;
    const auto insert = [&](const SyncTable& table, const QJsonObject& row) {
        QStringList columns = row.keys();
        // Columns the server does not own are left out of both the insert and the update, so a
        // local row that is updated keeps its own values in them.
        columns.removeIf([&table](const QString& c) { return table.localOnly.contains(c); });
        // QJsonObject gives its keys sorted, so rows with the same columns share one key, such as
        // "courses|code,id,name". A row with one column fewer gets a statement of its own.
        const QString key = table.name + QLatin1Char('|') + columns.join(QLatin1Char(','));
        std::unique_ptr<Statement>& slot = shapes[key];
        if (!slot) {
            QStringList names;
            QStringList marks;
            QStringList sets;
            for (const QString& column : columns) {
                names.append(quoted(column));
                marks.append(QStringLiteral("?"));
                if (column != QLatin1String("id")) {
                    sets.append(quoted(column) + QStringLiteral(" = excluded.") + quoted(column));
                }
            }
            // A link row replaces whatever it clashes with. A record is updated in place on its id
            // alone, so a clash on another unique column is an error that undoes the whole write.
            const bool pivot = table.importRule.isPivot();
            slot = std::make_unique<Statement>(db,
                QStringLiteral("INSERT %1 INTO %2 (%3) VALUES (%4)")
                        .arg(pivot ? QStringLiteral("OR REPLACE") : QString(),
                            quoted(table.name),
                            names.join(','),
                            marks.join(','))
                    + (pivot ? QString() : QStringLiteral(" ON CONFLICT(\"id\") DO UPDATE SET ") + sets.join(',')));
        }
        int index = 1;
        // Same order as the marks of the statement, since both walk `columns`.
        for (const QString& column : columns) {
            bindJson(*slot, index++, row.value(column));
        }
        slot->run();
    };
    for (const SyncTable& table : SyncTables::all()) {
        if (table.importRule.isPivot()) {
            const QString clear = QStringLiteral("DELETE FROM ") + quoted(table.name) + QStringLiteral(" WHERE ")
                + quoted(table.importRule.parent()) + QStringLiteral(" = ?");
            const auto sets = snapshot.changes.pivots.value(table.name);
            for (auto set = sets.cbegin(); set != sets.cend(); ++set) {
                // The clearing runs once per parent, before its links. A parent sent with an empty
                // list therefore ends with no links at all.
                statements.run(clear, { set.key() });
                for (const QJsonObject& link : set.value()) {
                    insert(table, link);
                }
            }
            // Link tables take their rows from `pivots` only; the loop below is for records.
            continue;
        }
        for (const QJsonObject& row : snapshot.changes.rows.value(table.name)) {
            // Level settings and options are known by their key: the server's one takes
            // the place of a local one under another id that waits for nothing.
            if (table.name == QLatin1String("year_level_groups")) {
                // Runs before the insert, so that the old row no longer holds the key. The row of
                // the same id is spared, as the insert updates it.
                statements.run(QStringLiteral("DELETE FROM year_level_groups WHERE year_id = ? AND branch = ? AND "
                                              "level = ? AND id <> ? AND NOT EXISTS (SELECT 1 FROM sync_outbox o "
                                              "WHERE o.entity = 'year_level_groups' AND o.record_id = "
                                              "year_level_groups.id)"),
                    { SyncExchange::toDatabaseValue(row.value(QLatin1String("year_id"))),
                        SyncExchange::toDatabaseValue(row.value(QLatin1String("branch"))),
                        SyncExchange::toDatabaseValue(row.value(QLatin1String("level"))),
                        row.value(QLatin1String("id")).toString() });
                // The deletion above does not look at the marks, so those whose record is gone are
                // removed here.
                statements.run(QStringLiteral("DELETE FROM local_only WHERE entity = 'year_level_groups' AND "
                                              "record_id NOT IN (SELECT id FROM year_level_groups)"),
                    {});
            } else if (table.name == QLatin1String("branches")) {
                // Unlike the level settings, a branch marked in local_only is kept, so no mark can
                // lose its record here.
                statements.run(QStringLiteral("DELETE FROM branches WHERE number = ? AND id <> ? AND NOT EXISTS "
                                              "(SELECT 1 FROM sync_outbox o WHERE o.entity = 'branches' AND "
                                              "o.record_id = branches.id) AND NOT EXISTS (SELECT 1 FROM local_only "
                                              "l WHERE l.entity = 'branches' AND l.record_id = branches.id)"),
                    { SyncExchange::toDatabaseValue(row.value(QLatin1String("number"))),
                        row.value(QLatin1String("id")).toString() });
            }
            insert(table, row);
        }
    }
}

// Drops the non-unique indexes of the tables the snapshot sends 10,000 rows or more of, and
// gives the statements that make them again.
QStringList dropBulkIndexes(Database& db, const JoinSnapshot& snapshot)
{
    QStringList remake;
    for (auto it = snapshot.changes.rows.cbegin(); it != snapshot.changes.rows.cend(); ++it) {
        // Counted per table on records only, not on link sets: 9,999 rows keep their indexes,
        // 10,000 lose them.
        if (it->size() < 10000) {
            continue;
        }
        // Unique indexes stay, because ON CONFLICT needs the one on id and the others guard the
        // rows. Indexes without SQL text are those SQLite made for constraints, which cannot be
        // dropped. The list is read whole before the first drop.
        const QList<Row> indexes
            = db.fetchAll(QStringLiteral("SELECT m.name, m.sql FROM sqlite_master m JOIN pragma_index_list(?) l ON "
                                         "l.name = m.name WHERE m.type = 'index' AND m.sql IS NOT NULL AND "
                                         "l.\"unique\" = 0"),
                { it.key() });
        for (const Row& index : indexes) {
            db.execute(QStringLiteral("DROP INDEX ") + quoted(index.at(0).toString()));
            // SQLite keeps the CREATE statement as it was written, so running it again gives the
            // same index under the same name.
            remake.append(index.at(1).toString());
        }
    }
    return remake;
}

// Tells whether some index has the column in first place, the only place that serves a lookup by
// this column alone: an index on (year_id, branch) counts for year_id but not for branch.
bool leadsAnIndex(Database& db, const QString& table, const QString& column)
{
    return db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM pragma_index_list(?) l, "
                                        "pragma_index_info(l.name) i WHERE i.seqno = 0 AND i.name = ?)"),
                 { table, column })
               .toLongLong()
        != 0;
}

// The pivot tables whose link sets hang from a record of `parent`.
QStringList pivotsOf(const JoinService::Work& work, const QString& parent)
{
    QStringList out;
    for (const SyncTable& table : SyncTables::all()) {
        if (!table.importRule.isPivot()) {
            continue;
        }
        for (const JoinService::ForeignKey& fk : work.fks.value(table.name)) {
            // Only the column that owns the link set counts. A pivot table that refers to `parent`
            // through its other column is not listed.
            if (fk.column == table.importRule.parent() && fk.parent == parent) {
                out.append(table.name);
                break;
            }
        }
    }
    return out;
}

// Every reference to a local duplicate moves onto its server twin (a link set only goes,
// the server's set replaces it), then what still points at the duplicate goes.
void moveReferences(Database& db, Statements& statements, const JoinService::Work& work)
{
    // Needs temp.moves filled and the server's rows already in. Keys of child tables this database
    // lacks are skipped.
    const QList<JoinService::ForeignKey> keys = work.sortedForeignKeys();
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        const QString locals = QStringLiteral("(SELECT local FROM temp.moves WHERE tbl = ?1)");
        for (const JoinService::ForeignKey& fk : keys) {
            if (fk.parent != it.key() || !db.tableExists(fk.child)) {
                continue;
            }
            const SyncTable* child = SyncTables::find(fk.child);
            // True only for the column that owns the set. The other column of the same pivot table
            // is moved like an ordinary reference, so the links of other owners follow to the
            // twin.
            const bool pivotSet = child && child->importRule.isPivot() && child->importRule.parent() == fk.column;
            const QString column = quoted(fk.column);
            if (!pivotSet) {
                // OR IGNORE leaves a row as it is when moving it would break a unique constraint,
                // for instance when the twin already has the same link. That row still points at
                // the duplicate, and the DELETE below takes it.
                statements.run(QStringLiteral("UPDATE OR IGNORE ") + quoted(fk.child) + QStringLiteral(" SET ") + column
                        + QStringLiteral(" = (SELECT server FROM temp.moves WHERE tbl = ?1 AND local = ")
                        + quoted(fk.child) + QLatin1Char('.') + column + QStringLiteral(") WHERE ") + column
                        + QStringLiteral(" IN ") + locals,
                    { it.key() });
            }
            statements.run(QStringLiteral("DELETE FROM ") + quoted(fk.child) + QStringLiteral(" WHERE ") + column
                    + QStringLiteral(" IN ") + locals,
                { it.key() });
        }
        if (db.tableExists(QStringLiteral("reports"))) {
            // Reports hold ids inside JSON text, which no foreign key describes, so each pair is
            // replaced in the text itself.
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                if (it.key() == QLatin1String("academic_years")) {
                    statements.run(QStringLiteral("UPDATE reports SET year_id = ? WHERE year_id = ?"),
                        { pair.value(), pair.key() });
                }
                // The instr tests limit the update to reports that mention the id, so the others
                // are not rewritten.
                statements.run(QStringLiteral("UPDATE reports SET criteria_json = REPLACE(criteria_json, ?1, ?2), "
                                              "metric_params_json = REPLACE(metric_params_json, ?1, ?2) WHERE "
                                              "instr(criteria_json, ?1) > 0 OR instr(metric_params_json, ?1) > 0"),
                    { pair.key(), pair.value() });
            }
        }
    }
}

} // namespace

// All or nothing: an exception from any step rolls everything back and is thrown on to the caller.
// No transaction may be open on `db`, since BEGIN fails inside another.
void write(Database& db, const JoinSnapshot& snapshot, const JoinService::Work& work, const QString& serverURL)
{
    Statements statements(db);
    db.execute(QStringLiteral("BEGIN"));
    try {
        // The flag is up while records are written and down again before the outbox is filled.
        // Being part of the transaction, it also returns to its old value on a rollback.
        db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        for (auto it = work.dropped.cbegin(); it != work.dropped.cend(); ++it) {
            for (const QString& id : it.value()) {
                // A dropped record goes together with its outbox entry and its local_only mark, so
                // that neither names a record that no longer exists.
                statements.run(
                    QStringLiteral("DELETE FROM ") + quoted(it.key()) + QStringLiteral(" WHERE id = ?"), { id });
                statements.run(
                    QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ?"), { it.key(), id });
                statements.run(
                    QStringLiteral("DELETE FROM local_only WHERE entity = ? AND record_id = ?"), { it.key(), id });
            }
        }
        // The pairs of local duplicate and server twin, keyed for both directions.
        db.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS moves (tbl TEXT, local TEXT, server TEXT, "
                                  "PRIMARY KEY (tbl, local))"));
        // A temporary table lasts as long as the connection, so pairs of an earlier call have to
        // be cleared.
        db.execute(QStringLiteral("DELETE FROM temp.moves"));
        for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                // The key allows one twin per local record, but several local records may share
                // the same twin.
                statements.run(
                    QStringLiteral("INSERT INTO temp.moves VALUES (?, ?, ?)"), { it.key(), pair.key(), pair.value() });
            }
        }
        db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.moves_server ON moves (tbl, server)"));
        // The duplicates' unique values set aside, so that the server's rows fit.
        for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
            // Finds the unique indexes that the server's row and its local duplicate could clash
            // on while both are in the table.
            const QList<Row> indexes = db.fetchAll(
                QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1"), { it.key() });
            for (const Row& index : indexes) {
                const QStringList columns = db.fetchStrings(
                    QStringLiteral("SELECT name FROM pragma_index_info(?)"), { index.value(QStringLiteral("name")) });
                // Only indexes of a single column are handled, and the id is left alone because
                // temp.moves refers to it.
                if (columns.size() != 1 || columns.first() == QLatin1String("id")) {
                    continue;
                }
                const QString column = quoted(columns.first());
                // Adding the record's own id keeps the values distinct: code MATH1 of record 42
                // becomes "MATH1 ⟨42⟩", which frees MATH1 for the twin. A NULL stays NULL. The
                // altered rows are deleted further down.
                db.execute(QStringLiteral("UPDATE ") + quoted(it.key()) + QStringLiteral(" SET ") + column
                        + QStringLiteral(" = ") + column
                        + QStringLiteral(" || ' \u27E8' || id || '\u27E9' WHERE id IN (SELECT local FROM temp.moves "
                                         "WHERE tbl = ?)"),
                    { it.key() });
            }
        }
        // The plain indexes of the tables written in bulk made again once their rows are in.
        const QStringList remade = dropBulkIndexes(db, snapshot);
        insertServerRows(db, statements, snapshot);
        // Done before the search for missing reference indexes below, which would otherwise take
        // these for absent and build second ones.
        for (const QString& sql : remade) {
            db.execute(sql);
        }
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?)"),
            { QString::number(snapshot.cursor) });
        db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'full_next'"));
        // Each moved reference column indexed for the time of the write: every deleted
        // duplicate makes SQLite look for the rows still referring to it.
        QStringList made;
        for (const JoinService::ForeignKey& fk : work.sortedForeignKeys()) {
            // Only columns that refer to a table with matches and lead no index yet get one; the
            // rest are already quick to search or are not searched.
            if (!work.matches.contains(fk.parent) || !db.tableExists(fk.child)
                || leadsAnIndex(db, fk.child, fk.column)) {
                continue;
            }
            // Numbered by those made so far: plain_move_1, plain_move_2. They are dropped before
            // the commit, and a rollback removes them too.
            const QString name = QStringLiteral("plain_move_%1").arg(made.size() + 1);
            db.execute(QStringLiteral("CREATE INDEX ") + quoted(name) + QStringLiteral(" ON ") + quoted(fk.child)
                + QStringLiteral(" (") + quoted(fk.column) + QLatin1Char(')'));
            made.append(name);
        }
        for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
            // Checked before anything is moved: a reference sent to an absent twin would point at
            // nothing.
            const qint64 missing = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM temp.moves m WHERE m.tbl = ? "
                                                                "AND NOT EXISTS (SELECT 1 FROM ")
                                             + quoted(it.key()) + QStringLiteral(" t WHERE t.id = m.server)"),
                                         { it.key() })
                                       .toLongLong();
            if (missing != 0) {
                throw std::runtime_error("a matched server record is missing");
            }
            // Columns the server never sends follow onto the server's record.
            const SyncTable* table = SyncTables::find(it.key());
            if (!table) {
                continue;
            }
            const QStringList present
                = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { it.key() });
            for (const QString& name : table->localOnly) {
                // A listed column may not exist in this database's table, and naming it would make
                // the update fail.
                if (!present.contains(name)) {
                    continue;
                }
                const QString column = quoted(name);
                const QString t = quoted(it.key());
                // Must run while the duplicates still exist. If two of them share a twin, the one
                // with the greater id gives the value: of a1 and b2, b2's is kept.
                db.execute(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + column
                        + QStringLiteral(" = (SELECT l.") + column + QStringLiteral(" FROM temp.moves m JOIN ") + t
                        + QStringLiteral(" l ON l.id = m.local WHERE m.tbl = ?1 AND m.server = ") + t
                        + QStringLiteral(".id ORDER BY m.local DESC LIMIT 1) WHERE id IN (SELECT server FROM "
                                         "temp.moves WHERE tbl = ?1)"),
                    { it.key() });
            }
        }
        // The twins are in and checked by now, and the duplicates are still there. Deleting them
        // first would break the references or take the rows that hold them.
        moveReferences(db, statements, work);
        for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
            const QString locals = QStringLiteral(" IN (SELECT local FROM temp.moves WHERE tbl = ?1)");
            db.execute(
                QStringLiteral("DELETE FROM ") + quoted(it.key()) + QStringLiteral(" WHERE id") + locals, { it.key() });
            db.execute(QStringLiteral("DELETE FROM local_only WHERE entity = ?1 AND record_id") + locals, { it.key() });
            db.execute(
                QStringLiteral("DELETE FROM sync_outbox WHERE entity = ?1 AND record_id") + locals, { it.key() });
            // A link set is queued under the pivot table's name with its owner's id, so the
            // entries of a removed owner have to be looked for under those names too.
            for (const QString& pivot : pivotsOf(work, it.key())) {
                db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ?2 AND record_id") + locals,
                    { it.key(), pivot });
            }
        }
        // Records already marked are passed over by OR IGNORE.
        for (auto it = work.marks.cbegin(); it != work.marks.cend(); ++it) {
            for (const QString& id : it.value()) {
                statements.run(QStringLiteral("INSERT OR IGNORE INTO local_only (entity, record_id) VALUES (?, ?)"),
                    { it.key(), id });
            }
        }
        // Clearing a link means deleting the row that joins `id` and `target` in a pivot table,
        // but only emptying the column in a record, which itself stays.
        for (const JoinLink& link : work.clears) {
            const SyncTable* table = SyncTables::find(link.table);
            if (table && table->importRule.isPivot()) {
                statements.run(QStringLiteral("DELETE FROM ") + quoted(link.table) + QStringLiteral(" WHERE ")
                        + quoted(table->importRule.parent()) + QStringLiteral(" = ? AND ") + quoted(link.column)
                        + QStringLiteral(" = ?"),
                    { link.id, link.target });
            } else {
                statements.run(QStringLiteral("UPDATE ") + quoted(link.table) + QStringLiteral(" SET ")
                        + quoted(link.column) + QStringLiteral(" = NULL WHERE id = ?"),
                    { link.id });
            }
        }
        // After the server's rows, so that these counts have the last word over the ones just
        // received.
        for (auto it = work.groupCounts.cbegin(); it != work.groupCounts.cend(); ++it) {
            statements.run(
                QStringLiteral("UPDATE year_level_groups SET group_count = ? WHERE id = ?"), { it->count, it.key() });
        }
        for (const QString& name : made) {
            db.execute(QStringLiteral("DROP INDEX ") + quoted(name));
        }
        // Flags are stored as the texts 1 and 0; without a caller's teacher id the value is NULL.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?), "
                                  "('caller_teacher_id', ?), ('caller_is_admin', ?)"),
            { serverURL,
                snapshot.callerTeacherId ? QVariant(*snapshot.callerTeacherId) : QVariant(),
                snapshot.isAdmin ? QStringLiteral("1") : QStringLiteral("0") });
        db.execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
        for (auto it = work.keptLocal.cbegin(); it != work.keptLocal.cend(); ++it) {
            for (const QString& id : it.value()) {
                // Only upserts are taken out of the queue; an entry with another op stays.
                statements.run(
                    QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ? AND op = 'upsert'"),
                    { it.key(), id });
            }
        }
        // The outbox, parents first, numbered on from the last number given.
        qint64 seq
            = db.fetchValue(QStringLiteral("SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'"))
                  .toLongLong();
        const QString enqueue = QStringLiteral(
            "INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq) VALUES (?, ?, 'upsert', ?)");
        for (const SyncTable& table : SyncTables::all()) {
            // Within a table the records come before the link sets. With 40 as the last number
            // given, three entries get 41, 42 and 43, and 43 is then stored as the counter.
            for (const QMap<QString, QStringList>* ids : { &work.queue, &work.queueSets }) {
                for (const QString& id : ids->value(table.name)) {
                    statements.run(enqueue, { table.name, id, ++seq });
                }
            }
        }
        db.execute(
            QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'outbox_seq'"), { QString::number(seq) });
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // Also undoes the temporary table's rows and the dropped indexes, since SQLite's schema
        // changes are transactional.
        db.execute(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Gives each table its row count and a sum of row hashes. A sum does not depend on the order of
// its terms, so two files that received the same rows in a different order get the same digest.
Digest digestOf(Database& db)
{
    Digest out;
    // Tables of the temporary schema, such as moves, are not in sqlite_master and so do not count;
    // SQLite's own tables are left out by name.
    const QStringList tables = db.fetchStrings(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    for (const QString& table : tables) {
        // The entry is made before any row is read, so an empty table is listed too.
        TableDigest& digest = out[table];
        db.visitRows(QStringLiteral("SELECT * FROM ") + quoted(table), {}, [&digest](const RowValues& row) {
            quint64 hash = 1469598103934665603ULL;
            for (int i = 0; i < row.names().size(); ++i) {
                QByteArray bytes;
                switch (row.kindAt(i)) {
                case ValueKind::Integer:
                    bytes = QByteArray::number(row.integerAt(i));
                    break;
                case ValueKind::Real:
                    // 17 significant digits are enough to tell any two different doubles apart.
                    bytes = QByteArray::number(row.realAt(i), 'g', 17);
                    break;
                case ValueKind::Null:
                    // A mark of its own, so that NULL does not hash like an empty text.
                    bytes = QByteArrayLiteral("\x01null");
                    break;
                default:
                    bytes = row.bytesAt(i);
                    break;
                }
                // Each step multiplies what came before, so the same values in other columns give
                // another hash.
                hash = (hash ^ quint64(qHash(bytes, 0x9e3779b9U))) * 1099511628211ULL + quint64(i);
            }
            digest.rows += 1;
            // Unsigned, so an overflow wraps round the same way on both sides.
            digest.sum += hash;
            return true;
        });
    }
    return out;
}

// Compares the tables of both sides, including those only one of them has. An entry reads "grades
// 1200/1198", with the row counts of a and b; equal counts, as in 1200/1200, mean that the
// contents differ.
QStringList differences(const Digest& a, const Digest& b)
{
    QStringList out;
    QStringList names = a.keys();
    for (const QString& name : b.keys()) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    for (const QString& name : names) {
        if (a.value(name) != b.value(name)) {
            out.append(QStringLiteral("%1 %2/%3").arg(name).arg(a.value(name).rows).arg(b.value(name).rows));
        }
    }
    return out;
}

} // namespace JoinPlainWrites
