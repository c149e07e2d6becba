#include "db/DatabaseQueue.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "db/ReadHelpers.h"

namespace {

// The connections beside the worker's own on which one read job runs its parts at once:
// on a computer of eight threads, one for each of the others. Each keeps its page cache,
// which holds only the pages its parts read that the file's map does not reach.
constexpr int kMostReadHelpers = 7;
// The worker's connection gives its page cache back after a job that left more than
// this in it. Its reads come from the file's map; the cache keeps the pages it wrote and
// those it read from the log or past the map's bound, and a school's ordinary writes
// and reads keep far less.
constexpr int kMostKeptCacheBytes = 32 << 20;

// The log's size, in pages, past which a commit asks for a checkpoint: SQLite's own
// automatic threshold.
constexpr int kCheckpointPages = 1000;
// A log is started again by the first write after it was copied whole. Writes that
// follow each other without a pause can each begin while the last copy is still under
// way, and the log then keeps growing: past this size (256 MiB of 4 KiB pages) the
// commit waits for that copy and copies the rest itself, as SQLite would.
constexpr int kMostLogPages = 65536;
// A checkpoint that a reader kept from copying the whole log tries again this many
// times, this long apart, so that a log left by the last large write still reaches the
// database file while nothing more is written.
constexpr int kCheckpointRetries = 20;
constexpr int kCheckpointRetryMs = 100;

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
    , m_besideThread(std::make_unique<QThreadPool>())
{
    m_flusher->setMaxThreadCount(1);
    m_besideThread->setMaxThreadCount(1);
    m_thread->setObjectName(QStringLiteral("DatabaseQueue"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

DatabaseQueue::~DatabaseQueue()
{
    // Let the jobs already asked finish, then release the connection on its own thread.
    std::promise<void> done;
    post([&]() {
        stopReadingBeside();
        stopFlushing();
        m_db.reset();
        done.set_value();
    });
    done.get_future().wait();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker]() { delete worker; }, Qt::BlockingQueuedConnection);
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
            QMetaObject::invokeMethod(
                context, [handle]() { handle.resume(); }, Qt::QueuedConnection);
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

int DatabaseQueue::onCommit(void* queue, sqlite3* db, const char* schema, int logPages)
{
    if (logPages < kCheckpointPages) {
        return SQLITE_OK;
    }
    auto* self = static_cast<DatabaseQueue*>(queue);
    const bool main = std::strcmp(schema, "main") == 0;
    if (main && logPages < kMostLogPages) {
        self->checkpointLater();
        return SQLITE_OK;
    }
    // An attached file, or a log grown too large: copied at once.
    if (main) {
        self->m_flusher->waitForDone();
        self->m_largeCommit = true;
    }
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void DatabaseQueue::releaseCachedPages()
{
    const bool large = std::exchange(m_largeCommit, false);
    if (!m_db || !m_db->isOpen() || m_db->isInTransaction()) {
        return;
    }
    int used = 0;
    int highest = 0;
    sqlite3_db_status(m_db->handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    if (large || used > kMostKeptCacheBytes) {
        sqlite3_db_release_memory(m_db->handle());
    }
}

void DatabaseQueue::checkpointLater()
{
    if (m_checkpointAsked.exchange(true)) {
        return;
    }
    m_flusher->start([this]() {
        // Taken back first: a commit during this checkpoint asks for the next one.
        m_checkpointAsked = false;
        try {
            if (!m_checkpointer) {
                m_checkpointer = std::make_unique<Database>(m_path);
            }
            // A connection finds the log only once it has read the file.
            m_checkpointer->fetchValue(QStringLiteral("PRAGMA journal_mode"));
            // PASSIVE: copies the frames no reader still needs and waits for nobody; a
            // log copied whole is started again by the next write. Frames a reader still
            // needed are tried again a moment later, unless a commit has asked for the
            // next checkpoint meanwhile or the queue closes (which copies the rest).
            for (int attempt = 0;; ++attempt) {
                int logFrames = 0;
                int copied = 0;
                const int rc = sqlite3_wal_checkpoint_v2(
                    m_checkpointer->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                    qWarning("database: the write-ahead log could not be copied into the database: %s",
                        sqlite3_errmsg(m_checkpointer->handle()));
                    break;
                }
                if ((rc == SQLITE_OK && copied >= logFrames) || attempt >= kCheckpointRetries || m_checkpointAsked
                    || m_stoppingFlushes) {
                    break;
                }
                QThread::msleep(kCheckpointRetryMs);
            }
        } catch (const DatabaseError& e) {
            // Nothing is lost: the log keeps the commits, and the next checkpoint copies them.
            qWarning(
                "database: the write-ahead log could not be copied into the database: %s", qPrintable(e.message()));
        }
    });
}

void DatabaseQueue::waitForFlushes()
{
    m_flusher->waitForDone();
}

void DatabaseQueue::stopFlushing()
{
    m_stoppingFlushes = true;
    m_flusher->waitForDone();
    m_checkpointer.reset();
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

void DatabaseQueue::openOnWorker(
    const QString& path, const Preparation& prepare, DatabaseQueueDetail::Outcome<void>& outcome)
{
    try {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw DatabaseError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(folder), SQLITE_CANTOPEN);
        }
        auto db = std::make_unique<Database>(path);
        // The log is copied into the database after a large commit on the flushing
        // thread, not inside the commit that the caller waits for; replaces SQLite's
        // automatic checkpoint.
        sqlite3_wal_hook(db->handle(), &DatabaseQueue::onCommit, this);
        if (prepare) {
            prepare(*db);
        }
        // The queue's own reads (a first visit of another year above all) read the file's
        // pages from the map as its helpers do; its writes still go through the log.
        ReadHelpers::mapForReads(*db);
        db->setReadHelpers(std::make_unique<ReadHelpers>(path, prepare, ReadHelpers::countFor(kMostReadHelpers)));
        m_prepare = prepare;
        m_db = std::move(db);
    } catch (...) {
        outcome.error = std::current_exception();
    }
}

QCoro::Task<> DatabaseQueue::runBeside(std::function<void(Database&)> fn)
{
    auto error = std::make_shared<std::exception_ptr>();
    QFuture<void> done = QtConcurrent::run(m_besideThread.get(), [this, fn = std::move(fn), error]() {
        try {
            if (m_besideStopped || m_closed) {
                throw DatabaseError(QStringLiteral("La base de données est fermée."));
            }
            if (!m_beside || !m_beside->isOpen()) {
                auto db = std::make_unique<Database>(m_path, Database::OpenMode::ReadOnly);
                ReadHelpers::mapForReads(*db);
                if (m_prepare) {
                    m_prepare(*db);
                }
                db->setReadHelpers(
                    std::make_unique<ReadHelpers>(m_path, m_prepare, ReadHelpers::countFor(kMostReadHelpers)));
                m_beside = std::move(db);
            }
            fn(*m_beside);
        } catch (...) {
            *error = std::current_exception();
        }
    });
    co_await done;
    if (*error) {
        std::rethrow_exception(*error);
    }
}

void DatabaseQueue::stopReadingBeside()
{
    m_besideStopped = true;
    m_besideThread->waitForDone();
    m_beside.reset();
}

void DatabaseQueue::close()
{
    DatabaseQueueDetail::Outcome<void> outcome;
    std::promise<void> done;
    post([&]() {
        try {
            stopReadingBeside();
            stopFlushing();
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
