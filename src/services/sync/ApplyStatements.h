#pragma once

#include <memory>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "db/Statement.h"

class Database;
struct SyncTable;

namespace SyncExchange {

// A value of an incoming row bound as toDatabaseValue() converts it.
void bindJson(Statement& statement, int index, const QJsonValue& value);

// The statements of one apply. A snapshot sends thousands of rows of the same few
// shapes: each shape (table and column set) is compiled once, the first time it is
// seen, and run again with each row's values. A shape that cannot be compiled (a
// column this database lacks) is not kept: each of its rows fails on its own.
class ApplyStatements
{
public:
    explicit ApplyStatements(Database& db);

    Statement& fixed(const QString& sql);
    // The row written over the stored one of its id (the columns it leaves out kept).
    void upsert(const SyncTable& table, const QJsonObject& row);
    // The row inserted, replacing one that conflicts (a link).
    void insert(const QString& table, const QJsonObject& row);

private:
    using Shapes = QHash<QStringList, std::shared_ptr<Statement>>;

    template <typename Sql> void run(Shapes& shapes, const QStringList& columns, const QJsonObject& row, Sql sql);

    Database& m_db;
    QHash<QString, std::shared_ptr<Statement>> m_fixed;
    QHash<QString, Shapes> m_upserts; // table -> shapes
    QHash<QString, Shapes> m_inserts;
};

// Each applied item's savepoint, its three statements compiled once for the apply.
struct ItemSavepoints
{
    explicit ItemSavepoints(Database& db);
    Database& db;
    Statement open;
    Statement release;
    Statement rollback;
};

// One item's savepoint: released by release(), rolled back when destroyed unreleased.
class ItemSavepoint
{
public:
    explicit ItemSavepoint(ItemSavepoints& statements);
    ~ItemSavepoint();
    ItemSavepoint(const ItemSavepoint&) = delete;
    ItemSavepoint& operator=(const ItemSavepoint&) = delete;
    void release();

private:
    ItemSavepoints& m_statements;
    bool m_done = false;
};

} // namespace SyncExchange
