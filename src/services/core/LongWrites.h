#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>

// Long writes under way that the end of the run waits for, saying so, and may stop: a
// CSV import of a large file is one transaction that either stands whole or not at all.
// Each holds a `Hold` while it runs, with the way to stop it (the write then rolls back
// and ends by itself). Where a folder is set, each hold also leaves a note there for as
// long as it runs, so that the next start can say what a run killed meanwhile left
// unfinished. GUI thread only.
class LongWrites : public QObject
{
    Q_OBJECT

public:
    static LongWrites& shared();
    explicit LongWrites(QObject* parent = nullptr);

    class Hold
    {
    public:
        // `unfinished`: the line the next start shows should the run end meanwhile.
        Hold(LongWrites& writes, std::function<void()> stop, const QString& unfinished);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        LongWrites* m_writes;
        std::shared_ptr<std::function<void()>> m_stop;
        QString m_note;
    };

    // Long work that the end of the run leaves behind instead (a restore's check: its
    // result is of no use once the run ends, and its worker cannot be stopped midway).
    // While one is held the process ends without waiting for its worker.
    class Leaving
    {
    public:
        Leaving();
        ~Leaving();
        Leaving(const Leaving&) = delete;
        Leaving& operator=(const Leaving&) = delete;
    };
    static int leavingCount();

    bool isRunning() const { return !m_stops.isEmpty(); }
    // Asks every write under way to stop.
    void stopAll();

    // Where the notes of unfinished work go (the data folder); none: no notes.
    void setNotesFolder(const QString& folder) { m_notesFolder = folder; }
    // Leaves a note for the next start that stays until it is read.
    void noteUnfinished(const QString& line);
    // The notes left in `folder` by earlier runs, oldest first; they are removed.
    static QStringList takeNotes(const QString& folder);

Q_SIGNALS:
    void runningChanged(bool running);

private:
    QString writeNote(const QString& line) const;

    QList<std::shared_ptr<std::function<void()>>> m_stops;
    QString m_notesFolder;
};
