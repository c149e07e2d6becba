#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "db/Database.h"
#include "db/Row.h"

// A record reached by following foreign keys upwards.
struct LocalOnlyAncestor
{
    QString table;
    QString id;

    bool operator==(const LocalOnlyAncestor& other) const { return table == other.table && id == other.id; }
};

// The pure decision behind the local-only questions; touches no database.
namespace LocalOnlyRules {

// "<table>:<id>", the key of a record among the marks.
QString recordKey(const QString& table, const QString& id);

// True when `marked` holds the key of (table, id) or of one of `parents`.
bool isLocalOnly(
    const QString& table, const QString& id, const QSet<QString>& marked, const QList<LocalOnlyAncestor>& parents);

} // namespace LocalOnlyRules

// Records kept on this computer only: marked in `local_only`, or having a
// foreign-key ancestor that is marked. Every operation runs on the connection of
// the caller's read or write and passes database errors on; none keeps state.
//
// Table names found in the schema (foreign-key targets, referencing tables) are
// followed only when they name a synchronised table, and enter SQL as quoted
// identifiers.
namespace LocalOnly {

bool hasMarks(Database& db);
bool isMarked(Database& db, const QString& table, const QString& id);
// Marks each id in order; a mark already present stays as it is.
void mark(Database& db, const QString& table, const QStringList& ids);
// Removes the marks of the ids; an id without a mark is ignored.
void unmark(Database& db, const QString& table, const QStringList& ids);

// The table that `column` of `of` references; nothing when it is no foreign key.
std::optional<QString> parentTable(Database& db, const QString& of, const QString& column);

// The row rule: `row` (a fetched row of `table`) is local-only when it or one of its
// ancestors is marked, the marks whose keys are in `ignoring` left aside.
bool isLocalOnly(Database& db, const QString& table, const Row& row, const QSet<QString>& ignoring = {});
// One record by id; an id without a row counts when it is marked itself.
bool isLocalOnly(Database& db, const QString& table, const QString& id);

// The ids of `table`'s rows kept on this computer only; empty at once when
// `local_only` holds no row.
QSet<QString> localIds(Database& db, const QString& table);
// The local-only ones among `among`; an id without a row counts when it is marked.
QSet<QString> localIds(Database& db, const QString& table, const QStringList& among);

// Whether a record depending on this one through cascading foreign keys is
// local-only (looking at most 32 levels down).
bool hasLocalOnlyDescendant(Database& db, const QString& table, const QString& id);

} // namespace LocalOnly
