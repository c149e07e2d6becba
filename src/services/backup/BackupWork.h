#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include "db/DatabaseQueue.h"
#include "services/backup/BackupService.h"

// Steps shared by the backup's own files; not for use outside services/backup.
namespace BackupWork {

// The environment with every empty member given the application's own.
BackupEnvironment completed(BackupEnvironment environment);

// Throws BackupFileError: `what` « path » : `detail`.
[[noreturn]] void failFile(const QString& what, const QString& path, const QString& detail);

// Moves all but the newest `maxCopies` copies of `folder` to the Trash, never the one
// just written (after a clock change it may sort below older names). A copy that
// cannot be moved stays where it is; the names of those are returned.
QStringList pruneOldCopies(const QString& folder,
    int maxCopies,
    const QString& justWritten,
    const std::function<bool(const QString&)>& moveToTrash);

// Runs `fn` on the global thread pool and resumes the awaiting coroutine on its own
// thread with the result or the original exception.
template <typename T> class OffThread
{
public:
    explicit OffThread(std::function<T()> fn)
        : m_fn(std::move(fn))
        , m_outcome(std::make_shared<DatabaseQueueDetail::Outcome<T>>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        QPointer<QObject> context = DatabaseQueueDetail::resumeContext();
        QThreadPool::globalInstance()->start([fn = std::move(m_fn), outcome = m_outcome, context, handle]() {
            try {
                if constexpr (std::is_void_v<T>) {
                    fn();
                } else {
                    outcome->value.emplace(fn());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            if (context) {
                QMetaObject::invokeMethod(
                    context, [handle]() { handle.resume(); }, Qt::QueuedConnection);
            }
        });
    }

    T await_resume() { return m_outcome->take(); }

private:
    std::function<T()> m_fn;
    std::shared_ptr<DatabaseQueueDetail::Outcome<T>> m_outcome;
};

} // namespace BackupWork
