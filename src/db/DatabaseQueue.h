#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "db/Database.h"

class QThread;
struct sqlite3;

namespace DatabaseQueueDetail {

// The result of one job: its value (or nothing for void) or the exception it threw,
// carried as an exception_ptr so that the caller gets the original typed error.
template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
    T take()
    {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
};

template <> struct Outcome<void>
{
    std::exception_ptr error;
    void take()
    {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

// A QObject living in the current thread, through which a finished job resumes its caller.
QObject* resumeContext();

} // namespace DatabaseQueueDetail

// The one serial connection queue: a single worker thread owns the connection and
// runs every read and write in the order they were asked. `read` and `write` return
// tasks that resume on the caller's thread with the result or the original exception.
class DatabaseQueue
{
public:
    using Preparation = std::function<void(Database&)>;

    // Creates the file's folder when missing, opens `path` on a new worker thread and
    // runs `prepare` on the connection before anything else. Throws DatabaseError when the file cannot be opened or
    // prepared.
    static QCoro::Task<std::shared_ptr<DatabaseQueue>> open(QString path, Preparation prepare = {});
    // The same, blocking the calling thread (tests, benchmarks, tools).
    static std::shared_ptr<DatabaseQueue> openBlocking(const QString& path, const Preparation& prepare = {});

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    QString path() const { return m_path; }

    // Runs `fn(Database&)` on the queue.
    template <typename F> auto read(F fn) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        using T = std::invoke_result_t<F&, Database&>;
        co_return co_await Job<T>(this, Kind::Plain, std::function<T(Database&)>(std::move(fn)));
    }

    // Runs `fn(Database&)` inside one transaction: committed when it returns,
    // rolled back when it throws.
    template <typename F> auto write(F fn) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        using T = std::invoke_result_t<F&, Database&>;
        co_return co_await Job<T>(this, Kind::Transaction, std::function<T(Database&)>(std::move(fn)));
    }

    // The same as `write`, but the caller resumes as soon as the transaction is
    // committed while another thread flushes the write-ahead log to disk (the next
    // commit flushes it too). A power cut within that moment can lose this transaction,
    // never damage the file: for writes whose loss only makes them happen again.
    template <typename F> auto writeFlushedLater(F fn) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        using T = std::invoke_result_t<F&, Database&>;
        co_return co_await Job<T>(this, Kind::TransactionFlushedLater, std::function<T(Database&)>(std::move(fn)));
    }

    // Runs `fn(Database&)` beside the queue, holding none of its jobs back: on a
    // read-only connection of its own (with helpers for `runTogether`), opened at the
    // first such read and kept with its page cache until the queue closes, on a thread
    // of its own, one such read at a time. It reads committed rows only, and a write of
    // the queue may commit between two of its statements: a caller that needs every
    // statement to read the same rows compares the queue's stamp before and after.
    template <typename F> auto readBeside(F fn) -> QCoro::Task<std::invoke_result_t<F&, Database&>>
    {
        using T = std::invoke_result_t<F&, Database&>;
        if constexpr (std::is_void_v<T>) {
            co_await runBeside(std::function<void(Database&)>(std::move(fn)));
        } else {
            std::optional<T> value;
            co_await runBeside([&value, &fn](Database& db) { value.emplace(fn(db)); });
            co_return std::move(*value);
        }
    }

    // Blocking forms, for code that runs outside any event loop.
    template <typename F> auto readBlocking(F fn) -> std::invoke_result_t<F&, Database&>
    {
        using T = std::invoke_result_t<F&, Database&>;
        return runBlocking<T>(Kind::Plain, std::function<T(Database&)>(std::move(fn)));
    }

    template <typename F> auto writeBlocking(F fn) -> std::invoke_result_t<F&, Database&>
    {
        using T = std::invoke_result_t<F&, Database&>;
        return runBlocking<T>(Kind::Transaction, std::function<T(Database&)>(std::move(fn)));
    }

    // Blocks until the log flushes and checkpoints asked so far have ended, so that a
    // benchmark starts each measure from a copied log.
    void waitForFlushes();

    // Closes the connection after every job asked before. Throws when the
    // connection cannot be closed; later jobs fail with DatabaseError.
    void close();
    bool isClosed() const;

private:
    enum class Kind {
        Plain,
        Transaction,
        TransactionFlushedLater,
    };

    explicit DatabaseQueue(QString path);

    // Posts `job` to the worker thread.
    void post(std::function<void()> job);
    // Runs `work` on the worker thread, then resumes `handle` on the thread that asked,
    // unless that thread's resume context is gone.
    void runThenResume(std::function<void()> work, std::coroutine_handle<> handle);
    // The body of readBeside; fails when the queue is closed or closing.
    QCoro::Task<> runBeside(std::function<void(Database&)> fn);
    // Waits for the read beside the queue under way and closes its connection: before
    // the worker's connection closes.
    void stopReadingBeside();
    // Flushes the file at `path` on the flushing thread.
    void flushLater(const QString& path);
    // Called by SQLite after each commit on the worker's connection, with the pages the
    // write-ahead log holds: past a threshold, asks for a checkpoint on the flushing thread.
    static int onCommit(void* queue, sqlite3* db, const char* schema, int logPages);
    // Copies what the log holds into the database on the flushing thread's own
    // connection, waiting for no reader or writer; at most one asked at a time.
    void checkpointLater();
    // Waits for the flushing thread and closes its connection: on the worker thread,
    // before the worker's connection closes (the last one to close checkpoints the log).
    void stopFlushing();
    // After a commit whose log outgrew kMostLogPages (an import, a pull, a join), or a
    // job that left more than kMostKeptCacheBytes in the page cache, gives that cache
    // back: once the log is copied the connection reads those pages from the mapped
    // file, and the cache would otherwise keep up to its whole size of them for as long
    // as the queue is open.
    void releaseCachedPages();
    // Gives the connection's commits back their flush, never throwing.
    static void restoreLogFlush(Database& db);

    template <typename T>
    static void runJob(Database* db,
        Kind kind,
        std::function<T(Database&)>& fn,
        DatabaseQueueDetail::Outcome<T>& out,
        std::optional<QString>* leftLog = nullptr)
    {
        try {
            if (!db) {
                throw DatabaseError(QStringLiteral("La base de données est fermée."));
            }
            if (kind != Kind::Plain) {
                const std::optional<QString> log
                    = kind == Kind::TransactionFlushedLater ? db->leaveLogUnflushed() : std::nullopt;
                try {
                    db->beginTransaction();
                    if constexpr (std::is_void_v<T>) {
                        fn(*db);
                    } else {
                        out.value.emplace(fn(*db));
                    }
                    db->commit();
                } catch (...) {
                    try {
                        db->rollback();
                    } catch (...) {
                    }
                    if (log) {
                        restoreLogFlush(*db);
                    }
                    throw;
                }
                if (log) {
                    restoreLogFlush(*db);
                    if (leftLog) {
                        *leftLog = log;
                    }
                }
            } else if constexpr (std::is_void_v<T>) {
                fn(*db);
            } else {
                out.value.emplace(fn(*db));
            }
        } catch (...) {
            if constexpr (!std::is_void_v<T>) {
                out.value.reset();
            }
            out.error = std::current_exception();
        }
    }

    template <typename T> class Job
    {
    public:
        Job(DatabaseQueue* queue, Kind kind, std::function<T(Database&)> fn)
            : m_queue(queue)
            , m_kind(kind)
            , m_fn(std::move(fn))
            , m_outcome(std::make_shared<DatabaseQueueDetail::Outcome<T>>())
        {
        }

        bool await_ready() const noexcept { return false; }

        void await_suspend(std::coroutine_handle<> handle)
        {
            auto outcome = m_outcome;
            auto fn = std::make_shared<std::function<T(Database&)>>(std::move(m_fn));
            const Kind kind = m_kind;
            DatabaseQueue* queue = m_queue;
            queue->runThenResume(
                [queue, kind, fn, outcome]() {
                    std::optional<QString> leftLog;
                    runJob<T>(queue->m_db.get(), kind, *fn, *outcome, &leftLog);
                    if (leftLog) {
                        queue->flushLater(*leftLog);
                    }
                    queue->releaseCachedPages();
                },
                handle);
        }

        T await_resume() { return m_outcome->take(); }

    private:
        DatabaseQueue* m_queue;
        Kind m_kind;
        std::function<T(Database&)> m_fn;
        std::shared_ptr<DatabaseQueueDetail::Outcome<T>> m_outcome;
    };

    // Runs `fn` on the worker thread and resumes the awaiting coroutine on its own
    // thread, rethrowing what `fn` stored in the outcome.
    class OnWorker
    {
    public:
        using Body = std::function<void(DatabaseQueueDetail::Outcome<void>&)>;
        OnWorker(DatabaseQueue* queue, Body fn)
            : m_queue(queue)
            , m_fn(std::move(fn))
            , m_outcome(std::make_shared<DatabaseQueueDetail::Outcome<void>>())
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_queue->runThenResume([fn = std::move(m_fn), outcome = m_outcome]() { fn(*outcome); }, handle);
        }
        void await_resume() { m_outcome->take(); }

    private:
        DatabaseQueue* m_queue;
        Body m_fn;
        std::shared_ptr<DatabaseQueueDetail::Outcome<void>> m_outcome;
    };

    void openOnWorker(const QString& path, const Preparation& prepare, DatabaseQueueDetail::Outcome<void>& outcome);

    template <typename T> T runBlocking(Kind kind, std::function<T(Database&)> fn)
    {
        DatabaseQueueDetail::Outcome<T> outcome;
        std::promise<void> done;
        post([&]() {
            runJob<T>(m_db.get(), kind, fn, outcome);
            releaseCachedPages();
            done.set_value();
        });
        done.get_future().wait();
        return outcome.take();
    }

    QString m_path;
    Preparation m_prepare; // set once, while the queue opens
    std::unique_ptr<Database> m_db; // touched only on the worker thread
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr; // lives in m_thread
    std::unique_ptr<QThreadPool> m_flusher; // one thread, waited for on destruction
    std::unique_ptr<Database> m_checkpointer; // opened and used on the flushing thread
    std::atomic<bool> m_checkpointAsked { false };
    bool m_largeCommit = false; // touched only on the worker thread
    std::atomic<bool> m_stoppingFlushes { false }; // a checkpoint stops trying again
    std::atomic<bool> m_closed { false };
    std::unique_ptr<Database> m_beside; // touched only on m_besideThread's thread, then on closing
    std::atomic<bool> m_besideStopped { false };
    std::unique_ptr<QThreadPool> m_besideThread; // one thread; destroyed before m_beside
};
