#include "services/backup/BackupService.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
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
#include "services/backup/BackupManifest.h"
#include "services/core/DatabaseService.h"

namespace {

const QString kScheduleKey = QStringLiteral("preferences.backup.schedule");
const QString kLastBackupKey = QStringLiteral("preferences.backup.lastBackupDate");
const QString kMaxCopiesKey = QStringLiteral("preferences.backup.maxCopies");
const QString kLogoPathKey = QStringLiteral("preferences.export.logoPath");

BackupEnvironment completed(BackupEnvironment environment)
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
    if (environment.appBuild.isEmpty()) {
        environment.appBuild = BuildInfo::current().buildOr(QStringLiteral("?"));
    }
    return environment;
}

[[noreturn]] void failFile(const QString& what, const QString& path, const QString& detail)
{
    throw BackupFileError(what + QStringLiteral(" « ") + QDir::toNativeSeparators(path) + QStringLiteral(" » : ") + detail);
}

// Runs `fn` on the global thread pool and resumes the awaiting coroutine on its own
// thread with the result or the original exception.
template<typename T>
class OffThread
{
public:
    explicit OffThread(std::function<T()> fn)
        : m_fn(std::move(fn))
        , m_outcome(std::make_shared<DatabaseQueueDetail::Outcome<T>>())
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        QPointer<QObject> context = DatabaseQueueDetail::resumeContext();
        QThreadPool::globalInstance()->start([fn = std::move(m_fn), outcome = m_outcome, context, handle]() {
            try {
                if constexpr (std::is_void_v<T>) {
                    fn();
                } else {
                    outcome->value.emplace(fn());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
            if (context) {
                QMetaObject::invokeMethod(context, [handle]() { handle.resume(); }, Qt::QueuedConnection);
            }
        });
    }

    T await_resume() { return m_outcome->take(); }

private:
    std::function<T()> m_fn;
    std::shared_ptr<DatabaseQueueDetail::Outcome<T>> m_outcome;
};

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
        failFile(QStringLiteral("Impossible de créer le dossier de travail"),
            workFolder,
            QStringLiteral("échec de la création"));
    }
    const QDir work(workFolder);
    const QString scratchName = Uuid::generate();
    if (!work.mkdir(scratchName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        failFile(QStringLiteral("Impossible de créer le dossier de travail"),
            work.filePath(scratchName),
            QStringLiteral("échec de la création"));
    }
    const QString scratch = work.filePath(scratchName);
    if (!QDir(scratch).mkdir(name)) {
        QDir(scratch).removeRecursively();
        failFile(QStringLiteral("Impossible de créer le dossier de travail"), QDir(scratch).filePath(name),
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

// Copies the folder `source` with everything in it to `target`. Links are not
// followed or copied, so nothing from outside the folder enters the archive.
void copyFolder(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target)) {
        failFile(QStringLiteral("Impossible de créer le dossier"), target, QStringLiteral("échec de la création"));
    }
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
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
                failFile(QStringLiteral("Impossible de copier"), entry.filePath(), file.errorString());
            }
        }
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        failFile(QStringLiteral("Impossible d'écrire"), path, file.errorString());
    }
    file.close();
}

// A standard zip of `folder`, whose entries lie under the folder's own name.
void zipFolder(const QString& folder, const QString& archivePath)
{
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        failFile(QStringLiteral("Impossible d'écrire l'archive"), archivePath, detail);
    }
    auto fail = [&](const QString& path) {
        const QString detail = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        failFile(QStringLiteral("Impossible d'écrire l'archive"), path, detail);
    };

    const QDir base(QFileInfo(folder).absolutePath());
    const QByteArray top = (QFileInfo(folder).fileName() + QLatin1Char('/')).toUtf8();
    if (zip_dir_add(archive, top.constData(), ZIP_FL_ENC_UTF_8) < 0) {
        fail(archivePath);
    }
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink()) {
            continue;
        }
        const QString name = base.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            if (zip_dir_add(archive, (name + QLatin1Char('/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) {
                fail(entry.filePath());
            }
        } else if (entry.isFile()) {
            zip_source_t* source = zip_source_file(archive, QFile::encodeName(entry.filePath()).constData(), 0, -1);
            if (!source) {
                fail(entry.filePath());
            }
            if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(source);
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
};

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

    for (const QString& name : {BackupFiles::photosFolder(), BackupFiles::attachmentsFolder()}) {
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
                failFile(QStringLiteral("Impossible de copier"), logo.filePath(), file.errorString());
            }
        }
    }

    const QDir destination(job.destination);
    const QString finalPath = destination.filePath(job.archiveName + QLatin1Char('.') + BackupFiles::archiveExtension());
    const QString partialPath = finalPath + QStringLiteral(".partial");
    QFile::remove(partialPath);
    zipFolder(job.staging, partialPath);
    // The archive holds every student's data: this account's only, wherever it is written.
    if (!PrivateFiles::restrictFile(partialPath)) {
        QFile::remove(partialPath);
        failFile(QStringLiteral("Impossible de protéger l'archive"), partialPath, QStringLiteral("droits inchangés"));
    }
    // On disk before it takes its final name and older copies are pruned: after a
    // power cut the newest archive must not be an empty file.
    syncToDisk(partialPath);
    QFile partial(partialPath);
    if (!partial.rename(finalPath)) {
        failFile(QStringLiteral("Impossible de renommer"), partialPath, partial.errorString());
    }
    syncToDisk(job.destination);
}

// Moves all but the newest `maxCopies` copies of `folder` to the Trash, never the one
// just written (after a clock change it may sort below older names). A copy that
// cannot be moved stays where it is; the names of those are returned.
QStringList pruneOldCopies(const QString& folder,
    int maxCopies,
    const QString& justWritten,
    const std::function<bool(const QString&)>& moveToTrash)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        failFile(QStringLiteral("Impossible de lire le dossier"), folder, QStringLiteral("dossier illisible"));
    }
    QStringList copies;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (BackupService::countsAsCopy(name)) {
            copies.append(name);
        }
    }
    std::sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) { return a > b; });
    if (copies.removeAll(justWritten) > 0) {
        copies.prepend(justWritten);
    }
    QStringList kept;
    for (qsizetype i = maxCopies; i < copies.size(); ++i) {
        if (!moveToTrash(QDir(folder).filePath(copies.at(i)))) {
            kept.append(copies.at(i));
        }
    }
    return kept;
}

} // namespace

BackupService::ScheduledBackupFailure BackupService::ScheduledBackupFailure::failed(const QString& description)
{
    return ScheduledBackupFailure(Kind::failed, description);
}

QString BackupService::ScheduledBackupFailure::reason() const
{
    switch (m_kind) {
    case Kind::failed:
        return m_description;
    case Kind::noFolder:
        return QStringLiteral("aucun dossier de sauvegarde n'est choisi");
    case Kind::folderUnavailable:
        return QStringLiteral("le dossier de sauvegarde est introuvable");
    case Kind::accessDenied:
        return QStringLiteral("l'accès au dossier de sauvegarde est refusé");
    }
    return m_description;
}

QString BackupService::ScheduledBackupFailure::sentence() const
{
    const QString trimmed = reason().trimmed();
    QString text = QStringLiteral("La sauvegarde automatique a échoué : ") + trimmed;
    static const QString closing = QStringLiteral(".!?…");
    if (trimmed.isEmpty() || !closing.contains(trimmed.back())) {
        text += QLatin1Char('.');
    }
    return text;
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
    const BackupEnvironment env = completed(std::move(environment));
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
    const BackupEnvironment env = completed(std::move(environment));
    const QString archiveName = BackupFiles::archiveBaseName(env.now());

    const std::shared_ptr<DatabaseQueue> queue = env.queue();
    if (!queue || queue->isClosed()) {
        throw BackupError(databaseNotReadyMessage());
    }

    const QString scratchPath = makeScratchFolder(workFolder(env.applicationFolder), archiveName);
    ScratchFolder scratchGuard(scratchPath);
    const QString staging = QDir(scratchPath).filePath(archiveName);
    const QString databaseCopy = QDir(staging).filePath(BackupFiles::databaseEntry());

    // The online copy waits its turn on the live queue and holds it while it copies.
    co_await queue->read([databaseCopy](Database& db) { db.backupTo(databaseCopy); });

    const std::optional<QString> schemaVersion
        = co_await OffThread<std::optional<QString>>([databaseCopy]() { return readSchemaVersion(databaseCopy); });

    const BackupManifest manifest
        = BackupManifest::current(schemaVersion, *env.settings, env.now(), env.appVersion, env.appBuild);

    ArchiveJob job;
    job.staging = staging;
    job.manifest = manifest.toJson();
    job.applicationFolder = env.applicationFolder;
    job.logoPath = env.settings->stringValue(kLogoPathKey, QString());
    job.destination = folder;
    job.archiveName = archiveName;
    job.scratch = scratchGuard.handOver();
    co_await OffThread<void>([job]() { writeArchive(job); });

    env.settings->setString(kLastBackupKey, DateTexts::isoInstant(env.now()));

    const int kept = std::max(1, maxCopies);
    const auto moveToTrash = env.moveToTrash;
    const QString written = archiveName + QLatin1Char('.') + BackupFiles::archiveExtension();
    BackupOutcome outcome;
    outcome.archivePath = QDir(folder).filePath(written);
    outcome.keptOverLimit = co_await OffThread<QStringList>(
        [folder, kept, written, moveToTrash]() { return pruneOldCopies(folder, kept, written, moveToTrash); });
    co_return outcome;
}

QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> BackupService::checkScheduledBackup()
{
    co_return co_await checkScheduledBackup(BackupEnvironment());
}

QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> BackupService::checkScheduledBackup(
    BackupEnvironment environment)
{
    const BackupEnvironment env = completed(std::move(environment));
    const Settings& settings = *env.settings;

    const std::optional<qint64> interval = scheduleInterval(settings.stringValue(kScheduleKey, QStringLiteral("never")));
    if (!interval) {
        co_return std::nullopt;
    }
    if (const auto last = settings.stringValue(kLastBackupKey)) {
        if (const auto instant = DateTexts::parseIsoInstant(*last)) {
            // A last backup dated in the future (the clock was once ahead) is due now,
            // or no scheduled backup would run until the clock catches up.
            const qint64 age = instant->secsTo(env.now());
            if (age >= 0 && age < *interval) {
                co_return std::nullopt;
            }
        }
    }
    if (!settings.stringValue(destinationBookmarkKey()) && !settings.dataValue(destinationBookmarkKey())) {
        co_return ScheduledBackupFailure::noFolder();
    }
    const std::optional<QString> folder = resolveBookmark(destinationBookmarkKey(), settings);
    if (!folder) {
        co_return ScheduledBackupFailure::folderUnavailable();
    }
    if (!env.canAccessFolder(*folder)) {
        co_return ScheduledBackupFailure::accessDenied();
    }

    std::exception_ptr error;
    try {
        co_await performBackup(*folder, maxCopies(settings), env);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_return ScheduledBackupFailure::failed(AppError::messageOf(error));
    }
    co_return std::nullopt;
}

int BackupService::maxCopies()
{
    return maxCopies(Settings::shared());
}

int BackupService::maxCopies(const Settings& settings)
{
    const std::optional<qint64> stored = settings.intValue(kMaxCopiesKey);
    if (!stored) {
        return 5;
    }
    return int(std::clamp<qint64>(*stored, 1, 20));
}

std::optional<qint64> BackupService::scheduleInterval(const QString& schedule)
{
    if (schedule == QLatin1String("daily")) {
        return 86400;
    }
    if (schedule == QLatin1String("weekly")) {
        return 604800;
    }
    if (schedule == QLatin1String("monthly")) {
        return 2592000;
    }
    return std::nullopt;
}

bool BackupService::countsAsCopy(const QString& fileName)
{
    if (!fileName.startsWith(QLatin1String("quillbrook_"))) {
        return false;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return extension == QLatin1String("db") || extension == QLatin1String("zip")
        || extension == QLatin1String("qbbackup");
}

std::optional<QString> BackupService::resolveBookmark(const QString& key)
{
    return resolveBookmark(key, Settings::shared());
}

std::optional<QString> BackupService::resolveBookmark(const QString& key, const Settings& settings)
{
    QString path = settings.stringValue(key, QString());
    if (path.isEmpty()) {
        path = QString::fromUtf8(settings.dataValue(key).value_or(QByteArray()));
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QFileInfo info(path);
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
        failFile(QStringLiteral("Dossier introuvable"), folder, QStringLiteral("ce n'est pas un dossier"));
    }
    settings.setString(key, info.absoluteFilePath());
}
