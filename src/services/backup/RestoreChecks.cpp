#include "services/backup/RestoreChecks.h"

#include <sqlite3.h>

#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "db/Database.h"
#include "services/backup/RestoreService.h"

// The checks a candidate database passes before it is offered for restore.

namespace RestoreChecks {

void secureConnection(Database& db)
{
    sqlite3* handle = db.handle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    db.execute(QStringLiteral("PRAGMA trusted_schema = OFF"));
}

RestoreCounts countRestoreRecords(Database& db)
{
    auto count = [&db](const char* table) {
        const QVariant value = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
        return value.isValid() ? value.toLongLong() : 0;
    };
    RestoreCounts counts;
    counts.students = count("students");
    counts.courses = count("courses");
    counts.grades = count("grades");
    counts.attendance = count("attendance_records");
    return counts;
}

// Whether the file begins as every SQLite database does; an empty file is a database
// without tables.
bool hasDatabaseHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (file.size() == 0) {
        return true;
    }
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

// Checks and counts a candidate database, opened read-only and defensively.
RestoreCounts inspectCandidate(const QString& path, const Migrator& migrator)
{
    if (!hasDatabaseHeader(path)) {
        throw RestoreError(RestoreError::Kind::notQuillbrook);
    }
    std::optional<Database> db;
    try {
        db.emplace(path, Database::OpenMode::ReadOnly);
        secureConnection(*db);
        // The integrity check reads every page and, for each row, looks up its entry in
        // every index: with the file mapped in memory its pages are read in place, not
        // copied again and again through the connection's small page cache. The file is
        // ours alone, in the work folder, and nothing changes it while it is mapped.
        db->execute(QStringLiteral("PRAGMA mmap_size = %1").arg(QFileInfo(path).size()));
    } catch (const DatabaseError&) {
        throw RestoreError(RestoreError::Kind::notQuillbrook);
    }
    RestoreCounts counts;
    try {
        std::optional<Row> row;
        try {
            row = db->fetchOne(QStringLiteral("PRAGMA integrity_check"));
        } catch (const DatabaseError&) {
            throw RestoreError(RestoreError::Kind::damaged);
        }
        if (!row || row->values().isEmpty() || row->values().constFirst().toString() != QLatin1String("ok")) {
            throw RestoreError(RestoreError::Kind::damaged);
        }
        if (!db->tableExists(QStringLiteral("students")) || !db->tableExists(Migrator::tableName())) {
            throw RestoreError(RestoreError::Kind::notQuillbrook);
        }
        if (migrator.hasUnknownIdentifiers(*db)) {
            throw RestoreError(RestoreError::Kind::newerVersion);
        }
        counts = countRestoreRecords(*db);
    } catch (...) {
        try {
            db->close();
        } catch (...) {
        }
        throw;
    }
    try {
        db->close();
    } catch (...) {
    }
    return counts;
}

using SchemaObjects = QList<QStringList>;

SchemaObjects triggersAndViews(Database& db)
{
    SchemaObjects objects;
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE type "
                                                     "IN ('trigger', 'view') ORDER BY type, name"))) {
        QStringList object;
        for (const QVariant& value : row.values()) {
            object.append(value.toString());
        }
        objects.append(object);
    }
    return objects;
}

// The triggers and views of a database made by this build's migrations, worked out
// once per list of migrations.
SchemaObjects ownTriggersAndViews(const Migrator& migrator)
{
    static std::mutex lock;
    static QHash<QString, SchemaObjects> known;
    const QString key = migrator.identifiers().join(QLatin1Char(','));
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto found = known.constFind(key); found != known.constEnd()) {
        return *found;
    }
    Database reference(QStringLiteral(":memory:"));
    migrator.migrate(reference);
    SchemaObjects objects = triggersAndViews(reference);
    known.insert(key, objects);
    return objects;
}

// Brings the candidate to this build's schema in its work folder, then refuses it when
// its triggers or views are not exactly the ones this build makes.
void migrateCandidate(const QString& path, const Migrator& migrator)
{
    const SchemaObjects own = ownTriggersAndViews(migrator);
    SchemaObjects found;
    try {
        Database db(path);
        secureConnection(db);
        migrator.migrate(db);
        db.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        found = triggersAndViews(db);
        db.close();
    } catch (const RestoreError&) {
        throw;
    } catch (const std::exception& error) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("La base de données de cette sauvegarde n'a pas pu être mise à niveau : ")
                + AppError::messageOf(error));
    }
    if (found != own) {
        throw RestoreError(RestoreError::Kind::foreignSchema);
    }
}

} // namespace RestoreChecks
