/*
 * Writes incoming JSON rows into the database through prepared statements kept for reuse, and
 * brackets a unit of work in a savepoint. A row's keys become a sorted column list; that list
 * picks a kept statement or has its SQL built, and the values are then bound and run. The SQL text
 * and the binding walk the same list, so placeholder n belongs to column n. The savepoint guards
 * borrow their three statements from an ItemSavepoints, which must outlive them.
 */
#include "services/sync/ApplyStatements.h"

#include <algorithm>

#include "db/Database.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace SyncExchange {

// A value of an incoming row bound as toDatabaseValue() converts it.
void bindJson(Statement& statement, int index, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        statement.bindInteger(index, value.toBool() ? 1 : 0);
        return;
    case QJsonValue::Double: {
        // Integers keep their exact 64-bit value: they never pass through a double.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong) {
            statement.bindInteger(index, v.toLongLong());
        } else {
            statement.bindReal(index, value.toDouble());
        }
        return;
    }
    case QJsonValue::String:
        statement.bindText(index, value.toString());
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    // Arrays and objects are stored as NULL as well, not as JSON text.
    statement.bindNull(index);
}

namespace {

// The incoming row's keys in ascending order, less the columns that never travel.
QStringList incomingColumns(const SyncTable* table, const QJsonObject& row)
{
    QStringList keys = row.keys();
    // The list is the key under which a statement is kept and its comparison depends on order, so
    // the same columns must come out in the same order for every row.
    if (!std::is_sorted(keys.cbegin(), keys.cend())) {
        std::sort(keys.begin(), keys.end());
    }
    if (table && !table->localOnly.isEmpty()) {
        keys.erase(std::remove_if(
                       keys.begin(), keys.end(), [table](const QString& k) { return table->localOnly.contains(k); }),
            keys.end());
    }
    return keys;
}

QString upsertSql(const SyncTable& table, const QStringList& columns)
{
    QStringList names;
    QStringList marks;
    QStringList assignments;
    for (const QString& column : columns) {
        const QString name = quoted(column);
        names.append(name);
        marks.append(QStringLiteral("?"));
        // The id is the conflict target, so the stored row already has it.
        if (column == QLatin1String("id")) {
            continue;
        }
        if (table.neverLowered.contains(column)) {
            const QString stored = quoted(table.name) + QLatin1Char('.') + name;
            // SQLite's two-argument MAX is NULL when either side is, so each COALESCE falls back
            // to the other side. Stored 7 and incoming 4 keep 7, stored 5 and incoming NULL keep
            // 5, stored NULL and incoming 3 give 3.
            assignments.append(
                QStringLiteral("%1 = MAX(COALESCE(excluded.%1, %2), COALESCE(%2, excluded.%1))").arg(name, stored));
        } else {
            assignments.append(QStringLiteral("%1 = excluded.%1").arg(name));
        }
    }
    // A row with nothing but an id has no assignments, and an empty SET list would not compile. It
    // is inserted when new and changes nothing when stored.
    const QString clause = assignments.isEmpty()
        ? QStringLiteral("DO NOTHING")
        : QStringLiteral("DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(\"id\") %4")
        .arg(quoted(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), clause);
}

QString insertSql(const QString& table, const QStringList& columns)
{
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names.append(quoted(column));
        marks.append(QStringLiteral("?"));
    }
    // REPLACE deletes the conflicting row first, so columns missing from the list take their
    // defaults instead of keeping stored values as in upsertSql().
    return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

} // namespace

ApplyStatements::ApplyStatements(Database& db)
    : m_db(db)
{
}

Statement& ApplyStatements::fixed(const QString& sql)
{
    // The hash holds pointers, so the returned reference stays good when later calls make the hash
    // grow.
    std::shared_ptr<Statement>& slot = m_fixed[sql];
    if (!slot) {
        slot = std::make_shared<Statement>(m_db, sql);
    }
    return *slot;
}

void ApplyStatements::upsert(const SyncTable& table, const QJsonObject& row)
{
    if (!row.contains(QLatin1String("id"))) {
        return;
    }
    const QStringList columns = incomingColumns(&table, row);
    run(m_upserts[table.name], columns, row, [&table, &columns]() { return upsertSql(table, columns); });
}

void ApplyStatements::insert(const QString& table, const QJsonObject& row)
{
    const QStringList columns = incomingColumns(SyncTables::find(table), row);
    if (columns.isEmpty()) {
        return;
    }
    run(m_inserts[table], columns, row, [&table, &columns]() { return insertSql(table, columns); });
}

template <typename Sql>
void ApplyStatements::run(Shapes& shapes, const QStringList& columns, const QJsonObject& row, Sql sql)
{
    std::shared_ptr<Statement>& slot = shapes[columns];
    // The slot is filled only after the constructor succeeds. If it throws, the slot stays null
    // and the next row of this shape tries again.
    if (!slot) {
        slot = std::make_shared<Statement>(m_db, sql());
    }
    Statement& statement = *slot;
    // SQLite numbers parameters from 1. Each column is bound on every run, so no value of the
    // previous row is left behind.
    int index = 1;
    for (const QString& column : columns) {
        bindJson(statement, index++, row.value(column));
    }
    statement.run();
}

ItemSavepoints::ItemSavepoints(Database& db)
    : db(db)
    , open(db, QStringLiteral("SAVEPOINT \"qb_apply_item\""))
    , release(db, QStringLiteral("RELEASE \"qb_apply_item\""))
    , rollback(db, QStringLiteral("ROLLBACK TO \"qb_apply_item\""))
{
}

ItemSavepoint::ItemSavepoint(ItemSavepoints& statements)
    : m_statements(statements)
{
    m_statements.open.run();
}

ItemSavepoint::~ItemSavepoint()
{
    if (m_done) {
        return;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
    // close it. Exceptions stop here because one leaving a destructor would end the program.
    try {
        m_statements.rollback.run();
        m_statements.release.run();
    } catch (...) {
    }
}

void ItemSavepoint::release()
{
    m_statements.release.run();
    // Set only after the statement ran: if RELEASE throws, the destructor still rolls the item
    // back.
    m_done = true;
}

} // namespace SyncExchange
