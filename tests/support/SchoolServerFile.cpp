/*
 * Turns the rows and link sets held in memory by a school server into an SQLite file with the
 * application's own schema. The file is built under a temporary name next to the target: migrated,
 * emptied, filled in one transaction, then renamed into place. An error while building therefore
 * leaves the database already at the target path untouched. Values pass through the sync code's
 * own quoting and conversion helpers.
 */
#include "support/SchoolServerFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include "db/Database.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"
#include "support/SchoolServer.h"

namespace SchoolServerFile {

namespace {

void removeDatabase(const QString& path)
{
    // SQLite keeps its write-ahead log, shared memory and rollback journal beside the main file. A
    // leftover one could be taken for part of a new database of the same name. A missing file only
    // makes remove return false, which is ignored.
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// One row into `table`, with the columns the table has.
void insert(Database& db, const QString& table, const QSet<QString>& columns, const QJsonObject& row)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        // Members without a matching column are dropped, since naming one would make the whole
        // statement fail.
        if (columns.contains(it.key())) {
            names.append(SyncExchange::quoted(it.key()));
            marks.append(QStringLiteral("?"));
            values.append(SyncExchange::toDatabaseValue(it.value()));
        }
    }
    if (names.isEmpty()) {
        return;
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ") + SyncExchange::quoted(table) + QStringLiteral(" (")
            + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(','))
            + QLatin1Char(')'),
        values);
}

} // namespace

qint64 save(const SchoolServer& server, const QString& path)
{
    const QString partial = path + QStringLiteral(".partial");
    removeDatabase(partial);
    qint64 written = 0;
    {
        Database db(partial);
        DatabaseService::prepareConnection(db);
        Settings settings; // in memory: the server's file never reads the user's settings
        MigrationContext context;
        context.settings = &settings;
        DatabaseService::makeMigrator(context.completed()).migrate(db);
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db.execute(QStringLiteral("BEGIN"));
        // The rows the migrations seed give way to the server's; nothing waits to be sent.
        db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        for (const SyncTable& table : SyncTables::all()) {
            if (db.tableExists(table.name)) {
                db.execute(QStringLiteral("DELETE FROM ") + SyncExchange::quoted(table.name));
            }
        }
        for (const SyncTable& table : SyncTables::all()) {
            if (!db.tableExists(table.name)) {
                continue;
            }
            const QStringList names = db.columns(table.name);
            const QSet<QString> columns(names.cbegin(), names.cend());
            for (const QJsonObject& row : server.rows().value(table.name)) {
                insert(db, table.name, columns, row);
                ++written;
            }
            for (const QJsonArray& links : server.links().value(table.name)) {
                for (const QJsonValue& link : links) {
                    insert(db, table.name, columns, link.toObject());
                    ++written;
                }
            }
        }
        db.execute(QStringLiteral("DELETE FROM sync_outbox"));
        db.execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
        db.execute(QStringLiteral("COMMIT"));
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Only the main file is renamed below, so whatever is still in the write-ahead log has to
        // be moved into it first.
        db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // QFile::rename does not overwrite, so the old database has to go first.
    removeDatabase(path);
    if (!QFile::rename(partial, path)) {
        throw AppError(QStringLiteral("le fichier %1 n'a pas pu être écrit").arg(path));
    }
    removeDatabase(partial);
    return written;
}

} // namespace SchoolServerFile
