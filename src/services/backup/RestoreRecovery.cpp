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

QStringList undoInstall(const QString& app,
    const QString& rollback,
    const InstallJournal& journal,
    const std::function<bool(const QString&, const QString&)>& move)
{
    const QDir appDir(app);
    const QDir rollbackDir(rollback);
    QStringList stuck;
    for (const QString& item : journal.items) {
        const QString current = appDir.filePath(item);
        const QString previous = rollbackDir.filePath(item);
        if (itemExists(previous)) {
            // What stands in the data folder under that name came from the candidate.
            removeRestoreItem(current);
            if (!move(previous, current)) {
                stuck.append(item);
            }
        } else if (journal.placed.contains(item) && !journal.setAside.contains(item)) {
            removeRestoreItem(current);
        }
    }
    syncRestorePath(app);
    return stuck;
}

void settleLeftover(
    const QString& app, const QString& rollback, const std::function<bool(const QString&, const QString&)>& move)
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
    const QString base
        = rollback + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString dated = base;
    for (int n = 2; itemExists(dated); ++n) {
        dated = base + QLatin1Char('-') + QString::number(n);
    }
    if (!renameRestoreItem(rollback, dated)) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("Le dossier « %1 » d'une restauration précédente n'a pas pu être mis de côté : %2")
                .arg(QDir::toNativeSeparators(rollback), restoreErrno()));
    }
}

void putBackWithoutJournal(const QString& app, const QString& rollback)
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
    if (pieces.isEmpty()) {
        return;
    }
    // What the unfinished install had put in their place is kept in a dated folder.
    QString aside;
    const auto asideFolder = [&]() {
        if (aside.isEmpty()) {
            const QString base = appDir.filePath(QStringLiteral("restore-unfinished-"))
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
            aside = base;
            for (int n = 2; itemExists(aside); ++n) {
                aside = base + QLatin1Char('-') + QString::number(n);
            }
            if (!QDir().mkpath(aside)) {
                throw RestoreError(RestoreError::Kind::failed,
                    QStringLiteral("Le dossier « %1 » n'a pas pu être créé : %2")
                        .arg(QDir::toNativeSeparators(aside), restoreErrno()));
            }
        }
        return QDir(aside);
    };
    for (const QStringList& piece : pieces) {
        for (const QString& name : piece) {
            if (itemExists(appDir.filePath(name))
                && !renameRestoreItem(appDir.filePath(name), asideFolder().filePath(name))) {
                throw RestoreError(RestoreError::Kind::failed,
                    QStringLiteral("« %1 » n'a pas pu être mis de côté pour remettre vos données : %2")
                        .arg(QDir::toNativeSeparators(appDir.filePath(name)), restoreErrno()));
            }
        }
        for (const QString& name : piece) {
            if (itemExists(rollbackDir.filePath(name))
                && !renameRestoreItem(rollbackDir.filePath(name), appDir.filePath(name))) {
                throw RestoreError(RestoreError::Kind::failed,
                    QStringLiteral("Vos données n'ont pas pu être remises en place depuis « %1 » : %2")
                        .arg(QDir::toNativeSeparators(rollback), restoreErrno()));
            }
        }
    }
    syncRestorePath(app);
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

void RestoreService::recoverInterrupted(const QString& applicationFolder, const QDateTime& startedAt)
{
    const QString rollback = rollbackFolder(applicationFolder);
    if (const std::optional<RestoreRecovery::InstallJournal> journal
        = RestoreRecovery::InstallJournal::read(rollback)) {
        if (journal->state == QLatin1String("installed")) {
            RestoreRecovery::removeRollback(rollback);
        } else {
            const QStringList stuck = RestoreRecovery::undoInstall(
                applicationFolder, rollback, *journal, &RestoreRecovery::renameRestoreItem);
            RestoreRecovery::removeJournal(rollback);
            if (stuck.isEmpty()) {
                QDir().rmdir(rollback);
            }
        }
    } else if (RestoreRecovery::itemExists(rollback)) {
        // A folder made just before an install wrote its state holds nothing, or only
        // what a first write of the state cut short left; one whose state cannot be
        // read may hold the user's data, which goes back in place.
        RestoreRecovery::removeJournal(rollback);
        RestoreRecovery::putBackWithoutJournal(applicationFolder, rollback);
        QDir().rmdir(rollback);
    }
    const QDir work(workFolder(applicationFolder));
    for (const QFileInfo& entry :
        work.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink() || entry.lastModified() < startedAt) {
            RestoreRecovery::removeRestoreItem(entry.filePath());
        }
    }
}
