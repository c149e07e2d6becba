#include "db/DatabaseQueue.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "db/ReadHelpers.h"

namespace {

// The connections beside the worker's own on which one read job runs its parts at once:
// on a computer of eight threads, one for each of the others. Each keeps its page cache,
// which holds only the pages its parts read.
constexpr int kMostReadHelpers = 7;

} // namespace

namespace DatabaseQueueDetail {

QObject* resumeContext()
{
    // One context object per thread, destroyed with the thread's storage.
    thread_local std::unique_ptr<QObject> context = std::make_unique<QObject>();
    return context.get();
}

} // namespace DatabaseQueueDetail

DatabaseQueue::DatabaseQueue(QString path)
    : m_path(std::move(path))
    , m_thread(new QThread)
    , m_worker(new QObject)
    , m_flusher(std::make_unique<QThreadPool>())
{
    m_flusher->setMaxThreadCount(1);
    m_thread->setObjectName(QStringLiteral("DatabaseQueue"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

DatabaseQueue::~DatabaseQueue()
{
    // Let the jobs already asked finish, then release the connection on its own thread.
    std::promise<void> done;
    post([&]() {
        m_db.reset();
        done.set_value();
    });
    done.get_future().wait();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker]() { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void DatabaseQueue::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
}

void DatabaseQueue::runThenResume(std::function<void()> work, std::coroutine_handle<> handle)
{
    QPointer<QObject> context = DatabaseQueueDetail::resumeContext();
    post([work = std::move(work), context, handle]() {
        work();
        if (context) {
            QMetaObject::invokeMethod(context, [handle]() { handle.resume(); }, Qt::QueuedConnection);
        }
    });
}

void DatabaseQueue::restoreLogFlush(Database& db)
{
    try {
        db.flushLogAtCommits();
    } catch (const DatabaseError& e) {
        qWarning("database: commits could not be given back their flush: %s", qPrintable(e.message()));
    }
}

void DatabaseQueue::flushLater(const QString& path)
{
    m_flusher->start([path]() {
        try {
            Database::flushFile(path);
        } catch (const DatabaseError& e) {
            // The transaction is committed; the next commit flushes the log again.
            qWarning("database: the write-ahead log could not be flushed: %s", qPrintable(e.message()));
        }
    });
}

QCoro::Task<std::shared_ptr<DatabaseQueue>> DatabaseQueue::open(QString path, Preparation prepare)
{
    std::shared_ptr<DatabaseQueue> queue(new DatabaseQueue(path));
    DatabaseQueue* raw = queue.get();
    // Open on the worker thread: the connection belongs to it from the start.
    co_await OnWorker(raw, [raw, path, prepare](DatabaseQueueDetail::Outcome<void>& outcome) {
        raw->openOnWorker(path, prepare, outcome);
    });
    co_return queue;
}

std::shared_ptr<DatabaseQueue> DatabaseQueue::openBlocking(const QString& path, const Preparation& prepare)
{
    std::shared_ptr<DatabaseQueue> queue(new DatabaseQueue(path));
    DatabaseQueueDetail::Outcome<void> outcome;
    std::promise<void> done;
    DatabaseQueue* raw = queue.get();
    raw->post([&]() {
        raw->openOnWorker(path, prepare, outcome);
        done.set_value();
    });
    done.get_future().wait();
    outcome.take();
    return queue;
}

void DatabaseQueue::openOnWorker(const QString& path,
    const Preparation& prepare,
    DatabaseQueueDetail::Outcome<void>& outcome)
{
    try {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw DatabaseError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(folder), SQLITE_CANTOPEN);
        }
        auto db = std::make_unique<Database>(path);
        if (prepare) {
            prepare(*db);
        }
        db->setReadHelpers(std::make_unique<ReadHelpers>(path, prepare, ReadHelpers::countFor(kMostReadHelpers)));
        m_db = std::move(db);
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

void DatabaseQueue::close()
{
    DatabaseQueueDetail::Outcome<void> outcome;
    std::promise<void> done;
    post([&]() {
        try {
            if (m_db) {
                m_db->close();
                m_db.reset();
            }
            m_closed = true;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done.set_value();
    });
    done.get_future().wait();
    outcome.take();
}

bool DatabaseQueue::isClosed() const
{
    return m_closed;
}
