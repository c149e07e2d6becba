#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "db/Row.h"

class Database;
class Statement;
struct sqlite3;

// The statements of one push, each compiled the first time it runs and kept for the
// following batches. Used only inside the push's database jobs, on the queue's thread:
// the push clears it in a last job of its own, so that no statement outlives the push
// (nor its connection, which refuses to close while one is kept).
class PushStatements
{
public:
    PushStatements();
    ~PushStatements();
    PushStatements(const PushStatements&) = delete;
    PushStatements& operator=(const PushStatements&) = delete;

    // The same as Database's readers and writer, through the kept statement of `sql`.
    void visitRows(
        Database& db, const QString& sql, const QVariantList& args, const std::function<bool(const RowValues&)>& visit);
    QVariant fetchValue(Database& db, const QString& sql, const QVariantList& args = {});
    void execute(Database& db, const QString& sql, const QVariantList& args = {});

    // Finalises every statement; to be called on the queue's thread.
    void clear();
    qsizetype size() const { return qsizetype(m_statements.size()); }

private:
    Statement& prepared(Database& db, const QString& sql, const QVariantList& args);

    struct TextHash
    {
        size_t operator()(const QString& text) const { return qHash(text); }
    };

    sqlite3* m_connection = nullptr;
    std::unordered_map<QString, std::unique_ptr<Statement>, TextHash> m_statements;
};

// Through `statements` when given, else straight on the connection.
namespace PushSql {
void visitRows(Database& db,
    PushStatements* statements,
    const QString& sql,
    const QVariantList& args,
    const std::function<bool(const RowValues&)>& visit);
QVariant fetchValue(Database& db, PushStatements* statements, const QString& sql, const QVariantList& args = {});
void execute(Database& db, PushStatements* statements, const QString& sql, const QVariantList& args = {});
} // namespace PushSql
