#include "services/backup/BackupService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sqlite3.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Migrator.h"
#include "platform/AppError.h"
#include "platform/AppPaths.h"
#include "platform/BuildInfo.h"
#include "platform/DateTexts.h"
#include "platform/PrivateFiles.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupManifest.h"
#include "services/backup/BackupWork.h"
#include "services/core/DatabaseService.h"

namespace {

const QString kLastBackupKey = QStringLiteral("preferences.backup.lastBackupDate");
const QString kLogoPathKey = QStringLiteral("preferences.export.logoPath");

// Removes the scratch folder when the backup ends, however it ends, unless the
// removal was handed over to a background step.
class ScratchFolder
{
public:
    explicit ScratchFolder(QString path)
        : m_path(std::move(path))
    {
    }
    ~ScratchFolder()
    {
        if (!m_path.isEmpty()) {
            QDir(m_path).removeRecursively();
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString handOver() { return std::exchange(m_path, QString()); }

private:
    QString m_path;
};

// Creates <work folder>/<uuid>/<name>, the work folder readable by this user only:
// the staging folder holds a copy of the whole database. Returns the scratch (uuid)
// folder.
QString makeScratchFolder(const QString& workFolder, const QString& name)
{
    if (!PrivateFiles::makeFolder(workFolder)) {
        BackupWork::failFile(QStringLiteral("Impossible de créer le dossier de travail"),
            workFolder,
            QStringLiteral("échec de la création"));
    }
    const QDir work(workFolder);
    const QString scratchName = Uuid::generate();
    if (!work.mkdir(scratchName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        BackupWork::failFile(QStringLiteral("Impossible de créer le dossier de travail"),
            work.filePath(scratchName),
            QStringLiteral("échec de la création"));
    }
    const QString scratch = work.filePath(scratchName);
    if (!QDir(scratch).mkdir(name)) {
        QDir(scratch).removeRecursively();
        BackupWork::failFile(QStringLiteral("Impossible de créer le dossier de travail"),
            QDir(scratch).filePath(name),
            QStringLiteral("échec de la création"));
    }
    return scratch;
}

// "quillbrook_<yyyy-MM-dd_HHmmss>.qbbackup.partial", and the temporary file the zip
// library writes before giving the archive that name (six more letters or digits).
bool isPartialArchiveName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\Aquillbrook_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}\\.qbbackup\\.partial(\\.[A-Za-z0-9]{6})?\\z"));
    return pattern.match(fileName).hasMatch();
}

// The identifier of the last migration recorded in the copy; absent when it cannot
// be read. Closing the copy is the one failure that counts.
std::optional<QString> readSchemaVersion(const QString& databasePath)
{
    std::optional<Database> copy;
    std::optional<QString> identifier;
    try {
        copy.emplace(databasePath);
        const QVariant value = copy->fetchValue(
            QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid DESC LIMIT 1").arg(Migrator::tableName()));
        if (value.isValid() && !value.isNull()) {
            identifier = value.toString();
        }
    } catch (const DatabaseError&) {
        identifier.reset();
    }
    if (copy) {
        copy->close();
    }
    return identifier;
}

// A read transaction on a connection of its own to the live file, begun inside a job
// of the live queue: it sees every write queued before the backup and none queued
// after, and the copy made from it runs off the queue while the application goes on
// reading and writing (the write-ahead log keeps the pages it reads).
class DatabaseSnapshot
{
public:
    // Null when the live database is not a file that keeps a write-ahead log: a read
    // transaction would then hold its writers back, and the copy is made on the queue.
    static std::shared_ptr<DatabaseSnapshot> begin(Database& live)
    {
        const QString path = live.path();
        if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("file:"))
            || live.fetchValue(QStringLiteral("PRAGMA journal_mode"))
                    .toString()
                    .compare(QLatin1String("wal"), Qt::CaseInsensitive)
                != 0) {
            return nullptr;
        }
        auto snapshot = std::make_shared<DatabaseSnapshot>();
        snapshot->m_db = std::make_unique<Database>(path, Database::OpenMode::ReadOnly);
        snapshot->m_db->execute(QStringLiteral("BEGIN"));
        // The first read fixes what the transaction sees.
        snapshot->m_db->fetchValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema"));
        return snapshot;
    }

    void copyTo(const QString& path) { m_db->backupTo(path); }

    void end()
    {
        if (m_db) {
            try {
                m_db->rollback();
                m_db->close();
            } catch (const DatabaseError&) {
            }
            m_db.reset();
        }
    }

    ~DatabaseSnapshot() { end(); }

private:
    std::unique_ptr<Database> m_db;
};

// The database copied from the snapshot, or on the queue without one; a full disk is
// said in French.
void copyDatabase(const std::function<void()>& copy, const QString& path)
{
    try {
        copy();
    } catch (const DatabaseError& error) {
        if ((error.sqliteCode() & 0xff) == SQLITE_FULL) {
            throw BackupDiskFullError(path, error.message());
        }
        throw;
    }
}

// Copies the folder `source` with everything in it to `target`. Links are not
// followed or copied, so nothing from outside the folder enters the archive.
void copyFolder(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target)) {
        BackupWork::failFile(
            QStringLiteral("Impossible de créer le dossier"), target, QStringLiteral("échec de la création"));
    }
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString destination = QDir(target).filePath(entry.fileName());
        if (entry.isSymLink()) {
            continue;
        }
        if (entry.isDir()) {
            copyFolder(entry.filePath(), destination);
        } else if (entry.isFile()) {
            QFile file(entry.filePath());
            if (!file.copy(destination)) {
                BackupWork::failFile(QStringLiteral("Impossible de copier"), entry.filePath(), file.errorString());
            }
        }
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        BackupWork::failFile(QStringLiteral("Impossible d'écrire"), path, file.errorString());
    }
    file.close();
}

// The zip library's failure, in French when the disk is full.
[[noreturn]] void failArchive(zip_error_t* error, const QString& path)
{
    const QString detail = QString::fromUtf8(zip_error_strerror(error));
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) == ENOSPC) {
        throw BackupDiskFullError(path, detail);
    }
    BackupWork::failFile(QStringLiteral("Impossible d'écrire l'archive"), path, detail);
}

// Unix modes of the entries: what an unzip creates is this account's only.
constexpr zip_uint32_t kFolderAttributes = zip_uint32_t(S_IFDIR | 0700) << 16 | 0x10;
constexpr zip_uint32_t kFileAttributes = zip_uint32_t(S_IFREG | 0600) << 16;

// A standard zip of `folder`, whose entries lie under the folder's own name, each
// deflated at `level`.
void zipFolder(const QString& folder, const QString& archivePath, int level)
{
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        BackupWork::failFile(QStringLiteral("Impossible d'écrire l'archive"), archivePath, detail);
    }
    auto fail = [&](const QString& path) {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(
            &error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        const auto cleanup = qScopeGuard([&error]() { zip_error_fini(&error); });
        failArchive(&error, path);
    };
    auto addFolder = [&](const QByteArray& name, const QString& path) {
        const zip_int64_t index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        if (index < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, kFolderAttributes)
                < 0) {
            fail(path);
        }
    };

    const QDir base(QFileInfo(folder).absolutePath());
    addFolder((QFileInfo(folder).fileName() + QLatin1Char('/')).toUtf8(), archivePath);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink()) {
            continue;
        }
        const QString name = base.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            addFolder((name + QLatin1Char('/')).toUtf8(), entry.filePath());
        } else if (entry.isFile()) {
            zip_source_t* source = zip_source_file(archive, QFile::encodeName(entry.filePath()).constData(), 0, -1);
            if (!source) {
                fail(entry.filePath());
            }
            const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                fail(entry.filePath());
            }
            if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) < 0
                || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, kFileAttributes)
                    < 0) {
                fail(entry.filePath());
            }
        }
    }
    if (zip_close(archive) != 0) {
        fail(archivePath);
    }
}

struct ArchiveJob
{
    QString scratch;
    QString staging;
    QByteArray manifest;
    QString applicationFolder;
    QString logoPath;
    QString destination;
    QString archiveName;
    int compressionLevel = 0;
    std::shared_ptr<BackupActivity::Run> run;
    std::function<void(const QString&)> writingArchive;
};

// A backup stopped at the end of the run writes no archive, should its worker go on.
void throwIfStopped(const ArchiveJob& job, const QString& unfinished)
{
    if (job.run && job.run->isStopped()) {
        QFile::remove(unfinished);
        throw BackupError(QStringLiteral("La sauvegarde a été arrêtée."));
    }
}

// Flushes a file, or a folder's entries, to the disk; failures are the file system's to report later.
void syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Steps after the database copy: manifest, files, zip under the partial name,
// move to the final name. The scratch folder is removed on every outcome.
void writeArchive(const ArchiveJob& job)
{
    ScratchFolder scratch(job.scratch);
    const QDir staging(job.staging);
    writeFile(staging.filePath(BackupFiles::manifestEntry()), job.manifest);

    for (const QString& name : { BackupFiles::photosFolder(), BackupFiles::attachmentsFolder() }) {
        const QFileInfo source(QDir(job.applicationFolder).filePath(name));
        if (source.isDir()) {
            copyFolder(source.filePath(), staging.filePath(name));
        }
    }

    if (!job.logoPath.isEmpty()) {
        const QFileInfo logo(job.logoPath);
        if (logo.isFile()) {
            QFile file(logo.filePath());
            if (!file.copy(staging.filePath(logo.fileName()))) {
                BackupWork::failFile(QStringLiteral("Impossible de copier"), logo.filePath(), file.errorString());
            }
        }
    }

    const QDir destination(job.destination);
    const QString finalPath
        = destination.filePath(job.archiveName + QLatin1Char('.') + BackupFiles::archiveExtension());
    const QString partialPath = finalPath + QStringLiteral(".partial");
    QFile::remove(partialPath);
    if (job.writingArchive) {
        job.writingArchive(partialPath);
    }
    throwIfStopped(job, partialPath);
    zipFolder(job.staging, partialPath, job.compressionLevel);
    throwIfStopped(job, partialPath);
    // The archive holds every student's data: this account's only, wherever it is written.
    if (!PrivateFiles::restrictFile(partialPath)) {
        QFile::remove(partialPath);
        BackupWork::failFile(
            QStringLiteral("Impossible de protéger l'archive"), partialPath, QStringLiteral("droits inchangés"));
    }
    // On disk before it takes its final name and older copies are pruned: after a
    // power cut the newest archive must not be an empty file.
    syncToDisk(partialPath);
    throwIfStopped(job, partialPath);
    QFile partial(partialPath);
    if (!partial.rename(finalPath)) {
        BackupWork::failFile(QStringLiteral("Impossible de renommer"), partialPath, partial.errorString());
    }
    syncToDisk(job.destination);
}

} // namespace

BackupEnvironment BackupWork::completed(BackupEnvironment environment)
{
    if (!environment.settings) {
        environment.settings = &Settings::shared();
    }
    if (!environment.queue) {
        environment.queue = []() { return DatabaseService::shared().queuePointer(); };
    }
    if (!environment.now) {
        environment.now = []() { return QDateTime::currentDateTimeUtc(); };
    }
    if (environment.applicationFolder.isEmpty()) {
        environment.applicationFolder = AppPaths::dataFolder();
    }
    if (!environment.moveToTrash) {
        environment.moveToTrash = [](const QString& path) { return QFile::moveToTrash(path); };
    }
    if (!environment.canAccessFolder) {
        environment.canAccessFolder = [](const QString& folder) {
            const QFileInfo info(folder);
            return info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable();
        };
    }
    if (environment.appVersion.isEmpty()) {
        environment.appVersion = BuildInfo::current().versionOr(QStringLiteral("?"));
    }
    if (!environment.activity) {
        environment.activity = &BackupActivity::shared();
    }
    if (environment.appBuild.isEmpty()) {
        environment.appBuild = BuildInfo::current().buildOr(QStringLiteral("?"));
    }
    return environment;
}

void BackupWork::failFile(const QString& what, const QString& path, const QString& detail)
{
    throw BackupFileError(
        what + QStringLiteral(" « ") + QDir::toNativeSeparators(path) + QStringLiteral(" » : ") + detail);
}

BackupDiskFullError::BackupDiskFullError(const QString& path, const QString& detail)
    : BackupFileError(QStringLiteral("Il n'y a plus assez d'espace sur le disque pour écrire la sauvegarde."))
    , m_path(path)
    , m_detail(detail)
{
}

int BackupService::defaultCompressionLevel()
{
    return 1;
}

QString BackupService::databaseNotReadyMessage()
{
    return QStringLiteral("La base de données n'est pas prête.");
}

QString BackupService::workFolder(const QString& applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("backup-work"));
}

bool BackupService::isPartialArchive(const QString& fileName)
{
    return isPartialArchiveName(fileName);
}

QStringList BackupService::removeStaleWork(
    const QDateTime& startedAt, const QStringList& otherDestinations, BackupEnvironment environment)
{
    const BackupEnvironment env = BackupWork::completed(std::move(environment));
    QStringList removed;
    auto isStale
        = [&startedAt](const QFileInfo& entry) { return !entry.isSymLink() && entry.lastModified() < startedAt; };

    const QDir work(workFolder(env.applicationFolder));
    for (const QFileInfo& entry :
        work.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!isStale(entry)) {
            continue;
        }
        const bool gone = entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        if (gone) {
            removed.append(entry.filePath());
        }
    }
    // The folder itself is made again by the next backup.
    QDir().rmdir(work.path());

    QStringList destinations = otherDestinations;
    if (const std::optional<QString> remembered = resolveBookmark(destinationBookmarkKey(), *env.settings)) {
        destinations.prepend(*remembered);
    }
    destinations.removeDuplicates();
    for (const QString& folder : std::as_const(destinations)) {
        if (folder.isEmpty()) {
            continue;
        }
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (isPartialArchiveName(entry.fileName()) && entry.isFile() && isStale(entry)
                && QFile::remove(entry.filePath())) {
                removed.append(entry.filePath());
            }
        }
    }
    return removed;
}

QString BackupService::destinationBookmarkKey()
{
    return QStringLiteral("preferences.backup.destinationBookmark");
}

QCoro::Task<> BackupService::performBackup(QString folder, int maxCopies)
{
    co_await performBackup(std::move(folder), maxCopies, BackupEnvironment());
}

QCoro::Task<> BackupService::performBackup(QString folder, int maxCopies, BackupEnvironment environment)
{
    co_await performBackupReporting(std::move(folder), maxCopies, std::move(environment));
}

QCoro::Task<BackupService::BackupOutcome> BackupService::performBackupReporting(
    QString folder, int maxCopies, BackupEnvironment environment)
{
    const BackupEnvironment env = BackupWork::completed(std::move(environment));
    const QString archiveName = BackupFiles::archiveBaseName(env.now());

    const std::shared_ptr<DatabaseQueue> queue = env.queue();
    if (!queue || queue->isClosed()) {
        throw BackupError(databaseNotReadyMessage());
    }
    // Until the archive has its final name and the copies are pruned, quitting waits.
    const BackupActivity::Hold running(env.activity);

    const QString scratchPath = makeScratchFolder(workFolder(env.applicationFolder), archiveName);
    ScratchFolder scratchGuard(scratchPath);
    running.run()->setFiles(scratchPath,
        QDir(folder).filePath(
            archiveName + QLatin1Char('.') + BackupFiles::archiveExtension() + QStringLiteral(".partial")));
    const QString staging = QDir(scratchPath).filePath(archiveName);
    const QString databaseCopy = QDir(staging).filePath(BackupFiles::databaseEntry());

    // The snapshot waits its turn on the live queue; the copy is made from it off the queue.
    std::shared_ptr<DatabaseSnapshot> snapshot
        = co_await queue->read([databaseCopy](Database& db) -> std::shared_ptr<DatabaseSnapshot> {
              std::shared_ptr<DatabaseSnapshot> taken = DatabaseSnapshot::begin(db);
              if (!taken) {
                  copyDatabase([&db, &databaseCopy]() { db.backupTo(databaseCopy); }, databaseCopy);
              }
              return taken;
          });
    if (env.snapshotTaken) {
        env.snapshotTaken();
    }

    const std::optional<QString> schemaVersion
        = co_await BackupWork::OffThread<std::optional<QString>>([snapshot, databaseCopy]() {
              if (snapshot) {
                  copyDatabase([&snapshot, &databaseCopy]() { snapshot->copyTo(databaseCopy); }, databaseCopy);
                  snapshot->end();
              }
              return readSchemaVersion(databaseCopy);
          });
    snapshot.reset();

    const BackupManifest manifest
        = BackupManifest::current(schemaVersion, *env.settings, env.now(), env.appVersion, env.appBuild);

    ArchiveJob job;
    job.staging = staging;
    job.manifest = manifest.toJson();
    job.applicationFolder = env.applicationFolder;
    job.logoPath = env.settings->stringValue(kLogoPathKey, QString());
    job.destination = folder;
    job.archiveName = archiveName;
    job.compressionLevel
        = env.compressionLevel > 0 ? std::min(env.compressionLevel, 9) : BackupService::defaultCompressionLevel();
    job.run = running.run();
    job.writingArchive = env.writingArchive;
    job.scratch = scratchGuard.handOver();
    co_await BackupWork::OffThread<void>([job]() { writeArchive(job); });
    if (running.run()->isStopped()) {
        throw BackupError(QStringLiteral("La sauvegarde a été arrêtée."));
    }

    env.settings->setString(kLastBackupKey, DateTexts::isoInstant(env.now()));

    const int kept = std::max(1, maxCopies);
    const auto moveToTrash = env.moveToTrash;
    const QString written = archiveName + QLatin1Char('.') + BackupFiles::archiveExtension();
    BackupOutcome outcome;
    outcome.archivePath = QDir(folder).filePath(written);
    outcome.keptOverLimit = co_await BackupWork::OffThread<QStringList>([folder, kept, written, moveToTrash]() {
        return BackupWork::pruneOldCopies(folder, kept, written, moveToTrash);
    });
    co_return outcome;
}

std::optional<QString> BackupService::resolveBookmark(const QString& key)
{
    return resolveBookmark(key, Settings::shared());
}

std::optional<QString> BackupService::bookmarkedPath(const QString& key, const Settings& settings)
{
    QString path = settings.stringValue(key, QString());
    if (path.isEmpty()) {
        path = QString::fromUtf8(settings.dataValue(key).value_or(QByteArray()));
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> BackupService::resolveBookmark(const QString& key, const Settings& settings)
{
    const std::optional<QString> path = bookmarkedPath(key, settings);
    if (!path) {
        return std::nullopt;
    }
    const QFileInfo info(*path);
    if (!info.isAbsolute() || !info.isDir()) {
        return std::nullopt;
    }
    return info.absoluteFilePath();
}

void BackupService::saveBookmark(const QString& folder, const QString& key)
{
    saveBookmark(folder, key, Settings::shared());
}

void BackupService::saveBookmark(const QString& folder, const QString& key, Settings& settings)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) {
        BackupWork::failFile(QStringLiteral("Dossier introuvable"), folder, QStringLiteral("ce n'est pas un dossier"));
    }
    settings.setString(key, info.absoluteFilePath());
}
