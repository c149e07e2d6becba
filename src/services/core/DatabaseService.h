#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "db/DatabaseQueue.h"
#include "db/Migrator.h"
#include "services/migrations/MigrationContext.h"

// The owner of the application's database file: opens it as the one serial queue,
// brings it to the current schema, and tells through `isReady` and `setupError`
// whether it is usable.
class DatabaseService : public QObject
{
    Q_OBJECT

public:
    using MigratorFactory = std::function<Migrator()>;

    static DatabaseService& shared();

    // `databasePath` empty: the application's file in its data folder.
    explicit DatabaseService(QString databasePath = {}, MigratorFactory migrators = {}, QObject* parent = nullptr);
    ~DatabaseService() override;

    // The 54 migrations with the given (or the production) outside inputs.
    static Migrator makeMigrator(const MigrationContext& context = {});

    QString databasePath() const { return m_path; }

    bool isReady() const { return m_ready; }
    // What the last setup that failed tells the user: a French sentence saying what to
    // do, then on a second line the technical text (DatabaseErrorText::split).
    std::optional<QString> setupError() const { return m_setupError; }

    // Creates the folder, opens the file, applies the missing migrations. Never
    // throws: the outcome is `isReady`, `setupError`. Does nothing while the
    // database is already open and ready, or while another setup runs.
    QCoro::Task<> setup();
    // Marks the database not ready and closes the queue; throws when it cannot close.
    void close();

    // The open queue. Throws DatabaseError when no queue exists or it is closed, so
    // every access made then fails as a database error of its operation.
    DatabaseQueue& queue() const;
    std::shared_ptr<DatabaseQueue> queuePointer() const { return m_queue; }

    // Connection preparation: foreign keys on, the page cache (a large one for the
    // connection that writes, readOnlyCacheKiB for one that only reads), write-ahead
    // journal (for a file holding another program's tables, only once the migrations
    // have accepted it).
    static void prepareConnection(Database& db);
    static constexpr int readOnlyCacheKiB = 8192;
    static void useWriteAheadLog(Database& db);

Q_SIGNALS:
    void isReadyChanged(bool ready);
    void setupErrorChanged();

private:
    void setReady(bool ready);
    void setSetupError(const QString& message);

    QString m_path;
    MigratorFactory m_migrators;
    std::shared_ptr<DatabaseQueue> m_queue;
    bool m_ready = false;
    bool m_settingUp = false;
    std::optional<QString> m_setupError;
};
