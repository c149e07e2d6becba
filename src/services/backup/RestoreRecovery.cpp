#include "services/backup/RestoreRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "services/backup/RestoreService.h"

// The recovery of an install that the end of a run cut short, and the journal it reads.

namespace RestoreRecovery {

const QString kInstallJournal = QStringLiteral(".restore-state");

QString restoreErrno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool itemExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool renameRestoreItem(const QString& from, const QString& to)
{
    if (itemExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool removeRestoreItem(const QString& path)
{
    const QFileInfo info(path);
    if (!itemExists(path)) {
        return true;
    }
    if (info.isSymLink() || !info.isDir()) {
        return QFile::remove(path);
    }
    return QDir(path).removeRecursively();
}

void syncRestorePath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void InstallJournal::write(const QString& rollback) const
{
    QJsonObject object;
    object.insert(QStringLiteral("state"), state);
    object.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
    object.insert(QStringLiteral("setAside"), QJsonArray::fromStringList(setAside));
    object.insert(QStringLiteral("placed"), QJsonArray::fromStringList(placed));
    QSaveFile file(QDir(rollback).filePath(kInstallJournal));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit()) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("Impossible d'écrire l'état de la restauration : ") + file.errorString());
    }
    syncRestorePath(rollback);
}

std::optional<InstallJournal> InstallJournal::read(const QString& rollback)
{
    QFile file(QDir(rollback).filePath(kInstallJournal));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    if (object.isEmpty()) {
        return std::nullopt;
    }
    auto names = [&object](const char* key) {
        QStringList list;
        for (const QJsonValue& value : object.value(QLatin1String(key)).toArray()) {
            // Only the names an install writes.
            if (RestoreService::installedItems(true).contains(value.toString())) {
                list.append(value.toString());
            }
        }
        return list;
    };
    InstallJournal journal;
    journal.state = object.value(QStringLiteral("state")).toString();
    journal.items = names("items");
    journal.setAside = names("setAside");
    journal.placed = names("placed");
    return journal;
}

void removeRollback(const QString& rollback)
{
    const QDir folder(rollback);
    for (const QString& name :
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name != kInstallJournal) {
            removeRestoreItem(folder.filePath(name));
        }
    }
    removeJournal(rollback);
    QDir().rmdir(rollback);
}

QString datedName(const QString& base)
{
    const QString stamped
        = base + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString name = stamped;
    for (int n = 2; itemExists(name); ++n) {
        name = stamped + QLatin1Char('-') + QString::number(n);
    }
    return name;
}

namespace {

// The items of an install in the pieces that move together: the database with its
// logs, then each other item alone.
QList<QStringList> installPieces(const QStringList& items)
{
    QList<QStringList> pieces;
    QStringList database;
    for (const QString& item : items) {
        if (RestoreService::databaseFiles().contains(item)) {
            database.append(item);
        } else {
            pieces.append(QStringList { item });
        }
    }
    if (!database.isEmpty()) {
        pieces.prepend(database);
    }
    return pieces;
}

// A dated "restore-unfinished-…" folder in the data folder, made on first use.
class AsideFolder
{
public:
    explicit AsideFolder(QString app)
        : m_app(std::move(app))
    {
    }

    // Empty when it could not be made.
    QString path()
    {
        if (m_path.isEmpty()) {
            const QString dated = datedName(QDir(m_app).filePath(QStringLiteral("restore-unfinished")));
            if (QDir().mkpath(dated)) {
                m_path = dated;
            }
        }
        return m_path;
    }
    // The folder's path while it holds anything; an empty folder goes.
    QString kept() const
    {
        if (m_path.isEmpty() || QDir().rmdir(m_path)) {
            return QString();
        }
        return m_path;
    }

private:
    QString m_app;
    QString m_path;
};

// Moves each name from one folder to another; on a failure moves back what it moved and
// returns false.
bool moveAll(const QStringList& names, const QDir& from, const QDir& to, const MoveItem& move)
{
    QStringList moved;
    for (const QString& name : names) {
        if (!move(from.filePath(name), to.filePath(name))) {
            for (const QString& back : std::as_const(moved)) {
                move(to.filePath(back), from.filePath(back));
            }
            return false;
        }
        moved.append(name);
    }
    return true;
}

} // namespace

UndoOutcome undoInstall(
    const QString& app, const QString& rollback, const InstallJournal& journal, const MoveItem& move)
{
    const QDir appDir(app);
    const QDir rollbackDir(rollback);
    AsideFolder aside(app);
    UndoOutcome outcome;
    for (const QStringList& piece : installPieces(journal.items)) {
        QStringList previous;
        QStringList leaving;
        for (const QString& item : piece) {
            const bool setAsideHere = itemExists(rollbackDir.filePath(item));
            if (setAsideHere) {
                previous.append(item);
            }
            // Under a name set aside, or one the candidate alone brought, the data
            // folder holds the candidate's item.
            if (itemExists(appDir.filePath(item))
                && (setAsideHere || (journal.placed.contains(item) && !journal.setAside.contains(item)))) {
                leaving.append(item);
            }
        }
        if (previous.isEmpty()) {
            for (const QString& item : std::as_const(leaving)) {
                removeRestoreItem(appDir.filePath(item));
            }
            continue;
        }
        // The candidate's items wait aside until the ones they replaced are back.
        const QString asidePath = leaving.isEmpty() ? QString() : aside.path();
        const QDir asideDir(asidePath);
        if ((!leaving.isEmpty() && asidePath.isEmpty()) || !moveAll(leaving, appDir, asideDir, move)) {
            outcome.stuck += previous;
            continue;
        }
        if (!moveAll(previous, rollbackDir, appDir, move)) {
            // The candidate's items go back in place, so that the data folder is never
            // left without what it held.
            for (const QString& item : std::as_const(leaving)) {
                move(asideDir.filePath(item), appDir.filePath(item));
            }
            outcome.stuck += previous;
            continue;
        }
        for (const QString& item : std::as_const(leaving)) {
            removeRestoreItem(asideDir.filePath(item));
        }
    }
    syncRestorePath(app);
    outcome.aside = aside.kept();
    return outcome;
}

void settleLeftover(const QString& app, const QString& rollback, const MoveItem& move)
{
    if (const std::optional<InstallJournal> journal = InstallJournal::read(rollback)) {
        if (journal->state == QLatin1String("installed")) {
            removeRollback(rollback);
            return;
        }
        undoInstall(app, rollback, *journal, move);
        removeJournal(rollback);
    }
    const QDir rollbackDir(rollback);
    for (const QString& name :
        rollbackDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString target = QDir(app).filePath(name);
        if (!itemExists(target)) {
            move(rollbackDir.filePath(name), target);
        }
    }
    if (QDir().rmdir(rollback)) {
        return;
    }
    const QString dated = datedName(rollback);
    if (!renameRestoreItem(rollback, dated)) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("Le dossier « %1 » d'une restauration précédente n'a pas pu être mis de côté : %2")
                .arg(QDir::toNativeSeparators(rollback), restoreErrno()));
    }
}

QString putBackWithoutJournal(const QString& app, const QString& rollback, const MoveItem& move)
{
    const QDir appDir(app);
    const QDir rollbackDir(rollback);
    // The database goes back with its log files as one piece, never beside another's.
    QList<QStringList> pieces;
    const QStringList database = RestoreService::databaseFiles();
    if (std::any_of(database.cbegin(), database.cend(), [&](const QString& name) {
            return itemExists(rollbackDir.filePath(name));
        })) {
        pieces.append(database);
    }
    for (const QString& item : RestoreService::fileFolders() + RestoreService::logoFiles()) {
        if (itemExists(rollbackDir.filePath(item))) {
            pieces.append(QStringList { item });
        }
    }
    // What the unfinished install had put in their place is kept in a dated folder.
    AsideFolder aside(app);
    for (const QStringList& piece : std::as_const(pieces)) {
        QStringList present;
        QStringList previous;
        for (const QString& name : piece) {
            if (itemExists(appDir.filePath(name))) {
                present.append(name);
            }
            if (itemExists(rollbackDir.filePath(name))) {
                previous.append(name);
            }
        }
        const QString asidePath = present.isEmpty() ? QString() : aside.path();
        if ((!present.isEmpty() && asidePath.isEmpty()) || !moveAll(present, appDir, QDir(asidePath), move)) {
            throw RestoreError(RestoreError::Kind::failed,
                QStringLiteral("« %1 » n'a pas pu être mis de côté pour remettre vos données : %2")
                    .arg(QDir::toNativeSeparators(appDir.filePath(piece.constFirst())), restoreErrno()));
        }
        if (!moveAll(previous, rollbackDir, appDir, move)) {
            const QString reason = restoreErrno();
            moveAll(present, QDir(asidePath), appDir, move);
            (void)aside.kept();
            throw RestoreError(RestoreError::Kind::failed,
                QStringLiteral("Vos données n'ont pas pu être remises en place depuis « %1 » : %2")
                    .arg(QDir::toNativeSeparators(rollback), reason));
        }
    }
    syncRestorePath(app);
    return aside.kept();
}

void removeJournal(const QString& rollback)
{
    const QDir folder(rollback);
    QFile::remove(folder.filePath(kInstallJournal));
    // A write of the state goes through a temporary file beside it, named after it.
    for (const QString& name :
        folder.entryList({ kInstallJournal + QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile::remove(folder.filePath(name));
    }
}

} // namespace RestoreRecovery

std::optional<QString> RestoreService::recoverInterrupted(
    const QString& applicationFolder, const QDateTime& startedAt, const RestoreRecovery::MoveItem& move)
{
    const RestoreRecovery::MoveItem rename
        = move ? move : RestoreRecovery::MoveItem(&RestoreRecovery::renameRestoreItem);
    const QString rollback = rollbackFolder(applicationFolder);
    std::optional<QString> notice;
    if (const std::optional<RestoreRecovery::InstallJournal> journal
        = RestoreRecovery::InstallJournal::read(rollback)) {
        if (journal->state == QLatin1String("installed")) {
            RestoreRecovery::removeRollback(rollback);
        } else {
            const RestoreRecovery::UndoOutcome undone
                = RestoreRecovery::undoInstall(applicationFolder, rollback, *journal, rename);
            RestoreRecovery::removeJournal(rollback);
            if (undone.stuck.isEmpty()) {
                QDir().rmdir(rollback);
            } else {
                // Kept under a dated name, so that no later start swaps it with the data
                // this run works on; the user is told where it is.
                QString kept = RestoreRecovery::datedName(rollback);
                if (!RestoreRecovery::renameRestoreItem(rollback, kept)) {
                    kept = rollback;
                }
                const bool databaseHere
                    = RestoreRecovery::itemExists(QDir(applicationFolder).filePath(databaseFiles().constFirst()));
                QString text = QStringLiteral("Une restauration a été interrompue et vos données d'avant la "
                                              "restauration n'ont pas pu être remises en place. Elles sont conservées "
                                              "dans « %1 » : ne supprimez pas ce dossier.")
                                   .arg(QDir::toNativeSeparators(kept));
                text += databaseHere ? QStringLiteral(" Quillbrook s'ouvre sur les données de la sauvegarde restaurée.")
                                     : QStringLiteral(" Quillbrook s'ouvre sans elles.");
                if (!undone.aside.isEmpty()) {
                    text += QStringLiteral(" Ce que la restauration avait mis à leur place est dans « %1 ».")
                                .arg(QDir::toNativeSeparators(undone.aside));
                }
                notice = text;
            }
        }
    } else if (RestoreRecovery::itemExists(rollback)) {
        // A folder made just before an install wrote its state holds nothing, or only
        // what a first write of the state cut short left; one whose state cannot be
        // read may hold the user's data, which goes back in place.
        RestoreRecovery::removeJournal(rollback);
        const QString aside = RestoreRecovery::putBackWithoutJournal(applicationFolder, rollback, rename);
        QDir().rmdir(rollback);
        if (!aside.isEmpty()) {
            notice = QStringLiteral("Une restauration interrompue a été annulée : vos données d'avant la restauration "
                                    "ont été remises en place. Ce que la restauration avait mis à leur place est "
                                    "conservé dans « %1 ».")
                         .arg(QDir::toNativeSeparators(aside));
        }
    }
    const QDir work(workFolder(applicationFolder));
    for (const QFileInfo& entry :
        work.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || entry.lastModified() < startedAt) {
            RestoreRecovery::removeRestoreItem(entry.filePath());
        }
    }
    // The folder itself is made again by the next preparation.
    QDir().rmdir(work.path());
    return notice;
}
