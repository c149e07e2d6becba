/*
 * Unpacks or copies a chosen backup into a private work folder, checks and migrates that copy,
 * then swaps it with the live data. A caller gets a candidate from prepare and passes it to
 * restore or discard. restore makes a safety backup when a destination is set, closes the
 * database, calls install and relaunches the program. install goes through a rollback folder and a
 * journal written before the first move, so that a failed move is undone at once and a crash
 * leaves a record. Optional dependencies are filled in by RestoreEnvironment::completed.
 */
#include "services/backup/RestoreService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"
#include "platform/Settings.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/DataResetService.h"
#include "services/backup/RestoreChecks.h"
#include "services/backup/RestoreRecovery.h"
#include "services/core/DatabaseService.h"
#include "services/core/LongWrites.h"

namespace {

const QString kRestoreLogoKey = QStringLiteral("preferences.export.logoPath");
// Left in a candidate's scratch folder after a failed install; restore refuses a candidate that
// carries it.
const QString kUsedMarker = QStringLiteral(".used");

// A function-local static is built on first use, so setDefaultRelaunch can be called whatever the
// order of static initialisation. Left empty, it makes completed fall back on relaunchThisProgram.
std::function<void()>& defaultRestoreRelaunch()
{
    static std::function<void()> relaunch;
    return relaunch;
}

// Turns the reader's refusal into the error shown to the user. An entry name is cut to 120
// characters, since it comes from the archive and could be very long.
RestoreError archiveRefusal(const BackupArchiveReader::Refused& refused)
{
    switch (refused.refusal) {
    case BackupArchiveReader::Refusal::unreadable:
        return RestoreError(RestoreError::Kind::unreadableArchive);
    case BackupArchiveReader::Refusal::unsafeEntry:
        return RestoreError(RestoreError::Kind::unsafeArchive,
            RestoreError::messageFor(RestoreError::Kind::unsafeArchive)
                + (refused.entry.isEmpty() ? QString()
                                           : QStringLiteral(" (« ") + refused.entry.left(120) + QStringLiteral(" »)")));
    case BackupArchiveReader::Refusal::tooLarge:
        return RestoreError(RestoreError::Kind::archiveTooLarge);
    case BackupArchiveReader::Refusal::noSpace:
        return RestoreError(RestoreError::Kind::archiveTooLarge,
            QStringLiteral("Il n'y a pas assez d'espace libre sur le disque pour décompresser cette sauvegarde."));
    }
    // Reached only by a value outside the enumerators, which is reported as an unreadable archive.
    return RestoreError(RestoreError::Kind::unreadableArchive);
}

// The link test is needed because isFile follows links: a link to a regular file would otherwise
// pass.
bool isPlainRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// The order of logoFiles decides when several logos are present: with logo.jpg and logo.png in the
// folder, logo.png is returned.
std::optional<QString> firstLogoIn(const QString& folder)
{
    for (const QString& name : RestoreService::logoFiles()) {
        const QString path = QDir(folder).filePath(name);
        if (isPlainRegularFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

// Removes the work folder of a preparation that failed.
class RestoreScratchGuard
{
public:
    explicit RestoreScratchGuard(QString path)
        : m_path(std::move(path))
    {
    }
    // An empty path must not reach QDir, which takes it for the current directory: after keep,
    // removeRecursively would empty the folder the program runs in.
    ~RestoreScratchGuard()
    {
        if (!m_path.isEmpty()) {
            QDir(m_path).removeRecursively();
        }
    }
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

// The new process is started first, then quitting is queued so that the caller can return to the
// event loop. If the program is still running its event loop after 3000 ms, _Exit ends it without
// running destructors or exit handlers.
void relaunchThisProgram()
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    QTimer::singleShot(0, qApp, []() { QCoreApplication::quit(); });
    QTimer::singleShot(3000, qApp, []() { std::_Exit(0); });
}

} // namespace

RestoreError::RestoreError(Kind kind)
    : RestoreError(kind, messageFor(kind))
{
}

RestoreError::RestoreError(Kind kind, const QString& message)
    : AppError(message)
    , m_kind(kind)
{
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// kind added without its message. The texts are French because they are shown to the user as they
// are.
QString RestoreError::messageFor(Kind kind)
{
    switch (kind) {
    case Kind::unreadableArchive:
        return QStringLiteral("Ce fichier n'a pas pu être décompressé.");
    case Kind::noDatabase:
        return QStringLiteral("Ce fichier ne contient pas de base de données Quillbrook.");
    case Kind::notQuillbrook:
        return QStringLiteral("Ce fichier n'est pas une sauvegarde Quillbrook.");
    case Kind::damaged:
        return QStringLiteral("La base de données de cette sauvegarde est endommagée.");
    case Kind::newerVersion:
        return QStringLiteral("Cette sauvegarde a été créée par une version plus récente de Quillbrook. Mettez "
                              "l'application à jour avant de la restaurer.");
    case Kind::noBackupFolder:
        return QStringLiteral("Choisissez d'abord un dossier de sauvegarde : l'état actuel y sera sauvegardé avant la "
                              "restauration.");
    case Kind::newerFormat:
        return QStringLiteral("Cette sauvegarde utilise un format plus récent que cette version de Quillbrook. Mettez "
                              "l'application à jour avant de la restaurer.");
    case Kind::unsafeArchive:
        return QStringLiteral("Ce fichier contient un élément qui sortirait de son dossier, un lien ou un fichier "
                              "spécial : il n'a pas été décompressé.");
    case Kind::archiveTooLarge:
        return QStringLiteral("Ce fichier se décompresserait en une taille démesurée : il n'a pas été décompressé.");
    case Kind::foreignSchema:
        return QStringLiteral("La base de données de cette sauvegarde contient des déclencheurs ou des vues que "
                              "Quillbrook ne crée pas : elle n'a pas été retenue.");
    case Kind::candidateUsed:
        return QStringLiteral("Une tentative de restauration de ce fichier a déjà échoué : choisissez de nouveau le "
                              "fichier pour le préparer.");
    case Kind::failed:
        return QStringLiteral("La restauration a échoué.");
    }
    return {};
}

// Fills only what is unset, so completing an already completed environment changes nothing;
// restore relies on this when it hands its own to install and needsNoSafetyBackup. Settings,
// database and folder come before the backup fields, which borrow from them.
RestoreEnvironment RestoreEnvironment::completed() const
{
    RestoreEnvironment done = *this;
    if (!done.settings) {
        done.settings = &Settings::shared();
    }
    if (!done.database) {
        done.database = &DatabaseService::shared();
    }
    if (done.applicationFolder.isEmpty()) {
        done.applicationFolder = AppPaths::dataFolder();
    }
    if (!done.migrator) {
        done.migrator = []() { return DatabaseService::makeMigrator(); };
    }
    if (!done.move) {
        done.move = &RestoreRecovery::renameRestoreItem;
    }
    if (!done.relaunch) {
        done.relaunch
            = defaultRestoreRelaunch() ? defaultRestoreRelaunch() : std::function<void()>(&relaunchThisProgram);
    }
    if (!done.backup.settings) {
        done.backup.settings = done.settings;
    }
    if (!done.backup.queue) {
        // The lambda keeps the service pointer and asks for the queue at each call rather than
        // holding one queue, so the service must outlive this environment and its copies.
        DatabaseService* database = done.database;
        done.backup.queue = [database]() { return database->queuePointer(); };
    }
    if (done.backup.applicationFolder.isEmpty()) {
        done.backup.applicationFolder = done.applicationFolder;
    }
    return done;
}

RestoreService::RestoreService(RestoreEnvironment environment)
    : m_environment(std::move(environment))
{
}

// Reaches environments completed from now on that have no relaunch of their own; one already
// completed keeps the function it copied.
void RestoreService::setDefaultRelaunch(std::function<void()> relaunch)
{
    defaultRestoreRelaunch() = std::move(relaunch);
}

// The database with SQLite's write-ahead log and its shared-memory index, which belong together.
// install looks for these names in the candidate, where prepare stores the database under
// BackupFiles::databaseEntry(), so the two must agree.
QStringList RestoreService::databaseFiles()
{
    return {
        QStringLiteral("quillbrook.db"), QStringLiteral("quillbrook.db-wal"), QStringLiteral("quillbrook.db-shm")
    };
}

QStringList RestoreService::fileFolders()
{
    return { QStringLiteral("photos"), QStringLiteral("attachments") };
}

// The order is a priority: firstLogoIn returns the first of these that exists.
QStringList RestoreService::logoFiles()
{
    return { QStringLiteral("logo.png"),
        QStringLiteral("logo.pdf"),
        QStringLiteral("logo.tiff"),
        QStringLiteral("logo.jpeg"),
        QStringLiteral("logo.jpg") };
}

// The names an install takes over, whether or not they exist: 3 for a database alone, 3 + 2 + 5 =
// 10 with the files. A name missing here is neither set aside nor put in place.
QStringList RestoreService::installedItems(bool includesFiles)
{
    QStringList items = databaseFiles();
    if (includesFiles) {
        items += fileFolders();
        items += logoFiles();
    }
    return items;
}

QString RestoreService::rollbackFolder(const QString& applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("restore-previous"));
}

// Lies inside the data folder so that install can normally move items by rename, which works only
// within one file system.
QString RestoreService::workFolder(const QString& applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("restore-work"));
}

// Takes the first match anywhere in the name, with hours, minutes and seconds as the last six
// digits. The pattern checks digits only: a month of 13 matches it, then fails in fromString and
// gives no date.
std::optional<QDateTime> RestoreService::dateFromFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{6}"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(match.captured(), QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

// The emptiness test matters: QDir takes an empty path for the current directory, and a candidate
// without a scratch folder would have that removed instead.
void RestoreService::discard(const RestoreCandidate& candidate)
{
    const QString scratch = candidate.scratchDir.toLocalFile();
    if (!scratch.isEmpty()) {
        QDir(scratch).removeRecursively();
    }
}

// Whatever the chosen file is, it ends as a content folder holding a database under the standard
// entry name, so that the checks after that and install need not know where it came from. Failures
// are thrown, and the scratch folder goes with them.
RestoreCandidate RestoreService::prepare(const QUrl& file)
{
    const RestoreEnvironment env = m_environment.completed();
    const QString source = file.toLocalFile();
    const QString work = workFolder(env.applicationFolder);
    const QString scratchName
        = QStringLiteral("restore-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Each mkdir creates one level, so the parents come first. The random name gives each
    // preparation its own folder, and mkdir fails on an existing one instead of reusing it; mode
    // 0700 keeps other users out.
    if (!PrivateFiles::makeFolder(env.applicationFolder) || !PrivateFiles::makeFolder(work)
        || ::mkdir(QFile::encodeName(QDir(work).filePath(scratchName)).constData(), 0700) != 0) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("Impossible de créer le dossier de travail « %1 » : %2")
                .arg(QDir::toNativeSeparators(work), RestoreRecovery::restoreErrno()));
    }
    const QString scratch = QDir(work).filePath(scratchName);
    // Created only once the folder exists; from here on, an exception removes it with what it
    // holds.
    RestoreScratchGuard guard(scratch);

    // Only the last extension counts, in any case: "a.b.ZIP" is an archive. A file with another
    // extension is taken for a bare database.
    const QString extension = QFileInfo(source).suffix().toLower();
    const bool isArchive = extension == QLatin1String("zip") || extension == QLatin1String("qbbackup");
    QString content;
    if (isArchive) {
        // Unpacked straight from the chosen file, which is read once and not needed after.
        const QString unzipped = QDir(scratch).filePath(QStringLiteral("unzipped"));
        if (::mkdir(QFile::encodeName(unzipped).constData(), 0700) != 0) {
            throw RestoreError(RestoreError::Kind::failed,
                QStringLiteral("Impossible de créer le dossier de travail : ") + RestoreRecovery::restoreErrno());
        }
        try {
            BackupArchiveReader::unpack(source, unzipped, env.limits);
        } catch (const BackupArchiveReader::Refused& refused) {
            throw archiveRefusal(refused);
        }
        // The database may stand at the top or one folder down, as when a whole folder was zipped;
        // deeper ones are not found. The top wins, then the first folder by name: with one in both
        // "a" and "b", "a" is used.
        const QDir top(unzipped);
        if (isPlainRegularFile(top.filePath(BackupFiles::databaseEntry()))) {
            content = unzipped;
        } else {
            for (const QString& name : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
                if (isPlainRegularFile(QDir(top.filePath(name)).filePath(BackupFiles::databaseEntry()))) {
                    content = top.filePath(name);
                    break;
                }
            }
        }
        if (content.isEmpty()) {
            throw RestoreError(RestoreError::Kind::noDatabase);
        }
    } else {
        content = QDir(scratch).filePath(QStringLiteral("content"));
        if (::mkdir(QFile::encodeName(content).constData(), 0700) != 0) {
            throw RestoreError(RestoreError::Kind::failed,
                QStringLiteral("Impossible de créer le dossier de travail : ") + RestoreRecovery::restoreErrno());
        }
        QFile chosen(source);
        if (!chosen.copy(QDir(content).filePath(BackupFiles::databaseEntry()))) {
            throw RestoreError(RestoreError::Kind::failed,
                QStringLiteral("Impossible de copier « %1 » : %2")
                    .arg(QFileInfo(source).fileName(), chosen.errorString()));
        }
    }
    const QDir contentDir(content);
    const QString database = contentDir.filePath(BackupFiles::databaseEntry());
    // The index of a write-ahead log is rebuilt from the log; one that came with the file is not trusted.
    QFile::remove(database + QStringLiteral("-shm"));

    // The manifest is optional. A missing one, a link, one that cannot be opened or one above
    // 1,048,576 bytes is passed over, and the preparation goes on without it. The size is tested
    // before readAll, which would load the whole file into memory.
    std::optional<BackupManifest> manifest;
    if (isArchive) {
        QFile manifestFile(contentDir.filePath(BackupFiles::manifestEntry()));
        if (isPlainRegularFile(manifestFile.fileName()) && manifestFile.size() <= 1024 * 1024
            && manifestFile.open(QIODevice::ReadOnly)) {
            const QByteArray json = manifestFile.readAll();
            // What the file says it is counts even when other fields are missing.
            switch (BackupManifest::claimOf(json)) {
            case BackupManifest::Claim::otherKind:
                throw RestoreError(RestoreError::Kind::notQuillbrook);
            case BackupManifest::Claim::newerFormat:
                throw RestoreError(RestoreError::Kind::newerFormat);
            case BackupManifest::Claim::none:
                break;
            }
            manifest = BackupManifest::fromJson(json);
        }
    }

    // Both steps work on the copy in the scratch folder, so the user's file is not changed by the
    // migration. The inspection runs first, on the database as the backup holds it.
    const Migrator migrator = env.migrator();
    RestoreCounts counts = RestoreChecks::inspectCandidate(database, migrator);
    RestoreChecks::migrateCandidate(database, migrator);
    // A bare database brings no files, so these counts are filled in only for an archive.
    if (isArchive) {
        counts.photos = DataResetService::fileCount(contentDir.filePath(QStringLiteral("photos")));
        counts.documents = DataResetService::fileCount(contentDir.filePath(QStringLiteral("attachments")));
        counts.hasLogo = firstLogoIn(content).has_value();
    }

    RestoreCandidate candidate;
    candidate.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    candidate.fileName = QFileInfo(source).fileName();
    candidate.backupDate = dateFromFileName(candidate.fileName);
    candidate.includesFiles = isArchive;
    candidate.manifest = manifest;
    candidate.counts = counts;
    candidate.contentDir = QUrl::fromLocalFile(content);
    candidate.scratchDir = QUrl::fromLocalFile(scratch);
    // Nothing after this can lose the folder: the candidate now owns it, and it must be handed to
    // discard or restore.
    guard.keep();
    return candidate;
}

// The environment is taken by value because a coroutine can outlive the caller's arguments: a
// reference to a temporary would dangle after the first suspension.
QCoro::Task<RestoreCounts> RestoreService::currentCounts(RestoreEnvironment environment)
{
    const RestoreEnvironment env = environment.completed();
    RestoreCounts counts;
    // This shared pointer keeps the queue alive across the co_await, even if the service lets go
    // of it meanwhile.
    const std::shared_ptr<DatabaseQueue> queue = env.database->queuePointer();
    if (queue && !queue->isClosed()) {
        try {
            counts = co_await queue->read([](Database& db) { return RestoreChecks::countRestoreRecords(db); });
        } catch (const std::exception&) {
            counts = RestoreCounts();
        }
    }
    const QDir app(env.applicationFolder);
    counts.photos = DataResetService::fileCount(app.filePath(QStringLiteral("photos")));
    counts.documents = DataResetService::fileCount(app.filePath(QStringLiteral("attachments")));
    counts.hasLogo = firstLogoIn(env.applicationFolder).has_value();
    co_return counts;
}

// Tells whether a restore may go ahead without a safety backup. A destination that resolves
// answers no at once, as a backup can then be made; otherwise the records and files must all count
// zero.
QCoro::Task<bool> RestoreService::needsNoSafetyBackup(RestoreEnvironment environment)
{
    const RestoreEnvironment env = environment.completed();
    if (BackupService::resolveBookmark(BackupService::destinationBookmarkKey(), *env.settings)) {
        co_return false;
    }
    const RestoreCounts counts = co_await currentCounts(env);
    const std::shared_ptr<DatabaseQueue> queue = env.database->queuePointer();
    if (!queue || queue->isClosed()) {
        co_return false;
    }
    // Starts at -1 so that only a sum really read can equal 0. These tables are not in the counts
    // compared below, yet hold data too: 3 rooms and 1 outbox row give 4, and the backup is
    // required.
    qint64 others = -1;
    try {
        others = co_await queue->read([](Database& db) {
            qint64 sum = 0;
            for (const char* table : { "teachers",
                     "academic_years",
                     "teaching_units",
                     "rooms",
                     "teaching_schedule_slots",
                     "year_level_groups",
                     "sync_outbox" }) {
                const QVariant value = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
                sum += value.isValid() ? value.toLongLong() : 0;
            }
            return sum;
        });
    } catch (const std::exception&) {
        co_return false;
    }
    co_return counts.students == 0 && counts.courses == 0 && counts.grades == 0 && counts.attendance == 0 && others == 0
        && counts.photos.value_or(0) == 0 && counts.documents.value_or(0) == 0;
}

// Expects the database to be closed. Current items move to the rollback folder, then the
// candidate's move into the data folder. On a failure the moves are undone in reverse phases and
// the error is thrown; the candidate is spent either way once an item has been put in place.
void RestoreService::install(const RestoreCandidate& candidate, const RestoreEnvironment& environment)
{
    const RestoreEnvironment env = environment.completed();
    const QString app = env.applicationFolder;
    const QString rollback = rollbackFolder(app);
    const QString content = candidate.contentDir.toLocalFile();
    const QDir appDir(app);
    const QDir rollbackDir(rollback);
    const QDir contentDir(content);

    // Must come before the folder is used again: what an earlier run left there could hold the
    // same names as the items about to be set aside.
    if (RestoreRecovery::itemExists(rollback)) {
        RestoreRecovery::settleLeftover(app, rollback, env.move);
    }
    if (!PrivateFiles::makeFolder(rollback)) {
        throw RestoreError(RestoreError::Kind::failed,
            QStringLiteral("Impossible de créer le dossier « %1 » : %2")
                .arg(QDir::toNativeSeparators(rollback), RestoreRecovery::restoreErrno()));
    }

    RestoreRecovery::InstallJournal journal;
    journal.state = QStringLiteral("installing");
    journal.items = installedItems(candidate.includesFiles);
    // The two lists are independent, so an item the candidate lacks still leaves the data folder.
    // An old quillbrook.db-wal would otherwise stay beside a new database it does not belong to,
    // and an old logo.png would win over a restored logo.jpg.
    for (const QString& item : std::as_const(journal.items)) {
        if (RestoreRecovery::itemExists(appDir.filePath(item))) {
            journal.setAside.append(item);
        }
        if (RestoreRecovery::itemExists(contentDir.filePath(item))) {
            journal.placed.append(item);
        }
    }
    // A rename keeps what tells a file apart, so that a later start can tell whether
    // the data folder still holds these files.
    journal.stamped = true;
    for (const QString& item : databaseFiles()) {
        if (const auto stamp = RestoreRecovery::FileStamp::of(appDir.filePath(item))) {
            journal.setAsideStamps.insert(item, *stamp);
        }
        if (const auto stamp = RestoreRecovery::FileStamp::of(contentDir.filePath(item))) {
            journal.placedStamps.insert(item, *stamp);
        }
    }
    // Written before the first move: a crash between two moves then leaves a state that tells the
    // next start what was planned.
    journal.write(rollback);

    // The journal's lists hold the plan; these hold the moves that succeeded, and only those are
    // undone. If the second of three moves fails, setAside holds one item.
    QStringList setAside;
    QStringList placed;
    std::optional<RestoreError> failure;
    for (const QString& item : std::as_const(journal.setAside)) {
        if (!env.move(appDir.filePath(item), rollbackDir.filePath(item))) {
            failure = RestoreError(RestoreError::Kind::failed,
                QStringLiteral("Impossible de mettre de côté « %1 » : %2").arg(item, RestoreRecovery::restoreErrno()));
            break;
        }
        setAside.append(item);
    }
    // Nothing is put in place until everything has been set aside, so that the names are free: the
    // default move refuses to replace an existing item.
    if (!failure) {
        for (const QString& item : std::as_const(journal.placed)) {
            if (!env.move(contentDir.filePath(item), appDir.filePath(item))) {
                failure = RestoreError(RestoreError::Kind::failed,
                    QStringLiteral("Impossible de mettre en place « %1 » : %2")
                        .arg(item, RestoreRecovery::restoreErrno()));
                break;
            }
            placed.append(item);
        }
    }

    if (failure) {
        // The candidate's items go first, to free the names the previous ones come back to.
        for (const QString& item : std::as_const(placed)) {
            RestoreRecovery::removeRestoreItem(appDir.filePath(item));
        }
        // An item that cannot come back does not stop the loop; the others are still tried.
        QStringList stuck;
        for (const QString& item : std::as_const(setAside)) {
            if (!env.move(rollbackDir.filePath(item), appDir.filePath(item))) {
                stuck.append(item);
            }
        }
        RestoreRecovery::syncRestorePath(app);
        // The journal must go before rmdir, which removes only an empty folder. With stuck items
        // the folder stays, and its path travels with the error so that the user can be told where
        // the data are.
        if (stuck.isEmpty()) {
            RestoreRecovery::removeJournal(rollback);
            QDir().rmdir(rollback);
        } else {
            // The state goes: what is left in the folder is the user's, kept for them.
            RestoreRecovery::removeJournal(rollback);
            failure->setPreviousDataFolder(rollback);
        }
        throw *failure;
    }

    // The order matters: the moves are synced before the journal says "installed", and the
    // previous data are deleted only after that. A crash before the second write still finds
    // "installing" with the previous items in place to be put back.
    RestoreRecovery::syncRestorePath(app);
    journal.state = QStringLiteral("installed");
    journal.write(rollback);
    RestoreRecovery::removeRollback(rollback);
    RestoreRecovery::syncRestorePath(app);
}

// Both arguments are taken by value, as they are used after suspensions. On success the database
// stays closed, since the relaunched program opens the new one; on failure it is set up again
// before the error reaches the caller.
QCoro::Task<> RestoreService::restore(RestoreCandidate candidate, RestoreEnvironment environment)
{
    const RestoreEnvironment env = environment.completed();
    const QString scratch = candidate.scratchDir.toLocalFile();
    // The content folder can outlive a failed install with some of its items gone, so its
    // existence alone does not prove the candidate usable; the marker settles that.
    if (scratch.isEmpty() || RestoreRecovery::itemExists(QDir(scratch).filePath(kUsedMarker))
        || !RestoreRecovery::itemExists(candidate.contentDir.toLocalFile())) {
        throw RestoreError(RestoreError::Kind::candidateUsed);
    }

    const std::optional<QString> folder
        = BackupService::resolveBookmark(BackupService::destinationBookmarkKey(), *env.settings);
    // Without a destination, only an installation with nothing to save may go on.
    if (!folder) {
        const bool empty = co_await needsNoSafetyBackup(env);
        if (!empty) {
            throw RestoreError(RestoreError::Kind::noBackupFolder);
        }
    } else {
        const QFileInfo info(*folder);
        // On a folder, the execute permission is the right to enter it. A folder that no longer
        // exists fails these tests as well.
        if (!info.isReadable() || !info.isWritable() || !info.isExecutable()) {
            throw RestoreError(RestoreError::Kind::noBackupFolder);
        }
        co_await BackupService::performBackup(*folder, INT_MAX, env.backup);
        const BackupActivity& backups = env.backup.activity ? *env.backup.activity : BackupActivity::shared();
        if (backups.isQuitWaiting()) {
            // Quitting was asked during the safety backup: the run ends once it is
            // written, with the data as they were, and the next start says so.
            discard(candidate);
            LongWrites::shared().noteUnfinished(
                QStringLiteral("La restauration demandée n'a pas été installée : Quillbrook a été fermé pendant la "
                               "sauvegarde qui la précède. Vos données sont celles d'avant la restauration."));
            co_return;
        }
    }

    // Must come after the safety backup, which reads through the queue, and before install: a
    // connection left open would follow the renamed file and go on writing to the set-aside
    // database.
    env.database->close();

    // The exception is kept and rethrown later because C++ does not allow co_await inside a catch
    // block, and the database has to be set up again first.
    std::exception_ptr installFailure;
    try {
        install(candidate, env);
    } catch (...) {
        installFailure = std::current_exception();
    }
    if (installFailure) {
        // What was put in place has left the candidate: it cannot be installed again.
        QFile used(QDir(scratch).filePath(kUsedMarker));
        used.open(QIODevice::WriteOnly);
        used.close();
        co_await env.database->setup();
        std::rethrow_exception(installFailure);
    }

    discard(candidate);
    // The setting holds a full path, so it must follow the files: it names the restored logo, or
    // is removed when the archive had none, the old logo being gone. A bare database leaves both
    // the logo and the setting as they were.
    if (candidate.includesFiles) {
        if (const std::optional<QString> logo = firstLogoIn(env.applicationFolder)) {
            env.settings->setString(kRestoreLogoKey, *logo);
        } else {
            env.settings->remove(kRestoreLogoKey);
        }
    }
    // Comes last, once the settings are updated. The default one only queues the quit, so this
    // coroutine finishes before the program ends.
    env.relaunch();
}
