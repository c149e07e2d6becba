#include "services/sync/PushStatements.h"

#include "db/Database.h"
#include "db/Statement.h"

PushStatements::PushStatements() = default;

PushStatements::~PushStatements()
{
    // Normally cleared by the push's last job. Otherwise this may run on another thread
    // than the connection's, which SQLite's calls without their own locking do not
    // allow: the statements are left unfinalised rather than touched from here.
    for (auto& [text, statement] : m_statements) {
        static_cast<void>(statement.release());
    }
}

Statement& PushStatements::prepared(Database& db, const QString& sql, const QVariantList& args)
{
    sqlite3* connection = db.handle();
    if (connection != m_connection) {
        // Kept statements belong to the connection they were compiled on; another one
        // (the database was reopened between two jobs) starts afresh. The old ones
        // cannot be finalised from here: that connection is not this thread's to touch.
        for (auto& [text, statement] : m_statements) {
            static_cast<void>(statement.release());
        }
        m_statements.clear();
        m_connection = connection;
    }
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        found = m_statements.emplace(sql, std::make_unique<Statement>(db, sql)).first;
    }
    Statement& statement = *found->second;
    for (int i = 0; i < int(args.size()); ++i) {
        statement.bindValue(i + 1, args.at(i));
    }
    return statement;
}

void PushStatements::visitRows(
    Database& db, const QString& sql, const QVariantList& args, const std::function<bool(const RowValues&)>& visit)
{
    prepared(db, sql, args).visit(visit);
}

QVariant PushStatements::fetchValue(Database& db, const QString& sql, const QVariantList& args)
{
    return prepared(db, sql, args).value();
}

void PushStatements::execute(Database& db, const QString& sql, const QVariantList& args)
{
    prepared(db, sql, args).run();
}

void PushStatements::clear()
{
    m_statements.clear();
    m_connection = nullptr;
}

namespace PushSql {

void visitRows(Database& db,
    PushStatements* statements,
    const QString& sql,
    const QVariantList& args,
    const std::function<bool(const RowValues&)>& visit)
{
    if (statements) {
        statements->visitRows(db, sql, args, visit);
    } else {
        db.visitRows(sql, args, visit);
    }
}

QVariant fetchValue(Database& db, PushStatements* statements, const QString& sql, const QVariantList& args)
{
    return statements ? statements->fetchValue(db, sql, args) : db.fetchValue(sql, args);
}

void execute(Database& db, PushStatements* statements, const QString& sql, const QVariantList& args)
{
    if (statements) {
        statements->execute(db, sql, args);
    } else {
        db.execute(sql, args);
    }
}

} // namespace PushSql
