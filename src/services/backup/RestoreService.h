#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "db/Migrator.h"
#include "platform/AppError.h"
#include "services/backup/BackupArchiveReader.h"
#include "services/backup/BackupManifest.h"
#include "services/backup/BackupService.h"

class DatabaseService;
class Settings;

// A refused or failed restore, with its French message.
class RestoreError : public AppError
{
public:
    enum class Kind {
        unreadableArchive,
        noDatabase,
        notQuillbrook,
        damaged,
        newerVersion,
        noBackupFolder,
        newerFormat,
        // An entry leaving its folder, a link or a special file.
        unsafeArchive,
        // More than the disk holds, or far more than the archive's own size.
        archiveTooLarge,
        // Triggers or views that this application does not create.
        foreignSchema,
        // An install of this candidate failed: the file must be chosen again.
        candidateUsed,
        // The restore itself failed; carries the underlying message.
        failed,
    };

    explicit RestoreError(Kind kind);
    RestoreError(Kind kind, const QString& message);

    Kind kind() const { return m_kind; }
    static QString messageFor(Kind kind);

    // After a failed install whose rollback could not put everything back: the folder
    // that still holds the previous data.
    const std::optional<QString>& previousDataFolder() const { return m_previousDataFolder; }
    void setPreviousDataFolder(const QString& folder) { m_previousDataFolder = folder; }

private:
    Kind m_kind;
    std::optional<QString> m_previousDataFolder;
};

// What a backup holds: rows of the four counted tables, and for an archive the
// files it carries.
struct RestoreCounts
{
    qint64 students = 0;
    qint64 courses = 0;
    qint64 grades = 0;
    qint64 attendance = 0;
    std::optional<qint64> photos;
    std::optional<qint64> documents;
    std::optional<bool> hasLogo;

    bool operator==(const RestoreCounts&) const = default;
};

// An unpacked and checked backup offered for restore, identified by `id` (new for
// every preparation).
struct RestoreCandidate
{
    QString id;
    QString fileName;
    std::optional<QDateTime> backupDate;
    bool includesFiles = false;
    std::optional<BackupManifest> manifest;
    RestoreCounts counts;
    // The folder holding the candidate's quillbrook.db (and an archive's other entries).
    QUrl contentDir;
    // The folder made for this preparation, removed when the candidate is dropped.
    QUrl scratchDir;
};

// Turns a chosen backup file into a restore candidate. May be called off the GUI thread.
class RestorePreparer
{
public:
    virtual ~RestorePreparer() = default;
    // Throws RestoreError when the file cannot be restored.
    virtual RestoreCandidate prepare(const QUrl& file) = 0;
};

// What a restore works with. Members left empty take the application's own: the
// shared settings and database, the data folder, this build's migrations, the
// archive limits, renames, and a relaunch of this program.
struct RestoreEnvironment
{
    Settings* settings = nullptr;
    DatabaseService* database = nullptr;
    QString applicationFolder;
    std::function<Migrator()> migrator;
    BackupArchiveReader::Limits limits;
    // The safety backup's environment (its settings, queue and folder default to ours).
    BackupEnvironment backup;
    // Moves one item; false when it could not.
    std::function<bool(const QString& from, const QString& to)> move;
    // Starts a new instance of the application and ends this one.
    std::function<void()> relaunch;

    RestoreEnvironment completed() const;
};

// Restoring a backup: the chosen file is copied and unpacked into a work folder inside
// the data folder (one file system, so the swap is a series of renames), checked, and
// brought to the current schema there; the restore makes a safety backup, closes the
// database, swaps the items with a rollback, and relaunches the application.
class RestoreService : public RestorePreparer
{
public:
    explicit RestoreService(RestoreEnvironment environment = {});

    // Blocking; run it off the GUI thread. Throws RestoreError, or a file error.
    RestoreCandidate prepare(const QUrl& file) override;

    // The live database's four counts (0 when it cannot be read) and the data folder's
    // files, which are always present.
    static QCoro::Task<RestoreCounts> currentCounts(RestoreEnvironment environment = {});
    // True only without a backup folder on a computer that holds nothing worth saving.
    static QCoro::Task<bool> needsNoSafetyBackup(RestoreEnvironment environment = {});
    // Safety backup, close, install, relaunch. Returns once the relaunch was asked for.
    // On failure the database is open again and the error says whether the previous data
    // are still whole in the data folder.
    static QCoro::Task<> restore(RestoreCandidate candidate, RestoreEnvironment environment = {});

    // Removes the candidate's work folder.
    static void discard(const RestoreCandidate& candidate);

    // The items swapped by an install, in order: the database files, then for an archive
    // the file folders and the logo files.
    static QStringList databaseFiles();
    static QStringList fileFolders();
    static QStringList logoFiles();
    static QStringList installedItems(bool includesFiles);

    // "restore-previous" and "restore-work" in the data folder.
    static QString rollbackFolder(const QString& applicationFolder);
    static QString workFolder(const QString& applicationFolder);

    // The date of a "yyyy-MM-dd_HHmmss" timestamp in a file name, local time.
    static std::optional<QDateTime> dateFromFileName(const QString& name);

    // Puts the candidate's items in place of the data folder's, setting the current ones
    // aside in the rollback folder. On failure everything put in place is removed and
    // everything set aside is moved back; the error tells when some could not be.
    static void install(const RestoreCandidate& candidate, const RestoreEnvironment& environment);

    // At start-up, before the database opens: finishes or undoes an install that the end
    // of an earlier run cut short, so the data folder holds either the previous data or
    // the restored data, whole; then removes work folders older than `startedAt`, and
    // the work folder once empty. Nothing is deleted before what it replaced is back.
    // Returns what the start must tell the user (where data that could not go back
    // lies, or where the unfinished install's items were kept), else nothing. A journal
    // is acted on only while the data folder holds what the install left; one that
    // cannot be retired is said at this start and at each later one until it can be.
    // `move` renames one item (by default a rename that never replaces), `remove`
    // removes one file or empty folder (by default the system's).
    static std::optional<QString> recoverInterrupted(const QString& applicationFolder,
        const QDateTime& startedAt,
        const std::function<bool(const QString& from, const QString& to)>& move = {},
        const std::function<bool(const QString& path)>& remove = {});

    // What the start says when recoverInterrupted threw: the failure, then where the
    // previous data wait.
    static QString recoveryFailureNotice(const QString& applicationFolder, const std::exception& error);

    // The relaunch that restores use when the environment gives none.
    static void setDefaultRelaunch(std::function<void()> relaunch);

private:
    RestoreEnvironment m_environment;
};
