#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

class BackupActivity;
class BackupQuitNotice;
class DatabaseService;
class TerminationSignals;

// How a run ends, whichever way it is asked for: "Quitter" or Ctrl+Q in any window,
// closing the main window, or a termination signal (a logout, a shutdown, Ctrl+C in
// a terminal). The quit happens at once, or, while a backup is being written, once the
// backups under way have ended, with "Sauvegarde en cours…" on screen meanwhile. The
// quit itself closes the windows, which leaves the field being edited and saves it;
// `finish` then does the rest once the event loop has ended.
class EndOfRun : public QObject
{
    Q_OBJECT

public:
    // `quit` ends the event loop; by default QCoreApplication::quit, queued.
    explicit EndOfRun(std::function<void()> quit = {}, BackupActivity* backups = nullptr, QObject* parent = nullptr);
    ~EndOfRun() override;

    // Asks for the end of the run; asking again while it waits changes nothing.
    void request();
    bool isWaitingForBackups() const { return m_waiting; }
    // The notice shown while the quit waits, else null.
    QWidget* notice() const;

    // From now on SIGTERM, SIGHUP and SIGINT ask for the end of the run from the event loop.
    void watchTerminationSignals();

    // After the event loop: the database closed (its write-ahead log copied into it and
    // removed) and the work folders of backups and restores removed once empty.
    static void finish(DatabaseService& database, const QString& dataFolder);

private:
    void onBackupsRunningChanged(bool running);

    std::function<void()> m_quit;
    BackupActivity& m_backups;
    bool m_waiting = false;
    QPointer<BackupQuitNotice> m_notice;
    std::unique_ptr<TerminationSignals> m_signals;
};
