#pragma once

#include <functional>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

// The install's journal and the file steps it shares with the recovery of an install
// cut short; not for use outside services/backup.
namespace RestoreRecovery {

// The journal's name in the rollback folder.
extern const QString kInstallJournal;

// Why the last system call failed, as the end of a French sentence: lower-case, with
// its full stop ("le disque est en lecture seule.").
QString restoreErrno();
QString reasonOf(int error);
// Whether anything (a link included) stands at `path`.
bool itemExists(const QString& path);
// A rename that never replaces what stands at `to`.
bool renameRestoreItem(const QString& from, const QString& to);
// A link or file is unlinked; a folder is emptied without entering the links in it.
bool removeRestoreItem(const QString& path);
void syncRestorePath(const QString& path);

// What tells one file from another, or from itself once written: lstat's device,
// inode, size and modification time in nanoseconds.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    bool operator==(const FileStamp&) const = default;
    static std::optional<FileStamp> of(const QString& path);
};

// The state of an install, kept in the rollback folder while it runs, so that a start
// after a crash knows what to undo or finish.
struct InstallJournal
{
    QString state; // "installing" or "installed"
    QStringList items;
    QStringList setAside;
    QStringList placed;
    // The database files as the install found them in the data folder and as it put
    // the candidate's there, so that a later start knows whether the data folder still
    // holds what the install left. Journals written before these were kept have none.
    bool stamped = false;
    QMap<QString, FileStamp> setAsideStamps;
    QMap<QString, FileStamp> placedStamps;

    void write(const QString& rollback) const;
    static std::optional<InstallJournal> read(const QString& rollback);
};

using MoveItem = std::function<bool(const QString& from, const QString& to)>;
// Removes one file, or one empty folder; false (errno set) when it could not.
using RemoveItem = std::function<bool(const QString& path)>;
bool removeOne(const QString& path);

// Removes what a write of the journal cut short left beside it, then the journal;
// true once the journal is gone.
bool removeJournal(const QString& rollback, const RemoveItem& remove = &removeOne);
// Whether the database files in the data folder are the ones the journal describes:
// the candidate's as the install put them, or the previous ones not yet set aside.
// A database that a start has opened since, or that was written to, is not.
bool describesDataFolder(const QString& app, const QString& rollback, const InstallJournal& journal);
// Marks the data folder's database as seen by a start, so that no later start takes
// it for the one a journal describes.
void markDatabaseSeen(const QString& app);
// A rollback folder whose state cannot be read: the data it holds (the database with
// its logs, the file folders, the logo) goes back into the data folder, and what the
// unfinished install had put there instead is kept in a dated "restore-unfinished-…"
// folder beside it, whose path is returned (empty when nothing was there). Throws
// RestoreError when a move fails, the item it was moving back left where it was.
QString putBackWithoutJournal(const QString& app, const QString& rollback, const MoveItem& move);
// Empties the rollback folder, its state last, and removes it; false (errno set) when
// the state stays.
bool removeRollback(const QString& rollback, const RemoveItem& remove = &removeOne);

// What undoing an install left.
struct UndoOutcome
{
    // Items set aside that could not come back; they stay in the rollback folder, and
    // the candidate's items under the same names stay in the data folder.
    QStringList stuck;
    // A dated "restore-unfinished-…" folder that still holds items of the candidate
    // (the moves that were to put them back failed too); empty when there is none.
    QString aside;
};
// Undoes an install that did not finish: the items set aside come back, the database
// with its logs as one piece. Each of the candidate's items first leaves for a dated
// folder and is removed only once the item it replaced is back, so that nothing is
// lost when a move fails.
UndoOutcome undoInstall(
    const QString& app, const QString& rollback, const InstallJournal& journal, const MoveItem& move);
// A free dated name beside `base`: base + "-" + the local time, then "-2", "-3"…
QString datedName(const QString& base);
// A rollback folder left without state by an earlier failed install may hold the only
// copy of the user's data: its items missing from the data folder go back, and what is
// left keeps a dated name. It is never deleted.
void settleLeftover(const QString& app, const QString& rollback, const MoveItem& move);

} // namespace RestoreRecovery
