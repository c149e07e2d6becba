/*
 * Opens the application's database, brings its schema up to date and hands out the queue through
 * which others reach it. setup() opens the file, runs the migrations and then reports ready; a
 * failure is kept as a message and signalled instead of thrown. close() withdraws the ready state,
 * after which setup() can open the file again.
 */
#include "services/DatabaseService.h"

#include "db/DatabaseError.h"
#include "platform/AppPaths.h"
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
    db.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
}

QCoro::Task<> DatabaseService::setup()
{
    // A call made while another is still opening returns at once, without waiting for it; its
    // caller learns the outcome from the signals.
    if ((m_ready && m_queue && !m_queue->isClosed()) || m_settingUp) {
        co_return;
    }
    m_settingUp = true;
    try {
        std::shared_ptr<DatabaseQueue> queue = co_await DatabaseQueue::open(m_path, &DatabaseService::prepareConnection);
        m_queue = std::move(queue);
        Migrator migrator = m_migrators();
        co_await m_queue->read([migrator](Database& db) { migrator.migrate(db); });
        // Cleared before the signal, so a slot that calls setup() again meets a finished state.
        m_settingUp = false;
        setReady(true);
    } catch (const AppError& e) {
        m_settingUp = false;
        setSetupError(e.message());
    } catch (const std::exception& e) {
        m_settingUp = false;
        setSetupError(QString::fromUtf8(e.what()));
    }
}

void DatabaseService::close()
{
    // Announced before the queue closes, so directly connected slots run while it is still open.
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
