/*
 * Loads the local SQLite tables into memory for the join, reading schema facts first and rows
 * second. read asks the catalogue for each table's columns, foreign keys and unique indexes, and
 * from these picks the columns worth storing and their positions. Only when all tables are
 * described does it know which ones foreign keys point to, and those alone get an index of rows by
 * id. readRows then fills each table in one pass, with a text pool shared across them all.
 * CacheLimit stands apart and bounds the connection's page cache while such reading goes on.
 */
#include "services/join/JoinWorkTables.h"

#include <type_traits>

#include <QLocale>

#include "db/Row.h"
#include "models/join/JoinValues.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace {

// The text of a value read straight from a statement, by the join's one text rule.
std::optional<QString> textAt(const RowValues& row, int index)
{
    // Integers and texts, the common kinds, are converted directly; reals and the rest go through
    // JoinService::text. A kind without a case gives no value, which differs from an empty text.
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

// One shared copy of each text read more than once: the ids that foreign keys repeat
// down a column (a student's id in each of its grades) are allocated once.
class TextPool
{
public:
    std::optional<QString> textAt(const RowValues& row, int index)
    {
        if (row.kindAt(index) != ValueKind::Text) {
            return ::textAt(row, index);
        }
        return row.textViewAt(index).visit([this, &row, index](auto view) -> QString {
            if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
                // The lookup wraps the statement's bytes without copying them, so a repeated text
                // costs no allocation. The stored key below must be a real copy, because those
                // bytes belong to the current row and do not outlive it.
                const auto found = m_texts.constFind(QByteArray::fromRawData(view.data(), view.size()));
                if (found != m_texts.constEnd()) {
                    return found.value();
                }
                const QByteArray key(view.data(), view.size());
                return m_texts.insert(key, QString::fromUtf8(key)).value();
            } else {
                // Text in another encoding is read directly and not pooled.
                return row.textAt(index);
            }
        });
    }

private:
    QHash<QByteArray, QString> m_texts;
};

// The stored columns of every row of `t`, and its rows by id when `byId`; the texts of
// the columns but the id come from `pool`.
void readRows(Database& db, WorkTable& t, bool byId, TextPool& pool)
{
    if (t.stored.isEmpty()) {
        return;
    }
    QStringList select;
    for (const QString& column : t.stored) {
        select.append(SyncExchange::quoted(column));
    }
    const int width = int(t.stored.size());
    // Sized once: the largest tables hold hundreds of thousands of rows.
    if (const auto count = db.fetchOne(QStringLiteral("SELECT count(*) FROM ") + SyncExchange::quoted(t.name))) {
        // The count only sizes the containers; they still grow if more rows arrive.
        const qsizetype rows = qsizetype(count->at(0).toLongLong());
        t.rows.reserve(size_t(rows));
        if (byId && t.idPos >= 0) {
            t.byId.reserve(rows);
        }
    }
    const bool indexed = byId && t.idPos >= 0;
    db.visitRows(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + SyncExchange::quoted(t.name),
        {},
        [&t, width, indexed, &pool](const RowValues& row) {
            WorkRow values(width);
            for (int i = 0; i < width; ++i) {
                // Ids bypass the pool: they hardly repeat within their own column, so pooling them
                // would mostly add entries.
                values[i] = i == t.idPos ? textAt(row, i) : pool.textAt(row, i);
            }
            if (indexed && values[t.idPos]) {
                // The size before push_back is the position this row is about to get. The walks
                // over foreign keys use it to index `rows` and their memos, so rows must not be
                // reordered or removed afterwards. If an id occurs twice, the later row wins.
                t.byId.insert(*values[t.idPos], int(t.rows.size()));
            }
            t.rows.push_back(std::move(values));
            return true;
        });
}

} // namespace

namespace WorkTables {

// SQLite reports a negative cache size in KiB and a positive one in pages. Against a limit of
// 16384 KiB, -2000 means 2000 KiB and is left alone, while 5000 pages come to 20000 KiB and are
// lowered.
CacheLimit::CacheLimit(Database& db, qint64 kib)
    : m_db(db)
{
    m_kept = db.fetchValue(QStringLiteral("PRAGMA cache_size")).toLongLong();
    // A positive size counts pages; the default page is 4 KiB.
    const qint64 keptKiB = m_kept < 0 ? -m_kept : m_kept * 4;
    if (keptKiB > kib) {
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
        // Set only after the change has succeeded, so the destructor does not restore a size that
        // was never replaced.
        m_restore = true;
    }
}

CacheLimit::~CacheLimit()
{
    if (m_restore) {
        // An exception leaving a destructor would end the program, so a failed restore is
        // swallowed. The kept number goes back with its sign, and thus in its own unit.
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_kept));
        } catch (...) {
            // The connection keeps the smaller cache; it fills as pages are read.
        }
    }
}

// SQLite marks the primary key's index with origin "pk". An INTEGER PRIMARY KEY that is the rowid
// has no index, so it does not appear even when primary keys are asked for.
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

// fkTable is left empty here; isLocal and touches index it by key number, so it must be filled
// before they run.
std::vector<WorkTable> read(Database& db)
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
        // Gives each column one position, however many keys use it. With id, a foreign key on
        // student and a unique index on (student, subject), the row is id, student, subject at 0,
        // 1 and 2.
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
        // fks and fkPos are filled side by side because the walks read both with the same index.
        for (const JoinService::ForeignKey& fk : t.fks) {
            if (t.pos.contains(fk.column)) {
                present.append(fk);
                t.fkPos.append(t.pos.value(fk.column));
            }
        }
        t.fks = present;
        QList<QStringList> complete;
        for (const QStringList& index : t.allUniqueIndexes) {
            // An index without columns would give every row the same empty key in lostLinkRows,
            // and an unknown column would be looked up there as position 0, so both kinds are left
            // out.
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
        t.stored = stored;
        tables.push_back(std::move(t));
    }
    // Rows are found by id only in the tables that a foreign key points to.
    QSet<QString> parents;
    for (const WorkTable& t : tables) {
        for (const JoinService::ForeignKey& fk : t.fks) {
            parents.insert(fk.parent);
        }
    }
    // One pool for all tables lets a foreign key value repeated in several of them share its text.
    // The strings are reference counted and outlive the pool.
    TextPool pool;
    for (WorkTable& t : tables) {
        readRows(db, t, parents.contains(t.name), pool);
    }
    return tables;
}

} // namespace WorkTables
