/*
 * Builds the school databases the benchmarks run on and keeps them in a folder beside the program.
 * A school is migrated, and the large one then filled, under a partial name, and gets its final
 * name only when complete, so a file found under that name needs no further check. Benchmarks that
 * change a school do so on a copy from copyDatabase(). addLevelSession() then writes its rows into
 * such a copy over a plain SQLite connection, in one transaction.
 */
#include "LargeSchool.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "support/BulkInsert.h"
#include "support/SchoolGenerator.h"

namespace LargeSchool {

namespace {

QString cacheFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    QDir().mkpath(folder);
    return folder;
}

// Builds `path` with `make` unless it exists, under a lock beside it: two programs started
// at once (benchmark programs, `bench-school`) would otherwise build the same file together,
// one removing or renaming the other's half-built copy. The one that waits finds the file
// the other built. A lock left by a program that died is taken over (it names a process that
// no longer runs); a live builder's lock never goes stale, however long the build takes.
template <typename Make> void buildOnce(const QString& path, Make make)
{
    if (QFile::exists(path)) {
        return;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        qFatal("cannot take the lock of %s", qPrintable(path));
    }
    // Another program may have finished the file between the first check and the moment the lock
    // was granted. Building it again would end in qFatal, since QFile::rename does not replace an
    // existing file.
    if (QFile::exists(path)) {
        return;
    }
    const QString partial = path + QStringLiteral(".partial");
    // A build that was cut short can leave these three behind. Starting on top of them would
    // migrate and fill a school that already holds some rows, or mix an old log into a new file.
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QFile::remove(partial + suffix);
    }
    // Only the main file is renamed below, so `make` must return with its connections closed and
    // nothing left in the write-ahead log.
    make(partial);
    if (!QFile::rename(partial, path)) {
        qFatal("cannot move the built school to %s", qPrintable(path));
    }
}

} // namespace

// The settings object is static because the context carries its address out of this call; every
// context made here shares it.
MigrationContext benchContext()
{
    static Settings settings; // in memory: the benchmarks never read the user's settings
    MigrationContext c;
    c.settings = &settings;
    c.today = []() { return QStringLiteral("2026-01-15"); };
    return c.completed();
}

void migrate(const QString& path)
{
    Database db(path);
    DatabaseService::prepareConnection(db);
    DatabaseService::makeMigrator(benchContext()).migrate(db);
}

QString emptyFile()
{
    const QString path = cacheFolder() + QStringLiteral("/empty.db");
    buildOnce(path, [](const QString& partial) { migrate(partial); });
    return path;
}

QString largeFile(const Size& size)
{
    // One cached file per generator version and scale.
    const QString name = QStringLiteral("school-v%1-x%2").arg(SchoolGenerator::version).arg(size.scale);
    // Scale 1 gives a name ending in -x1, scale 0.5 one ending in -x0.5. A new generator version
    // leads to a new name, and the files of earlier versions stay in the folder.
    const QString path = cacheFolder() + QLatin1Char('/') + name + QStringLiteral(".db");
    buildOnce(path, [&size](const QString& partial) {
        migrate(partial);
        SchoolGenerator::fill(partial, SchoolGenerator::Shape::scaled(size.scale));
    });
    return path;
}

QString personalTeacherId(const QString& path)
{
    Database db(path);
    return db
        .fetchValue(QStringLiteral("SELECT id FROM teachers WHERE email = ?"),
            { QString::fromUtf8(SchoolGenerator::personalTeacherEmail) })
        .toString();
}

void copyDatabase(const QString& source, const QString& target)
{
    // QFile::copy does not overwrite an existing target, and a log left beside it would belong to
    // the earlier database, not to the new copy.
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        QFile::remove(target + suffix);
    }
    QFile::copy(source, target);
}

QString addLevelSession(const QString& path, int students)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
        "PRAGMA foreign_keys = ON; BEGIN; UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';",
        nullptr,
        nullptr,
        nullptr);
    QByteArray year;
    QList<QByteArray> level;
    {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM academic_years WHERE is_active = 1", -1, &read, nullptr);
        if (sqlite3_step(read) == SQLITE_ROW) {
            year = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
        }
        sqlite3_finalize(read);
        // The pattern takes every class group of the level, not just BAC1A. The order by id
        // settles which of these students gets which status further down.
        sqlite3_prepare_v2(db,
            "SELECT student_id FROM student_enrollments WHERE year_id = ? AND class_group LIKE 'BAC1%' "
            "ORDER BY student_id",
            -1,
            &read,
            nullptr);
        sqlite3_bind_text(read, 1, year.constData(), int(year.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(read) == SQLITE_ROW) {
            level.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))));
        }
        sqlite3_finalize(read);
    }
    {
        // The braces finalize both statements before the connection is closed: sqlite3_close()
        // refuses to close while a prepared statement is still open.
        BulkInsert student(db,
            "INSERT INTO students (id, internal_code, last_name, first_name, class_group, created_at, is_archived, "
            "branch) VALUES (?, ?, ?, ?, 'BAC1A', '2025-09-01T08:00:00Z', 0, 1)");
        BulkInsert enrollment(db,
            "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
            "VALUES (?, ?, ?, 'BAC1A', 'pending')");
        // Tops the level up from its present size. With 400 enrolled and 1000 wanted, s runs from
        // 400 to 999 and adds 600 students, the first with the code LVL00400. A level that already
        // has 1000 or more gets no new student, and all of its students are kept.
        for (int s = int(level.size()); s < students; ++s) {
            const QByteArray id = BulkInsert::newId();
            student.text(1, id)
                .text(2, QStringLiteral("LVL%1").arg(s, 5, 10, QLatin1Char('0')).toUtf8())
                .text(3, QStringLiteral("Niveau%1").arg(s).toUtf8())
                .text(4, QStringLiteral("Prénom%1").arg(s).toUtf8())
                .run();
            enrollment.text(1, BulkInsert::newId()).text(2, id).text(3, year).run();
            level.append(id);
        }
    }
    // Rows are written parents first, as foreign keys are enforced here: the unit, the course that
    // names it, the session of that course, then the records.
    const QByteArray unit = BulkInsert::newId();
    const QByteArray course = BulkInsert::newId();
    const QByteArray session = BulkInsert::newId();
    BulkInsert(
        db, "INSERT INTO teaching_units (id, code, name, study_level) VALUES (?, 'UE-NIV1', 'Tronc commun', 'BAC1')")
        .text(1, unit)
        .run();
    BulkInsert(db,
        "INSERT INTO courses (id, created_in_year_id, name, code, type, teaching_unit_id) "
        "VALUES (?, ?, 'Cours du niveau', 'NIV1', 'theorique', ?)")
        .text(1, course)
        .text(2, year)
        .text(3, unit)
        .run();
    BulkInsert(db, "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, '2025-11-05', 'Amphi')")
        .text(1, session)
        .text(2, course)
        .run();
    {
        BulkInsert record(
            db, "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)");
        const char* statuses[] = { "present", "present", "present", "absent", "late", "excused" };
        // The statuses repeat every six students: three present, one absent, one late, one
        // excused. For 1000 students that makes 501 present, 167 absent, 166 late and 166 excused.
        for (int s = 0; s < level.size(); ++s) {
            record.text(1, BulkInsert::newId()).text(2, session).text(3, level.at(s)).text(4, statuses[s % 6]).run();
        }
    }
    // The checkpoint has to follow COMMIT, as it cannot run inside the open transaction. It moves
    // the log into the main file and empties it.
    sqlite3_exec(db,
        "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'; COMMIT; "
        "PRAGMA wal_checkpoint(TRUNCATE);",
        nullptr,
        nullptr,
        nullptr);
    sqlite3_close(db);
    return QString::fromUtf8(session);
}

} // namespace LargeSchool
