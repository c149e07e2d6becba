#pragma once

#include <QObject>

// The backups under way in this process, whoever started them (the scheduled one, a
// backup on demand, a safety backup, the one before an update): the end of a run waits
// for them, since a backup cut short leaves no archive. Used on the GUI thread.
class BackupActivity : public QObject
{
    Q_OBJECT

public:
    static BackupActivity& shared();

    explicit BackupActivity(QObject* parent = nullptr);

    bool isRunning() const { return m_running > 0; }

    // Counts one backup for as long as it lives.
    class Hold
    {
    public:
        explicit Hold(BackupActivity* activity);
        Hold(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

    private:
        BackupActivity* m_activity;
    };

Q_SIGNALS:
    void runningChanged(bool running);

private:
    int m_running = 0;
};
