/*
 * Answers two questions about the local database, each with one query run on the database queue.
 * Both methods take a shared pointer to the queue, throw DatabaseError when there is none, then
 * await a read whose lambda turns the single fetched value into the result.
 */
#include "services/core/LocalDataReads.h"

#include <QVariant>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "services/core/DatabaseService.h"

LocalDataReads::LocalDataReads(DatabaseService& database)
    : m_database(database)
{
}

// The queue is held for the whole read: the database may close meanwhile.
QCoro::Task<bool> LocalDataReads::hasStudentsOrCourses() const
{
    const std::shared_ptr<DatabaseQueue> queue = m_database.queuePointer();
    if (!queue) {
        throw DatabaseError(QStringLiteral("La base de données n'est pas ouverte."));
    }
    // EXISTS stops at the first row found, so large tables cost no full count; the OR yields 0 or
    // 1.
    const bool present = co_await queue->read([](Database& db) {
        const QVariant value
            = db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM students) OR EXISTS(SELECT 1 FROM courses)"));
        return value.isValid() && value.toLongLong() != 0;
    });
    co_return present;
}

QCoro::Task<std::optional<QString>> LocalDataReads::joinedServer() const
{
    // The coroutine's frame keeps this pointer, so the queue outlives the suspension below even if
    // the service drops its own.
    const std::shared_ptr<DatabaseQueue> queue = m_database.queuePointer();
    if (!queue) {
        throw DatabaseError(QStringLiteral("La base de données n'est pas ouverte."));
    }
    std::optional<QString> joined = co_await queue->read([](Database& db) -> std::optional<QString> {
        const QVariant value = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'joined_server'"));
        if (!value.isValid() || value.isNull()) {
            return std::nullopt;
        }
        return value.toString();
    });
    co_return joined;
}
