#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

// The install's journal and the file steps it shares with the recovery of an install
// cut short; not for use outside services/backup.
namespace RestoreRecovery {

// The journal's name in the rollback folder.
extern const QString kInstallJournal;

QString restoreErrno();
// Whether anything (a link included) stands at `path`.
bool itemExists(const QString& path);
// A rename that never replaces what stands at `to`.
bool renameRestoreItem(const QString& from, const QString& to);
// A link or file is unlinked; a folder is emptied without entering the links in it.
bool removeRestoreItem(const QString& path);
void syncRestorePath(const QString& path);

// The state of an install, kept in the rollback folder while it runs, so that a start
// after a crash knows what to undo or finish.
struct InstallJournal
{
    QString state; // "installing" or "installed"
    QStringList items;
    QStringList setAside;
    QStringList placed;

    void write(const QString& rollback) const;
    static std::optional<InstallJournal> read(const QString& rollback);
};

using MoveItem = std::function<bool(const QString& from, const QString& to)>;

// Removes the journal and what a write of it cut short left beside it.
void removeJournal(const QString& rollback);
// A rollback folder whose state cannot be read: the data it holds (the database with
// its logs, the file folders, the logo) goes back into the data folder, and what the
// unfinished install had put there instead is kept in a dated "restore-unfinished-…"
// folder beside it, whose path is returned (empty when nothing was there). Throws
// RestoreError when a move fails, the item it was moving back left where it was.
QString putBackWithoutJournal(const QString& app, const QString& rollback, const MoveItem& move);
// Empties the rollback folder, its state last, and removes it.
void removeRollback(const QString& rollback);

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
