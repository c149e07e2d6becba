/*
 * Copies a school database into a temporary folder, opens the services over it in steps, and lets
 * plain synchronous code wait for their coroutines. Both waits wrap the task in a coroutine that
 * raises a flag on the waiter's stack when the task ends, and process events until then. The
 * database must be opened before the access step, whose edit rights are built on its queue.
 */
#include "support/BenchSchool.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include "services/core/QueueSource.h"
#include "support/LargeSchool.h"

namespace BenchSchool {

namespace {

QCoro::Task<> runAndQuit(QCoro::Task<> task, bool* done, QEventLoop* loop)
{
    co_await std::move(task);
    *done = true;
    loop->quit();
}

QCoro::Task<> runFlagged(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

QString settingsFile(const QTemporaryDir& dir, SchoolServices::SettingsPlace place)
{
    return place == SchoolServices::SettingsPlace::file ? dir.filePath(QStringLiteral("settings.dat")) : QString();
}

} // namespace

void waitInLoop(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto driver = runAndQuit(std::move(task), &done, &loop);
    // A task that ends without suspending has already called quit() on a loop that was not
    // running, which has no effect; entering exec() then would never return.
    if (!done) {
        loop.exec();
    }
}

void waitPolling(QCoro::Task<> task, int sliceMs)
{
    bool done = false;
    auto driver = runFlagged(std::move(task), &done);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
}

void removeAtExit(const QString& folder)
{
    // Allocated once and never deleted, so the exit handler can still read the list while statics
    // are being destroyed.
    static QStringList* folders = []() {
        auto* list = new QStringList;
        std::atexit([]() {
            for (const QString& f : *folders) {
                QDir(f).removeRecursively();
            }
        });
        return list;
    }();
    folders->append(folder);
}

DatabaseService::MigratorFactory benchMigrators()
{
    return []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); };
}

SchoolServices::SchoolServices(const QString& source, const QString& fileName, SettingsPlace place)
    : path(dir.filePath(fileName))
    , settings(settingsFile(dir, place))
{
    removeAtExit(dir.path());
    LargeSchool::copyDatabase(source, path);
}

// Members go in reverse order of declaration: the services given the queue first, then the
// database, and the temporary folder last.
SchoolServices::~SchoolServices() = default;

void SchoolServices::openDatabase(DatabaseService::MigratorFactory migrators)
{
    database = std::make_unique<DatabaseService>(path, std::move(migrators));
    waitInLoop(database->setup());
    // The year service works on the database's queue, so it is made only once setup() has
    // finished.
    years = std::make_unique<YearService>(fixedQueue(database->queue()), settings);
    waitInLoop(years->loadYears());
}

void SchoolServices::openAccess(std::optional<EditAccess::Inputs> inputs, bool refresh)
{
    options = std::make_unique<ActiveOptions>(settings);
    access = inputs ? std::make_unique<EditAccess>(fixedQueue(database->queue()), settings, std::move(*inputs))
                    : std::make_unique<EditAccess>(fixedQueue(database->queue()), settings);
    if (refresh) {
        waitInLoop(access->refresh());
    }
}

void SchoolServices::open(std::optional<EditAccess::Inputs> inputs, bool refresh)
{
    openDatabase();
    openAccess(std::move(inputs), refresh);
}

} // namespace BenchSchool
