/*
 * Exercises the life of the database service on real files in temporary folders: setup, migration,
 * closing, reopening and the ways setup can fail. Each service gets a function that builds a small
 * migrator, so a test chooses whether the last migration succeeds. Setup is awaited before its
 * result is looked at; a failure is then read from setupError, while asking for the queue without
 * an open database throws. Several tests open the same file again through a plain connection, to
 * check what was really written and not what the service reports.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseErrorText.h"
#include "db/ReadHelpers.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "support/TestSupport.h"

namespace {

// A small migrator: two good migrations, and optionally a third that leaves a
// foreign-key violation behind.
Migrator smallMigrator(bool thirdFails)
{
    Migrator m;
    m.registerMigration(QStringLiteral("v1"), [](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY NOT NULL)"));
    });
    m.registerMigration(QStringLiteral("v2"), [](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE child (id TEXT PRIMARY KEY NOT NULL, "
                                  "parent_id TEXT NOT NULL REFERENCES parent(id) ON DELETE CASCADE)"));
    });
    // The flag is captured by value because this function runs after smallMigrator has returned.
    // The column is added before the bad row so that a test can tell whether the whole migration
    // was undone or just its last statement.
    m.registerMigration(QStringLiteral("v3"), [thirdFails](Database& db) {
        db.execute(QStringLiteral("ALTER TABLE child ADD COLUMN note TEXT"));
        if (thirdFails) {
            // No parent row has the id 'missing', so this row breaks the reference declared in v2.
            db.execute(QStringLiteral("INSERT INTO child (id, parent_id) VALUES ('c', 'missing')"));
        }
    });
    return m;
}

QStringList recorded(const QString& path)
{
    // Opens a connection of its own, so the answer comes from the file even when no service is
    // running or its setup failed.
    Database db(path);
    return Migrator::recordedIdentifiers(db);
}

class DatabaseServiceTest : public ::testing::Test
{
protected:
    // Neither of the two folders exists at first, so a setup on this path has to create them as
    // well as the file.
    QString path() const { return m_dir.filePath(QStringLiteral("new/folder/quillbrook.db")); }

    QTemporaryDir m_dir;
};

TEST_F(DatabaseServiceTest, FirstSetupCreatesTheFolderAndFileAndAppliesEveryMigration)
{
    DatabaseService service(path(), []() { return smallMigrator(false); });
    // The spy is attached before setup, otherwise the one expected change could be missed.
    QSignalSpy ready(&service, &DatabaseService::isReadyChanged);
    TestSupport::await(service.setup());
    EXPECT_TRUE(service.isReady());
    EXPECT_FALSE(service.setupError().has_value());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(recorded(path()), (QStringList{"v1", "v2", "v3"}));

    const QString mode = TestSupport::await(service.queue().read(
        [](Database& db) { return db.fetchValue(QStringLiteral("PRAGMA journal_mode")).toString(); }));
    EXPECT_EQ(mode, QStringLiteral("wal"));
    // SQLite keeps foreign key enforcement per connection and not in the file, so it has to be
    // asked through the service's own queue; a separate connection would say nothing about it.
    const qint64 keys = TestSupport::await(service.queue().read(
        [](Database& db) { return db.fetchValue(QStringLiteral("PRAGMA foreign_keys")).toLongLong(); }));
    EXPECT_EQ(keys, 1);
}

mode_t modeOf(const QString& path)
{
    struct stat status;
    // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. When stat
    // fails the result is 07777, which matches none of the expected modes, so a missing file fails
    // the check.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

// The database and its write-ahead log files are this account's only, in a folder no
// other account may enter; a file an earlier version left open is closed too.
TEST_F(DatabaseServiceTest, TheDatabaseFilesAreReadableByTheirOwnerOnly)
{
    // The first pass starts from nothing; the second starts from a database whose file and folder
    // have been opened up to other accounts, so setup has to tighten what is already there.
    for (const bool existing : { false, true }) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("data/quillbrook.db"));
        if (existing) {
            {
                DatabaseService first(file, []() { return smallMigrator(false); });
                TestSupport::await(first.setup());
                // Closed before the modes are changed, so that the setup below is a true second
                // start on an existing file.
                first.close();
            }
            ::chmod(QFile::encodeName(file).constData(), 0644);
            ::chmod(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), 0755);
        }
        DatabaseService service(file, []() { return smallMigrator(false); });
        TestSupport::await(service.setup());
        ASSERT_TRUE(service.isReady());
        // A write makes sure the log files exist when their modes are read below.
        TestSupport::await(service.queue().write(
            [](Database& db) { db.execute(QStringLiteral("INSERT INTO parent (id) VALUES ('p')")); }));
        EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), mode_t(0700)) << existing;
        // The empty suffix stands for the database file itself.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            EXPECT_EQ(modeOf(file + QLatin1String(suffix)), mode_t(0600)) << existing << suffix;
        }
        // Closing comes after the checks because SQLite normally deletes the -wal and -shm files
        // when the last connection closes.
        service.close();
    }
}

TEST_F(DatabaseServiceTest, FailedMigrationKeepsEarlierOnesAndRunsAgainOnTheNextStart)
{
    {
        // The inner block ends this service before the file is examined, as if the application had
        // quit after the failure.
        DatabaseService service(path(), []() { return smallMigrator(true); });
        TestSupport::await(service.setup());
        EXPECT_FALSE(service.isReady());
        ASSERT_TRUE(service.setupError().has_value());
        // The message has to name the migration that failed, not just say that one did.
        EXPECT_TRUE(service.setupError()->contains(QStringLiteral("v3")));
    }
    EXPECT_EQ(recorded(path()), (QStringList{"v1", "v2"}));
    {
        Database db(path());
        // The ALTER TABLE in v3 had succeeded before the bad row was inserted, so the missing
        // column shows that the failed migration was rolled back as a whole.
        EXPECT_FALSE(db.columns(QStringLiteral("child")).contains(QStringLiteral("note")));
    }
    // Only v3 is left to run on this second start. Running v1 or v2 again would fail, because
    // their CREATE TABLE statements do not accept an existing table.
    DatabaseService again(path(), []() { return smallMigrator(false); });
    TestSupport::await(again.setup());
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(recorded(path()), (QStringList{"v1", "v2", "v3"}));
}

TEST_F(DatabaseServiceTest, FileWrittenByANewerVersionOpensAndIsRecognised)
{
    const QString file = m_dir.filePath(QStringLiteral("newer.db"));
    {
        Database db(file);
        // Stops after v1, then a record unknown to this migrator is added by hand. Setup therefore
        // meets both a foreign record and two migrations still to apply.
        smallMigrator(false).migrate(db, QStringLiteral("v1"));
        db.execute(QStringLiteral("INSERT INTO qb_migrations (identifier) VALUES ('v99')"));
    }
    DatabaseService service(file, []() { return smallMigrator(false); });
    TestSupport::await(service.setup());
    EXPECT_TRUE(service.isReady());
    // The unknown record does not hold back the known migrations: v2 and v3 are applied and listed
    // after v99, which was already there.
    EXPECT_EQ(recorded(file), (QStringList{"v1", "v99", "v2", "v3"}));
    const bool newer = TestSupport::await(service.queue().read([](Database& db) {
        return smallMigrator(false).hasUnknownIdentifiers(db);
    }));
    EXPECT_TRUE(newer);
}

TEST_F(DatabaseServiceTest, CloseThenSetupReopensTheSameFile)
{
    DatabaseService service(path(), []() { return smallMigrator(false); });
    TestSupport::await(service.setup());
    // Attached after the first setup, so the two changes counted at the end are the one from close
    // and the one from the second setup.
    QSignalSpy ready(&service, &DatabaseService::isReadyChanged);
    service.close();
    EXPECT_FALSE(service.isReady());
    EXPECT_THROW(service.queue(), DatabaseError);
    TestSupport::await(service.setup());
    EXPECT_TRUE(service.isReady());
    EXPECT_EQ(ready.count(), 2);
}

TEST_F(DatabaseServiceTest, SecondSetupWhileReadyKeepsTheOpenQueue)
{
    DatabaseService service(path(), []() { return smallMigrator(false); });
    TestSupport::await(service.setup());
    // The same pointer after a second setup shows that the queue was kept and not replaced by an
    // equal one, so work that holds it goes on using the open database.
    const auto first = service.queuePointer();
    TestSupport::await(service.setup());
    EXPECT_EQ(service.queuePointer(), first);
}

TEST_F(DatabaseServiceTest, AccessWithoutAQueueFailsAsADatabaseError)
{
    DatabaseService service(path(), []() { return smallMigrator(false); });
    EXPECT_THROW(service.queue(), DatabaseError);
}

TEST_F(DatabaseServiceTest, UnopenableFileSetsTheErrorAndStaysNotReady)
{
    // A folder where the file should be cannot be opened as a database.
    QDir().mkpath(m_dir.filePath(QStringLiteral("blocked/quillbrook.db")));
    DatabaseService service(m_dir.filePath(QStringLiteral("blocked/quillbrook.db")), []() { return smallMigrator(false); });
    // Counts the announcements as well, so that a failed setup reports its error once.
    QSignalSpy error(&service, &DatabaseService::setupErrorChanged);
    TestSupport::await(service.setup());
    EXPECT_FALSE(service.isReady());
    EXPECT_TRUE(service.setupError().has_value());
    EXPECT_EQ(error.count(), 1);
}

// Something that is no file at the database's place is said to be no database file,
// and is never opened: a named pipe would otherwise read as a failing disk.
TEST_F(DatabaseServiceTest, WhatIsNoFileAtTheDatabasesPlaceIsSaidToBeNoDatabaseFile)
{
    struct Case
    {
        const char* name;
        // Puts the object at the given path and tells whether that worked; the path arrives
        // already encoded for the system calls.
        std::function<bool(const QByteArray& path)> make;
        // The French words that the technical part of the message must use for this object.
        QString kind;
    };
    const QList<Case> cases {
        { "named pipe",
            [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; },
            QStringLiteral("un tube nommé") },
        { "folder",
            [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; },
            QStringLiteral("un dossier") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quillbrook.db"));
        // Without this check a refused mkfifo or mkdir would leave the place empty, and setup
        // would simply create a new database there.
        ASSERT_TRUE(c.make(QFile::encodeName(file)));
        DatabaseService service(file, []() { return smallMigrator(false); });
        TestSupport::await(service.setup());
        EXPECT_FALSE(service.isReady());
        ASSERT_TRUE(service.setupError().has_value());
        // The stored error holds two parts in one text: the sentence chosen by SQLite code and the
        // technical detail. They are split so each can be checked alone.
        const DatabaseErrorText text = DatabaseErrorText::split(*service.setupError());
        EXPECT_EQ(text.sentence, DatabaseErrorText::sentenceFor(SQLITE_NOTADB));
        EXPECT_EQ(text.technical,
            QStringLiteral("« %1 » n'est pas un fichier de base de données : c'est %2.").arg(file, c.kind));
    }
}

// Pages still in the write-ahead log are read through a connection's own cache, as are
// those past the memory map's bound in a file over 2 GB: a read-only connection keeps
// only a small part of them, the writing one keeps what it read.
TEST_F(DatabaseServiceTest, AReadOnlyConnectionKeepsASmallCacheOfThePagesItCannotMap)
{
    // The connections here are opened directly and not by the service, so the test makes the
    // folder itself.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    Database writer(path());
    writer.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    // With automatic checkpoints off, SQLite does not move the pages from the log into the main
    // file, which is what keeps them out of reach of the memory map.
    writer.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    writer.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, b BLOB)"));
    // About 40 MB, left in the log while the writer stays open.
    writer.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                                  "INSERT INTO t SELECT i, randomblob(4000) FROM n"));
    DatabaseService::prepareConnection(writer);
    Database reader(path(), Database::OpenMode::ReadOnly);
    ReadHelpers::mapForReads(reader);
    DatabaseService::prepareConnection(reader);

    const auto cacheUsed = [](Database& db) {
        // 10000 rows of 4000 bytes give 40,000,000, so the sum also proves that the scan went
        // through the whole table before the cache is measured.
        EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT SUM(LENGTH(b)) FROM t")).toLongLong(), 40000000);
        int used = 0;
        int highest = 0;
        sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return qint64(used);
    };
    // The quarter on top leaves room for what SQLite stores beside the pages: a bound of 2000 KiB
    // would allow 2500 KiB.
    EXPECT_LE(cacheUsed(reader), qint64(DatabaseService::readOnlyCacheKiB) * 1024 * 5 / 4);
    // 30 MiB is about 31.5 million bytes, against 40 million bytes of blobs read, so the writer
    // must have kept most of its pages.
    EXPECT_GT(cacheUsed(writer), qint64(30) * 1024 * 1024);
}

} // namespace
