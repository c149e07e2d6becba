#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/AppError.h"

class BackupActivity;
class DatabaseQueue;
class Settings;

// "La base de données n'est pas prête." when no database is open.
QB_DECLARE_ERROR(BackupError, AppError)
// A file step of a backup failed (folder, copy, archive, rename, listing).
QB_DECLARE_ERROR(BackupFileError, AppError)

// The disk that was to hold a copy or the archive is full: the message says so in
// French, the file system's own words are kept apart.
class BackupDiskFullError : public BackupFileError
{
public:
    BackupDiskFullError(const QString& path, const QString& detail);
    const QString& path() const { return m_path; }
    const QString& detail() const { return m_detail; }

private:
    QString m_path;
    QString m_detail;
};

// What a backup depends on outside itself. Every member left empty means the
// application's own: the shared settings and database, the current time, the data
// folder, the desktop Trash, the build's version and build number.
struct BackupEnvironment
{
    Settings* settings = nullptr;
    std::function<std::shared_ptr<DatabaseQueue>()> queue;
    std::function<QDateTime()> now;
    QString applicationFolder;
    // Moves one file to the Trash; false when it could not. Called off the GUI thread.
    std::function<bool(const QString& path)> moveToTrash;
    // Whether this user may read and write in the folder.
    std::function<bool(const QString& folder)> canAccessFolder;
    QString appVersion;
    QString appBuild;
    // Deflate level of the archive's entries, 1 (fastest) to 9 (smallest); 0: the
    // service's own choice.
    int compressionLevel = 0;
    // Called on the caller's thread once what the archive holds of the database is
    // fixed (its snapshot is taken); later writes are not in the archive.
    std::function<void()> snapshotTaken;
    // Where the backup counts itself while it runs.
    BackupActivity* activity = nullptr;
    // Tests: called on the worker just before the archive is written under its
    // unfinished name, to stand for a destination that stops answering.
    std::function<void(const QString& unfinishedArchive)> writingArchive;
};

// Backup archives written into a chosen folder, the copies kept there, the
// scheduled backup made at unlock, and the folders remembered in the settings
// (a folder is kept as its absolute path under its settings key).
class BackupService
{
public:
    // Why the scheduled backup did not happen or did not succeed.
    class ScheduledBackupFailure
    {
    public:
        enum class Kind {
            failed,
            noFolder,
            folderUnavailable,
            accessDenied,
        };

        static ScheduledBackupFailure failed(const QString& description);
        static ScheduledBackupFailure noFolder() { return ScheduledBackupFailure(Kind::noFolder); }
        static ScheduledBackupFailure folderUnavailable() { return ScheduledBackupFailure(Kind::folderUnavailable); }
        static ScheduledBackupFailure accessDenied() { return ScheduledBackupFailure(Kind::accessDenied); }

        Kind kind() const { return m_kind; }
        // The failure's description for `failed`, else empty.
        QString description() const { return m_description; }
        QString reason() const;
        // "La sauvegarde automatique a échoué : " + the trimmed reason, with a final
        // "." unless the reason already ends with ".", "!", "?" or "…".
        QString sentence() const;

        bool operator==(const ScheduledBackupFailure&) const = default;

    private:
        explicit ScheduledBackupFailure(Kind kind, QString description = {})
            : m_kind(kind)
            , m_description(std::move(description))
        {
        }

        Kind m_kind;
        QString m_description;
    };

    static QString databaseNotReadyMessage();
    // The deflate level an archive is written with unless the environment says otherwise.
    static int defaultCompressionLevel();

    // Writes one archive "quillbrook_<yyyy-MM-dd_HHmmss>.qbbackup" into `folder`
    // (under a ".partial" name until complete), records the time under
    // preferences.backup.lastBackupDate, then moves to the Trash all but the newest
    // `maxCopies` copies (at least 1 is kept). Throws BackupError when no database
    // is open, else the error of the step that failed.
    static QCoro::Task<> performBackup(QString folder, int maxCopies);
    static QCoro::Task<> performBackup(QString folder, int maxCopies, BackupEnvironment environment);

    // What a backup left behind it.
    struct BackupOutcome
    {
        QString archivePath;
        // Copies beyond `maxCopies` that could not be moved to the Trash (no Trash on
        // this desktop, or the move failed): they stay in the folder, never deleted.
        QStringList keptOverLimit;
    };
    // performBackup, telling which extra copies stayed in the folder.
    static QCoro::Task<BackupOutcome> performBackupReporting(
        QString folder, int maxCopies, BackupEnvironment environment = {});

    // The backup due by preferences.backup.schedule, into the remembered folder.
    // Absent when nothing was due or the backup succeeded. Never throws.
    static QCoro::Task<std::optional<ScheduledBackupFailure>> checkScheduledBackup();
    static QCoro::Task<std::optional<ScheduledBackupFailure>> checkScheduledBackup(BackupEnvironment environment);

    // preferences.backup.maxCopies clamped to 1...20; 5 when absent or not an integer.
    static int maxCopies();
    static int maxCopies(const Settings& settings);

    // Seconds between scheduled backups for a schedule text; absent for "never"
    // and any unknown text.
    static std::optional<qint64> scheduleInterval(const QString& schedule);

    // Whether a file name in a backup folder counts as one of the kept copies:
    // it begins with "quillbrook_" and ends in ".db", ".zip" or ".qbbackup"
    // (letter case matters).
    static bool countsAsCopy(const QString& fileName);

    // The folder remembered under `key`: absent when none is stored or it is no
    // longer an existing folder.
    static std::optional<QString> resolveBookmark(const QString& key);
    static std::optional<QString> resolveBookmark(const QString& key, const Settings& settings);
    // The folder's path as remembered under `key`, whether or not it still exists;
    // absent when none is stored.
    static std::optional<QString> bookmarkedPath(const QString& key, const Settings& settings);
    // Remembers `folder` under `key`; throws BackupFileError when it is not an
    // existing folder (nothing is stored then).
    static void saveBookmark(const QString& folder, const QString& key);
    static void saveBookmark(const QString& folder, const QString& key, Settings& settings);

    static QString destinationBookmarkKey();

    // Where a backup stages its copy of the database and files: "backup-work" in the
    // application folder, one folder per backup under it, readable by this user only.
    static QString workFolder(const QString& applicationFolder);
    // Whether a file name is one of the partial archive names a backup writes before
    // the final name (ours and the zip library's temporary one).
    static bool isPartialArchive(const QString& fileName);
    // Removes what backups cut short in an earlier run left behind: every entry of the
    // work folder, and the partial archives in the remembered backup folder and in
    // `otherDestinations`; only entries last modified before `startedAt`, and never a
    // file of another name; then the work folder once empty. Returns the paths removed.
    static QStringList removeStaleWork(
        const QDateTime& startedAt, const QStringList& otherDestinations, BackupEnvironment environment = {});
};
