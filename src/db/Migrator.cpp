/*
 * Runs the registered schema migrations that a database has not recorded yet, in registration
 * order, and answers questions about what is recorded. The recorded identifiers are read once,
 * then each pending entry goes through a transaction of its own that also stores its identifier.
 * An exception ends the run: earlier migrations stay committed and the failing one is rolled back.
 */
#include "db/Migrator.h"

#include <QSet>

#include "db/DatabaseError.h"

const QString& Migrator::tableName()
{
    static const QString name = QStringLiteral("qb_migrations");
    return name;
}

void Migrator::registerMigration(const QString& identifier, Migration migration)
{
    m_migrations.append({identifier, std::move(migration)});
}

QStringList Migrator::identifiers() const
{
    QStringList ids;
    for (const auto& m : m_migrations) {
        ids.append(m.identifier);
    }
    return ids;
}

void Migrator::migrate(Database& db) const
{
    migrate(db, QString());
}

void Migrator::migrate(Database& db, const QString& lastIdentifier) const
{
    // The migrations table is made in the transaction of the first migration that runs:
    // a file that this runner refuses keeps no trace of it.
    bool hasTable = db.tableExists(tableName());
    const QSet<QString> recorded
        = hasTable ? db.fetchStringSet(QStringLiteral("SELECT identifier FROM %1").arg(tableName())) : QSet<QString>();
    for (const auto& entry : m_migrations) {
        if (!recorded.contains(entry.identifier)) {
            apply(db, entry, !hasTable);
            // Reached only once apply has committed, so later entries skip creating the table.
            hasTable = true;
        }
        // Tested for entries already recorded too, so the run stops at this identifier even when
        // nothing was applied for it.
        if (entry.identifier == lastIdentifier) {
            break;
        }
    }
}

void Migrator::apply(Database& db, const Entry& entry, bool createTable) const
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db.beginTransaction();
        if (createTable) {
            db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)")
                           .arg(tableName()));
        }
        entry.run(db);
        db.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(tableName()), {entry.identifier});
        // The check returns one row per violation, with the child table's name first; a single row
        // is enough to throw into the handler below, which undoes the migration and its record.
        const auto violation = db.fetchOne(QStringLiteral("PRAGMA foreign_key_check"));
        if (violation) {
            throw DatabaseError(QStringLiteral("La migration %1 laisse une clé étrangère invalide dans la table %2.")
                                    .arg(entry.identifier, violation->at(0).toString()));
        }
        db.commit();
    } catch (...) {
        try {
            db.rollback();
            db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (...) {
        }
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

QStringList Migrator::recordedIdentifiers(Database& db)
{
    if (!db.tableExists(tableName())) {
        return {};
    }
    return db.fetchStrings(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(tableName()));
}

bool Migrator::holdsUnrecordedTables(Database& db)
{
    if (db.tableExists(tableName())) {
        return false;
    }
    // An unescaped underscore in LIKE matches any character: the escape leaves out sqlite_sequence
    // but still counts a table named sqlitedata.
    const QVariant tables = db.fetchValue(QStringLiteral(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    return tables.toLongLong() > 0;
}

bool Migrator::hasUnknownIdentifiers(Database& db) const
{
    const QStringList known = identifiers();
    for (const QString& id : recordedIdentifiers(db)) {
        if (!known.contains(id)) {
            return true;
        }
    }
    return false;
}

bool Migrator::isComplete(Database& db) const
{
    const QStringList recorded = recordedIdentifiers(db);
    for (const QString& id : identifiers()) {
        if (!recorded.contains(id)) {
            return false;
        }
    }
    return true;
}
