#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/Database.h"
#include "models/join/LinkPreview.h"
#include "services/sync/ServerChanges.h"

// One local row as the join work reads it: the texts of the columns it needs.
using WorkRow = std::vector<std::optional<QString>>;

// One local table read whole for the join work: its schema facts and the columns of
// its rows that the decisions look at (id, foreign keys, unique keys).
struct WorkTable
{
    QString name;
    bool synced = false;
    bool pivot = false;
    QString pivotParent;
    QList<JoinService::ForeignKey> fks; // in the order the schema lists them
    QList<int> fkPos; // the position of each key's column in a row
    QList<int> fkTable; // the index of each key's parent among the tables, -1 when absent
    QList<QStringList> uniqueIndexes; // unique indexes but the primary key's
    QList<QStringList> allUniqueIndexes; // every unique index, the primary key's too
    QHash<QString, int> pos; // column -> position in a row
    int idPos = -1;
    QStringList stored; // the columns read, in row order
    std::vector<WorkRow> rows;
    QHash<QString, int> byId; // only for the tables a foreign key points to
};

namespace WorkTables {

// The connection's page cache kept to at most `kib` KiB for the guard's life, its own
// size coming back after: the join's work reads every local table once through, which a
// larger cache would only hold on to. (Its writes keep the connection's cache: with a
// smaller one, moving the references of the bench school took a fifth longer.)
class CacheLimit
{
public:
    CacheLimit(Database& db, qint64 kib);
    ~CacheLimit();
    CacheLimit(const CacheLimit&) = delete;
    CacheLimit& operator=(const CacheLimit&) = delete;

private:
    Database& m_db;
    qint64 m_kept = 0;
    bool m_restore = false;
};

// While the join computes its work and its summary.
constexpr qint64 readingCacheKiB = 16384;

// Every local table but the migrations record and the synchronisation's own tables,
// in the catalogue's order.
std::vector<WorkTable> read(Database& db);

// The unique indexes of `table` (without the primary key's unless `withPrimaryKey`),
// each as its columns in index order, in the order of SQLite's index list.
QList<QStringList> uniqueIndexes(Database& db, const QString& table, bool withPrimaryKey);

// The columns of `table` that carry a unique constraint of their own.
QStringList uniqueColumns(Database& db, const QString& table);

} // namespace WorkTables
