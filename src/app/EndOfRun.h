#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>

class BackupActivity;
class BackupQuitNotice;
class DatabaseService;
class LongWrites;
class PendingWrites;
class TerminationSignals;

// How a run ends, whichever way it is asked for: "Quitter" or Ctrl+Q in any window,
// closing the main window, a termination signal (a logout, a shutdown, Ctrl+C in a
// terminal), or the program itself (a restore, a reset). One path for all of them:
// 1. a quit the user asked for first puts its questions (an invitation key not saved,
//    a form with changes); "Annuler" leaves everything as it was;
// 2. the backups under way are waited for, with "Sauvegarde en cours…" on screen, then
//    the long writes (an import), with "Import en cours…"; the notice offers to stop
//    them after a few seconds, and a second request while waiting stops them too;
// 3. every window is closed, no window's guard questioning it: the field being edited
//    is left and commits its value; a form left with changes is dropped, half-written
//    nothing;
// 4. the event loop keeps turning until the writes those commits started are done
//    (PendingWrites), then ends; `finish` closes the database afterwards.
class EndOfRun : public QObject
{
    Q_OBJECT

public:
    enum class Way {
        user, // "Quitter", Ctrl+Q, the main window's close: questions first
        signal, // a logout, a shutdown: nothing is asked
        program, // a restore or a reset: nothing is asked
    };

    // Asks before a user's quit, then calls `answer` once: true to quit, false to stay.
    // A question with nothing to ask answers true at once.
    using Answer = std::function<void(bool quit)>;
    using Question = std::function<void(Answer answer)>;

    struct Hooks
    {
        // Ends the event loop; by default QCoreApplication::exit(0), queued.
        std::function<void()> endLoop;
        // Closes every window; by default each visible window, modal ones first.
        std::function<void()> closeWindows;
        BackupActivity* backups = nullptr; // null: the shared one
        PendingWrites* writes = nullptr; // null: the shared one
        LongWrites* longWrites = nullptr; // null: the shared one
        // How long the backup notice waits before it offers to stop.
        std::chrono::milliseconds stopOfferedAfter = std::chrono::seconds(5);
    };

    explicit EndOfRun(std::function<void()> endLoop = {}, BackupActivity* backups = nullptr, QObject* parent = nullptr);
    explicit EndOfRun(Hooks hooks, QObject* parent = nullptr);
    ~EndOfRun() override;

    // Questions put, in order, before a quit the user asked for.
    void addQuestion(Question question);

    // Asks for the end of the run. While a question is on screen a user's request changes
    // nothing and a signal goes on without the answer; while backups are waited for, any
    // request stops them.
    void request(Way way = Way::user);
    bool isWaitingForBackups() const { return m_state == State::waitingForBackups; }
    bool isAsking() const { return m_state == State::asking; }
    // The windows are closed and the writes they started are waited for.
    bool isEnding() const { return m_state == State::ending; }
    // The notice shown while the quit waits, else null.
    QWidget* notice() const;
    // Stops the backups waited for (their unfinished archives and work copies removed)
    // and the long writes (rolled back), and ends the run.
    void stopBackups();

    // From now on SIGTERM, SIGHUP and SIGINT ask for the end of the run from the event loop.
    void watchTerminationSignals();

    // After the event loop: the database closed (its write-ahead log copied into it and
    // removed) and the work folders of backups and restores emptied and removed.
    static void finish(DatabaseService& database, const QString& dataFolder);

    // Each visible window closed once, the modal ones first; a window that refuses stays.
    static void closeEveryWindow();

private:
    enum class State {
        idle,
        asking,
        waitingForBackups,
        ending,
    };

    void ask(int index, quint64 round);
    void goOn();
    void endNow();
    void endLoopOnceWritten();
    void onWaitedWorkChanged();

    Hooks m_hooks;
    BackupActivity& m_backups;
    PendingWrites& m_writes;
    LongWrites& m_longWrites;
    QList<Question> m_questions;
    State m_state = State::idle;
    // Each new round of questions or each going on invalidates the answers of the previous.
    quint64 m_round = 0;
    QPointer<BackupQuitNotice> m_notice;
    std::unique_ptr<TerminationSignals> m_signals;
};
