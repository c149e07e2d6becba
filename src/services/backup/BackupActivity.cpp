/*
 * Keeps the list of backups under way and can stop them together. A Hold adds its Run on creation
 * and takes it out on destruction; runningChanged is emitted when the list gains its first entry
 * or loses its last. stopAll() empties the list itself, so a Hold that ends afterwards finds
 * nothing to take out and emits nothing.
 */
#include "services/backup/BackupActivity.h"

#include <future>
#include <thread>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

BackupActivity& BackupActivity::shared()
{
    static BackupActivity* instance = new BackupActivity;
    return *instance;
}

BackupActivity::BackupActivity(QObject* parent)
    : QObject(parent)
{
}

void BackupActivity::Run::setFiles(QString workCopy, QString unfinishedArchive)
{
    const std::lock_guard lock(m_mutex);
    m_workCopy = std::move(workCopy);
    m_unfinishedArchive = std::move(unfinishedArchive);
}

BackupActivity::Hold::Hold(BackupActivity* activity)
    : m_activity(activity)
    , m_run(std::make_shared<Run>())
{
    if (m_activity) {
        m_activity->m_runs.append(m_run);
        if (m_activity->m_runs.size() == 1) {
            Q_EMIT m_activity->runningChanged(true);
        }
    }
}

// The source loses its activity pointer, so only the new Hold takes the run off the list.
BackupActivity::Hold::Hold(Hold&& other) noexcept
    : m_activity(std::exchange(other.m_activity, nullptr))
    , m_run(other.m_run)
{
}

BackupActivity::Hold::~Hold()
{
    if (m_activity && m_activity->m_runs.removeOne(m_run) && m_activity->m_runs.isEmpty()) {
        Q_EMIT m_activity->runningChanged(false);
    }
}

void BackupActivity::removeUnfinished(const QString& path, const QString& folder)
{
    if (!path.isEmpty()) {
        QFile::remove(path);
        // The zip writer writes into "<name>.XXXXXX" before it renames it.
        const QFileInfo info(path);
        const QDir parent = info.dir();
        // Six "?" match exactly six characters: "a.zip" finds "a.zip.Xy12Zq" but not "a.zip.bak".
        const QStringList temporaries = parent.entryList(
            { info.fileName() + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : temporaries) {
            QFile::remove(parent.filePath(name));
        }
    }
    if (!folder.isEmpty()) {
        QDir(folder).removeRecursively();
    }
}

void BackupActivity::stopAll(std::chrono::milliseconds wait)
{
    if (m_runs.isEmpty()) {
        return;
    }
    const QList<std::shared_ptr<Run>> runs = std::exchange(m_runs, {});
    m_hasStopped = true;
    QList<std::pair<QString, QString>> files;
    for (const std::shared_ptr<Run>& run : runs) {
        // The worker may be in setFiles(), so both paths are read under the run's mutex.
        const std::lock_guard lock(run->m_mutex);
        run->m_stopped = true;
        files.append({ run->m_unfinishedArchive, run->m_workCopy });
    }
    // A folder that no longer answers may hold the removal too: it goes on a thread of its
    // own, waited for a moment only.
    auto done = std::make_shared<std::promise<void>>();
    // The thread shares ownership of the promise, so set_value() stays valid after the wait has
    // run out. A promise's future does not block when destroyed.
    std::future<void> removed = done->get_future();
    std::thread([files, done]() {
        for (const auto& [archive, workCopy] : files) {
            removeUnfinished(archive, workCopy);
        }
        done->set_value();
    }).detach();
    removed.wait_for(wait);
    Q_EMIT runningChanged(false);
}
