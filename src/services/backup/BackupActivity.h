#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <QList>
#include <QObject>
#include <QString>

// The backups under way in this process, whoever started them (the scheduled one, a
// backup on demand, a safety backup, the one before an update): the end of a run waits
// for them, since a backup cut short leaves no archive, and may stop them when one hangs
// (a network folder that no longer answers). Used on the GUI thread; a run's `stopped`
// flag and files are read by the backup's own worker.
class BackupActivity : public QObject
{
    Q_OBJECT

public:
    static BackupActivity& shared();

    explicit BackupActivity(QObject* parent = nullptr);

    bool isRunning() const { return !m_runs.isEmpty(); }
    // Backups were stopped in this run: their workers may still be blocked in a write.
    bool hasStopped() const { return m_hasStopped; }
    // The end of the run waits for the backups under way: what was to follow one (a
    // restore after its safety backup) does not start.
    bool isQuitWaiting() const { return m_quitWaiting; }
    void setQuitWaiting(bool waiting) { m_quitWaiting = waiting; }

    // One backup under way: what stopping it removes.
    class Run
    {
    public:
        bool isStopped() const { return m_stopped.load(); }
        // The work copy (a folder) and the unfinished archive in the destination.
        void setFiles(QString workCopy, QString unfinishedArchive);

    private:
        friend class BackupActivity;
        std::atomic<bool> m_stopped { false };
        std::mutex m_mutex;
        QString m_workCopy;
        QString m_unfinishedArchive;
    };

    // Counts one backup for as long as it lives, unless it is stopped first.
    class Hold
    {
    public:
        explicit Hold(BackupActivity* activity);
        Hold(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

        const std::shared_ptr<Run>& run() const { return m_run; }

    private:
        BackupActivity* m_activity;
        std::shared_ptr<Run> m_run;
    };

    // Stops every backup under way: each is told so (it writes no archive should its
    // worker ever go on), its unfinished archive and its work copy are removed (waiting at
    // most `wait` for a folder that does not answer), and none counts as running any more.
    void stopAll(std::chrono::milliseconds wait = std::chrono::seconds(2));

    // Removes the unfinished archive `path` (and the temporary files beside it that the
    // zip writer names after it) and the work copy `folder`. Any thread.
    static void removeUnfinished(const QString& path, const QString& folder);

Q_SIGNALS:
    void runningChanged(bool running);

private:
    QList<std::shared_ptr<Run>> m_runs;
    bool m_hasStopped = false;
    bool m_quitWaiting = false;
};
