/*
 * Runs two registered migrations against a database that already holds a table no migration
 * recorded. The first attempt fails partway through its first migration, the second is let
 * through, and the table list and recorded identifiers are compared after them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Migrator.h"

namespace {

QStringList tables(Database& db)
{
    return db.fetchStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
}

// The migrations table comes with the first migration that runs: a file whose first
// migration fails keeps none, and a later run starts from the beginning.
TEST(Migrator, RefusedFileKeepsNoMigrationsTable)
{
    QTemporaryDir folder;
    Database db(folder.filePath(QStringLiteral("other.db")));
    db.execute(QStringLiteral("CREATE TABLE courses (id INTEGER PRIMARY KEY)"));
    EXPECT_TRUE(Migrator::holdsUnrecordedTables(db));

    Migrator migrator;
    bool accept = false;
    // The flag is captured by reference, so the one registered migration fails in the first run
    // and succeeds in the second.
    migrator.registerMigration(QStringLiteral("v1"), [&accept](Database& d) {
        d.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS rooms (id TEXT PRIMARY KEY NOT NULL)"));
        if (!accept) {
            // `courses` has no `year_id`, so SQLite refuses the index, at a point where `rooms`
            // already exists.
            d.execute(QStringLiteral("CREATE INDEX idx_courses_year ON courses (year_id)"));
        }
    });
    migrator.registerMigration(QStringLiteral("v2"), [](Database&) {});
    EXPECT_THROW(migrator.migrate(db), DatabaseError);
    // `rooms` was undone with the failed migration.
    EXPECT_EQ(tables(db), QStringList { QStringLiteral("courses") });
    EXPECT_TRUE(Migrator::recordedIdentifiers(db).isEmpty());
    EXPECT_TRUE(Migrator::holdsUnrecordedTables(db));

    accept = true;
    migrator.migrate(db);
    EXPECT_EQ(Migrator::recordedIdentifiers(db), (QStringList { QStringLiteral("v1"), QStringLiteral("v2") }));
    EXPECT_FALSE(Migrator::holdsUnrecordedTables(db));
}

} // namespace
