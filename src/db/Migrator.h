#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "db/Database.h"

// The numbered schema migrations. Each migration runs in its own transaction with
// foreign keys off, is recorded in the migrations table in that transaction, and is
// committed only when no foreign-key violation is left in the whole database.
class Migrator
{
public:
    using Migration = std::function<void(Database&)>;

    static const QString& tableName(); // "qb_migrations"

    void registerMigration(const QString& identifier, Migration migration);
    QStringList identifiers() const;

    // Applies every registered migration not yet recorded, in registration order.
    void migrate(Database& db) const;
    // The same, stopping after `lastIdentifier` (fixtures of older files).
    void migrate(Database& db, const QString& lastIdentifier) const;

    // Identifiers recorded in the database, in the order they were applied.
    static QStringList recordedIdentifiers(Database& db);
    // Whether the file already holds tables but no migrations table: another program's
    // file, or one this runner has not accepted yet.
    static bool holdsUnrecordedTables(Database& db);
    // Whether the database records an identifier this migrator does not know,
    // that is, whether a newer version of the application wrote it.
    bool hasUnknownIdentifiers(Database& db) const;
    // Whether every registered migration is recorded.
    bool isComplete(Database& db) const;

private:
    struct Entry
    {
        QString identifier;
        Migration run;
    };
    void apply(Database& db, const Entry& entry, bool createTable) const;

    QList<Entry> m_migrations;
};
