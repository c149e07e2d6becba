/*
 * Gives each simulated computer its own files in a temporary folder, so that several can talk to
 * one test server without sharing local data. The constructor migrates the database first, then
 * writes the settings and the device key, and last builds the service over them and loads that
 * key. The query helpers block on the same queue that the service is given.
 */
#pragma once

#include <memory>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "support/MemorySecretStore.h"
#include "services/core/DatabaseService.h"
#include "services/core/QueueSource.h"
#include "services/migrations/Migrations.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/TestSupport.h"

// One computer of the school for the synchronisation tests: its own database at the
// current schema, settings and secret store, and a sync service configured for the
// test server (its certificate approved), switched on with the device key `key`.
class SyncComputer
{
public:
    SyncComputer(const SchoolServer& server, const QString& key)
        : settings(dir.filePath(QStringLiteral("settings.dat")))
    {
        queue = DatabaseQueue::openBlocking(
            dir.filePath(QStringLiteral("quillbrook.db")), DatabaseService::prepareConnection);
        MigrationContext context;
        context.settings = &settings;
        context.today = []() { return QStringLiteral("2025-10-01"); };
        queue->readBlocking([context](Database& db) { Migrations::all(context).migrate(db); });
        settings.setBool(QStringLiteral("sync.enabled"), true);
        settings.setString(QStringLiteral("sync.serverURL"), server.syncAddress());
        settings.setBool(SyncTransport::selfSignedKey(), true);
        secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), key.toUtf8());
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), secrets);
        sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint());
        // Waits for the load to end, so that a test never gets a half-configured computer; if the
        // load throws, so does the constructor.
        TestSupport::await(sync->loadDeviceKey());
    }

    void exec(const QString& sql, const QVariantList& args = {})
    {
        queue->writeBlocking([sql, args](Database& db) { db.execute(sql, args); });
    }
    QVariant value(const QString& sql, const QVariantList& args = {})
    {
        return queue->readBlocking([sql, args](Database& db) { return db.fetchValue(sql, args); });
    }
    qint64 count(const QString& sql, const QVariantList& args = {}) { return value(sql, args).toLongLong(); }
    std::optional<QString> state(const QString& key)
    {
        // An invalid variant becomes nullopt, while an empty text still counts as a value.
        const QVariant v = value(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { key });
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }

    // The order of these members matters: the folder must exist before `settings` takes a path in
    // it, and destruction runs in reverse, so the service goes before the queue and settings it
    // uses, and the folder last.
    QTemporaryDir dir;
    Settings settings;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<SyncService> sync;
};
