#include "services/core/DatabaseService.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "db/DatabaseError.h"
#include "db/DatabaseErrorText.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"
#include "services/migrations/Migrations.h"

DatabaseService& DatabaseService::shared()
{
    static DatabaseService* instance = new DatabaseService();
    return *instance;
}

DatabaseService::DatabaseService(QString databasePath, MigratorFactory migrators, QObject* parent)
    : QObject(parent)
    , m_path(databasePath.isEmpty() ? AppPaths::databaseFile() : std::move(databasePath))
    , m_migrators(migrators ? std::move(migrators) : MigratorFactory([]() { return makeMigrator(); }))
{
}

DatabaseService::~DatabaseService() = default;

Migrator DatabaseService::makeMigrator(const MigrationContext& context)
{
    return Migrations::all(context);
}

void DatabaseService::prepareConnection(Database& db)
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (sqlite3_db_readonly(db.handle(), "main") == 1) {
        // A read-only connection reads the file's pages from its map (ReadHelpers), which
        // the system's file cache holds once for every connection. Its own cache only
        // takes the pages the map does not reach: those still in the write-ahead log and
        // those past the map's bound (2 GB in the system's SQLite). Kept as large as the
        // writer's, the eight or so connections that read a year in parts each held up
        // to 256 MB of them once a school's file outgrew the map: over 150 MB in all
        // after reading a school of 1.6 million students, and never given back. Their
        // statements walk each page once; the cache need only hold the trees' upper
        // pages, which this keeps.
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(readOnlyCacheKiB));
    } else {
        // A year's reads walk the year's grades, attendance records and enrolments: about
        // 100 MB of index pages for a school of 5,000 students, twice that for one of
        // 10,000. With a smaller cache every year switch reads them from the file again
        // and a larger school costs more than its size. The cache fills only as pages
        // are read.
        db.execute(QStringLiteral("PRAGMA cache_size = -262144"));
    }
    // Each savepoint and each statement that may stop half way inside a transaction
    // keeps the pages it changes in a statement journal. Once one outgrows 64 KiB SQLite
    // moves it to a temporary file for the rest of the transaction, and a full pull or
    // a join then writes every page of every row into that file: gigabytes, one system
    // call per page. In memory a journal only ever holds one row's pages.
    db.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    // Switching the journal rewrites the file's header. A file holding another
    // program's tables keeps its own journal until the migrations have accepted it,
    // so that a file they refuse stays as it was.
    if (!Migrator::holdsUnrecordedTables(db)) {
        useWriteAheadLog(db);
    }
}

void DatabaseService::useWriteAheadLog(Database& db)
{
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
}

namespace {

// The school's data are this account's only: the folder 0700, the database 0600 before
// SQLite opens it, so that the write-ahead log files it makes beside it take the same
// mode. An existing file keeps its bytes; only its mode and its log files' change.
// Failures are left to the open, which reports its own.
void makePrivate(const QString& databasePath)
{
    PrivateFiles::makeFolder(QFileInfo(databasePath).absolutePath());
    PrivateFiles::createFile(databasePath);
    for (const char* suffix : { "-wal", "-shm", "-journal" }) {
        const QString companion = databasePath + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) {
            PrivateFiles::restrictFile(companion);
        }
    }
}

// What stands at the database's place when it is no regular file (links followed), in
// French; empty for a file, or when nothing is there yet. SQLite would take it for a
// file whose reads fail.
QString otherThanAFile(const QString& databasePath)
{
    struct stat info;
    if (::stat(QFile::encodeName(databasePath).constData(), &info) != 0 || S_ISREG(info.st_mode)) {
        return {};
    }
    if (S_ISFIFO(info.st_mode)) {
        return QStringLiteral("un tube nommé");
    }
    if (S_ISDIR(info.st_mode)) {
        return QStringLiteral("un dossier");
    }
    if (S_ISSOCK(info.st_mode)) {
        return QStringLiteral("une prise de communication");
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return QStringLiteral("un périphérique");
    }
    return QStringLiteral("un élément spécial");
}

// Opens the file and applies the missing migrations. Kept free of try blocks:
// the caller catches around the single await.
QCoro::Task<std::shared_ptr<DatabaseQueue>> openAndMigrate(
    QString path, Migrator migrator, std::shared_ptr<DatabaseQueue>* opened)
{
    std::shared_ptr<DatabaseQueue> queue = co_await DatabaseQueue::open(path, &DatabaseService::prepareConnection);
    *opened = queue;
    co_await queue->read([migrator](Database& db) {
        migrator.migrate(db);
        DatabaseService::useWriteAheadLog(db);
    });
    co_return queue;
}

} // namespace

QCoro::Task<> DatabaseService::setup()
{
    if ((m_ready && m_queue && !m_queue->isClosed()) || m_settingUp) {
        co_return;
    }
    if (const QString other = otherThanAFile(m_path); !other.isEmpty()) {
        setSetupError(DatabaseErrorText::describe(SQLITE_NOTADB,
            QStringLiteral("« %1 » n'est pas un fichier de base de données : c'est %2.").arg(m_path, other))
                          .joined());
        co_return;
    }
    m_settingUp = true;
    makePrivate(m_path);
    std::exception_ptr error;
    std::shared_ptr<DatabaseQueue> opened;
    try {
        co_await openAndMigrate(m_path, m_migrators(), &opened);
    } catch (...) {
        error = std::current_exception();
    }
    m_settingUp = false;
    if (opened) {
        // Kept also when the migrations failed, as the open queue of the failed state.
        m_queue = opened;
    }
    if (error) {
        setSetupError(DatabaseErrorText::describe(error, m_path).joined());
    } else {
        setReady(true);
    }
}

void DatabaseService::close()
{
    setReady(false);
    if (m_queue) {
        m_queue->close();
    }
}

DatabaseQueue& DatabaseService::queue() const
{
    if (!m_queue || m_queue->isClosed()) {
        throw DatabaseError(QStringLiteral("La base de données n'est pas ouverte."));
    }
    return *m_queue;
}

void DatabaseService::setReady(bool ready)
{
    if (m_ready == ready) {
        return;
    }
    m_ready = ready;
    Q_EMIT isReadyChanged(ready);
}

void DatabaseService::setSetupError(const QString& message)
{
    m_setupError = message;
    Q_EMIT setupErrorChanged();
}
