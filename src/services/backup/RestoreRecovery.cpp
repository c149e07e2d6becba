#include "services/backup/RestoreRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "platform/AppError.h"
#include "services/backup/RestoreService.h"

// The recovery of an install that the end of a run cut short, and the journal it reads.

namespace RestoreRecovery {

const QString kInstallJournal = QStringLiteral(".restore-state");

QString restoreErrno()
{
    return reasonOf(errno);
}

QString reasonOf(int error)
{
    switch (error) {
    case EXDEV:
        return QStringLiteral("les deux dossiers ne sont pas sur le même disque.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Quillbrook n'a pas le droit de modifier ce dossier.");
    case EROFS:
        return QStringLiteral("le disque est en lecture seule.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("le disque est plein.");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("un élément du même nom existe déjà à cet endroit.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("l'élément ou son dossier n'existe plus.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("l'élément est utilisé par un autre programme.");
    case EIO:
        return QStringLiteral("le disque n'a pas pu lire ou écrire.");
    case ENAMETOOLONG:
    case ELOOP:
        return QStringLiteral("le chemin est trop long ou fait une boucle de liens.");
    default:
        return QStringLiteral("le système a refusé l'opération (erreur %1).").arg(error);
    }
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

std::optional<FileStamp> FileStamp::of(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
}

namespace {

// The stamps of a journal, their numbers as text: they pass what a JSON number keeps.
QJsonObject stampsObject(const QMap<QString, FileStamp>& stamps)
{
    QJsonObject object;
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
        object.insert(it.key(),
            QJsonObject { { QStringLiteral("device"), QString::number(it->device) },
                { QStringLiteral("inode"), QString::number(it->inode) },
                { QStringLiteral("size"), QString::number(it->size) },
                { QStringLiteral("modified"), QString::number(it->modified) } });
    }
    return object;
}

QMap<QString, FileStamp> stampsOf(const QJsonObject& object)
{
    QMap<QString, FileStamp> stamps;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!RestoreService::databaseFiles().contains(it.key())) {
            continue;
        }
        const QJsonObject fields = it->toObject();
        FileStamp stamp;
        stamp.device = fields.value(QStringLiteral("device")).toString().toULongLong();
        stamp.inode = fields.value(QStringLiteral("inode")).toString().toULongLong();
        stamp.size = fields.value(QStringLiteral("size")).toString().toLongLong();
        stamp.modified = fields.value(QStringLiteral("modified")).toString().toLongLong();
        stamps.insert(it.key(), stamp);
    }
    return stamps;
}

} // namespace

void InstallJournal::write(const QString& rollback) const
{
    QJsonObject object;
    object.insert(QStringLiteral("state"), state);
    object.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
    object.insert(QStringLiteral("setAside"), QJsonArray::fromStringList(setAside));
    object.insert(QStringLiteral("placed"), QJsonArray::fromStringList(placed));
    if (stamped) {
        object.insert(QStringLiteral("setAsideStamps"), stampsObject(setAsideStamps));
        object.insert(QStringLiteral("placedStamps"), stampsObject(placedStamps));
    }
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
    journal.stamped = object.contains(QStringLiteral("placedStamps"));
    journal.setAsideStamps = stampsOf(object.value(QStringLiteral("setAsideStamps")).toObject());
    journal.placedStamps = stampsOf(object.value(QStringLiteral("placedStamps")).toObject());
    return journal;
}

bool removeRollback(const QString& rollback, const RemoveItem& remove)
{
    const QDir folder(rollback);
    for (const QString& name :
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (name != kInstallJournal && !name.startsWith(kInstallJournal + QLatin1Char('.'))) {
            removeRestoreItem(folder.filePath(name));
        }
    }
    if (!removeJournal(rollback, remove)) {
        return false;
    }
    remove(rollback);
    return true;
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
        // A journal that no longer describes the data folder is not acted on: what the
        // folder holds is handled as if it had none.
        if (describesDataFolder(app, rollback, *journal)) {
            undoInstall(app, rollback, *journal, move);
        }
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

bool removeOne(const QString& path)
{
    return std::remove(QFile::encodeName(path).constData()) == 0;
}

bool removeJournal(const QString& rollback, const RemoveItem& remove)
{
    const QDir folder(rollback);
    // A write of the state goes through a temporary file beside it, named after it.
    for (const QString& name :
        folder.entryList({ kInstallJournal + QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System)) {
        remove(folder.filePath(name));
    }
    const QString journal = folder.filePath(kInstallJournal);
    return remove(journal) || !itemExists(journal);
}

bool describesDataFolder(const QString& app, const QString& rollback, const InstallJournal& journal)
{
    const std::optional<FileStamp> written = FileStamp::of(QDir(rollback).filePath(kInstallJournal));
    for (const QString& name : { RestoreService::databaseFiles().at(0), RestoreService::databaseFiles().at(1) }) {
        const std::optional<FileStamp> here = FileStamp::of(QDir(app).filePath(name));
        if (!here) {
            continue;
        }
        if (!journal.stamped) {
            // An older journal names no file: what was written after it is not the install's.
            if (!written || here->modified > written->modified) {
                return false;
            }
            continue;
        }
        if (journal.placed.contains(name) && journal.placedStamps.value(name) == *here) {
            continue;
        }
        if (journal.setAside.contains(name) && journal.setAsideStamps.value(name) == *here
            && !itemExists(QDir(rollback).filePath(name))) {
            continue;
        }
        return false;
    }
    return true;
}

void markDatabaseSeen(const QString& app)
{
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { 0, UTIME_NOW } };
    ::utimensat(AT_FDCWD,
        QFile::encodeName(QDir(app).filePath(RestoreService::databaseFiles().constFirst())).constData(),
        times,
        AT_SYMLINK_NOFOLLOW);
}

} // namespace RestoreRecovery

namespace {

// Whether the rollback folder holds nothing but its journal and what a write of it left.
bool holdsOnlyJournal(const QString& rollback)
{
    const QStringList names
        = QDir(rollback).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        return name == RestoreRecovery::kInstallJournal
            || name.startsWith(RestoreRecovery::kInstallJournal + QLatin1Char('.'));
    });
}

// Where a retired journal's folder is kept, or why the journal is still in place.
struct Retired
{
    // The dated folder that holds what was left; empty when nothing was.
    QString keptIn;
    // Set when the journal stays where the next start reads it.
    std::optional<QString> failure;
};

// No later start acts on the journal once this is done: a folder holding data goes
// under a dated name, its journal with it (so that a failed rename leaves the journal
// saying what it said); a folder holding the journal alone goes.
Retired retireJournal(
    const QString& rollback, const RestoreRecovery::MoveItem& move, const RestoreRecovery::RemoveItem& remove)
{
    if (holdsOnlyJournal(rollback)) {
        if (!RestoreRecovery::removeJournal(rollback, remove)) {
            return { QString(), RestoreRecovery::restoreErrno() };
        }
        // An empty folder left behind is removed by the next start.
        remove(rollback);
        return {};
    }
    const QString dated = RestoreRecovery::datedName(rollback);
    if (!move(rollback, dated)) {
        return { QString(), RestoreRecovery::restoreErrno() };
    }
    // No start reads a journal in a dated folder.
    RestoreRecovery::removeJournal(dated, remove);
    RestoreRecovery::syncRestorePath(QFileInfo(rollback).absolutePath());
    return { dated, std::nullopt };
}

// Said at each start while a journal cannot be retired.
QString journalStays(const QString& reason)
{
    return QStringLiteral(" Ce dossier n'a pas pu être mis de côté : %1 Quillbrook vous le redira à chaque démarrage "
                          "jusqu'à ce qu'il y parvienne.")
        .arg(reason);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

std::optional<QString> RestoreService::recoverInterrupted(const QString& applicationFolder,
    const QDateTime& startedAt,
    const RestoreRecovery::MoveItem& move,
    const RestoreRecovery::RemoveItem& remove)
{
    const RestoreRecovery::MoveItem rename
        = move ? move : RestoreRecovery::MoveItem(&RestoreRecovery::renameRestoreItem);
    const RestoreRecovery::RemoveItem removeOne
        = remove ? remove : RestoreRecovery::RemoveItem(&RestoreRecovery::removeOne);
    const QString rollback = rollbackFolder(applicationFolder);
    std::optional<QString> notice;
    if (const std::optional<RestoreRecovery::InstallJournal> journal
        = RestoreRecovery::InstallJournal::read(rollback)) {
        if (journal->state == QLatin1String("installed")) {
            if (!RestoreRecovery::removeRollback(rollback, removeOne)) {
                notice = QStringLiteral("Une restauration terminée a laissé le dossier « %1 », qui n'a pas pu être "
                                        "supprimé : %2 Quillbrook vous le redira à chaque démarrage jusqu'à ce "
                                        "qu'il y parvienne.")
                             .arg(native(rollback), RestoreRecovery::restoreErrno());
            }
        } else if (!RestoreRecovery::describesDataFolder(applicationFolder, rollback, *journal)) {
            // The data folder no longer holds what the install left: a start has opened
            // it since, and the user may have worked on it. Nothing of it is undone; what
            // the rollback folder still holds is kept for the user.
            const Retired retired = retireJournal(rollback, rename, removeOne);
            if (!retired.keptIn.isEmpty()) {
                notice = QStringLiteral("Une restauration interrompue avait laissé vos données d'avant la "
                                        "restauration dans « %1 ». Elles sont conservées dans « %2 » : ne supprimez "
                                        "pas ce dossier. Quillbrook s'ouvre sur vos données telles que vous les avez "
                                        "laissées.")
                             .arg(native(rollback), native(retired.keptIn));
            } else if (retired.failure) {
                RestoreRecovery::markDatabaseSeen(applicationFolder);
                notice = (holdsOnlyJournal(rollback)
                                 ? QStringLiteral("L'état d'une restauration interrompue est resté dans « %1 ».")
                                 : QStringLiteral("Une restauration interrompue a laissé vos données d'avant la "
                                                  "restauration dans « %1 » : ne supprimez pas ce dossier. "
                                                  "Quillbrook s'ouvre sur vos données telles que vous les avez "
                                                  "laissées."))
                             .arg(native(rollback))
                    + journalStays(*retired.failure);
            }
        } else {
            const RestoreRecovery::UndoOutcome undone
                = RestoreRecovery::undoInstall(applicationFolder, rollback, *journal, rename);
            const QString asideText = undone.aside.isEmpty()
                ? QString()
                : QStringLiteral(" Ce que la restauration avait mis à leur place est dans « %1 ».")
                      .arg(native(undone.aside));
            if (undone.stuck.isEmpty()) {
                const Retired retired = retireJournal(rollback, rename, removeOne);
                if (retired.failure) {
                    RestoreRecovery::markDatabaseSeen(applicationFolder);
                    notice = QStringLiteral("Une restauration interrompue a été annulée : vos données d'avant la "
                                            "restauration ont été remises en place, mais son état est resté dans "
                                            "« %1 ».")
                                 .arg(native(rollback))
                        + asideText + journalStays(*retired.failure);
                } else if (!undone.aside.isEmpty()) {
                    notice = QStringLiteral("Une restauration interrompue a été annulée : vos données d'avant la "
                                            "restauration ont été remises en place.")
                        + asideText;
                }
            } else {
                // Kept under a dated name, so that no later start swaps it with the data
                // this run works on; the user is told where it is.
                const Retired retired = retireJournal(rollback, rename, removeOne);
                const QString kept = retired.keptIn.isEmpty() ? rollback : retired.keptIn;
                const bool databaseHere
                    = RestoreRecovery::itemExists(QDir(applicationFolder).filePath(databaseFiles().constFirst()));
                QString text = QStringLiteral("Une restauration a été interrompue et vos données d'avant la "
                                              "restauration n'ont pas pu être remises en place. Elles sont conservées "
                                              "dans « %1 » : ne supprimez pas ce dossier.")
                                   .arg(native(kept));
                text += databaseHere ? QStringLiteral(" Quillbrook s'ouvre sur les données de la sauvegarde restaurée.")
                                     : QStringLiteral(" Quillbrook s'ouvre sans elles.");
                text += asideText;
                if (retired.failure) {
                    // The journal stays as it was: marking the database tells the next
                    // start that this one opened it.
                    RestoreRecovery::markDatabaseSeen(applicationFolder);
                    text += journalStays(*retired.failure);
                }
                notice = text;
            }
        }
    } else if (RestoreRecovery::itemExists(rollback)) {
        // A folder made just before an install wrote its state holds nothing, or only
        // what a first write of the state cut short left; one whose state cannot be
        // read may hold the user's data, which goes back in place.
        RestoreRecovery::removeJournal(rollback, removeOne);
        const QString aside = RestoreRecovery::putBackWithoutJournal(applicationFolder, rollback, rename);
        removeOne(rollback);
        if (!aside.isEmpty()) {
            notice = QStringLiteral("Une restauration interrompue a été annulée : vos données d'avant la restauration "
                                    "ont été remises en place. Ce que la restauration avait mis à leur place est "
                                    "conservé dans « %1 ».")
                         .arg(native(aside));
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

QString RestoreService::recoveryFailureNotice(const QString& applicationFolder, const std::exception& error)
{
    return AppError::messageOf(error) + QStringLiteral(" Vos données précédentes sont dans « ")
        + QDir::toNativeSeparators(rollbackFolder(applicationFolder))
        + QStringLiteral(" » : ne supprimez pas ce dossier.");
}
