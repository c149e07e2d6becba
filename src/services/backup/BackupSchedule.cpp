/*
 * Decides whether a scheduled backup is due, runs it, and trims the older copies in its folder.
 * checkScheduledBackup reads the schedule and the last backup date from the settings, resolves the
 * remembered folder and calls performBackup, which stores the new date and then calls
 * pruneOldCopies. The outcome is a ScheduledBackupFailure that can phrase itself in French, or
 * nothing, which stands both for a finished backup and for one that was not due.
 */
#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/backup/BackupWork.h"

// The scheduled backup at each unlock and the copies kept in a backup folder.

namespace {

const QString kScheduleSettingKey = QStringLiteral("preferences.backup.schedule");
// The same key that performBackupReporting writes once the archive is in place; a manual backup
// therefore also postpones the scheduled one.
const QString kScheduleLastBackupKey = QStringLiteral("preferences.backup.lastBackupDate");
const QString kScheduleMaxCopiesKey = QStringLiteral("preferences.backup.maxCopies");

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

// Adds a full stop only where the reason lacks closing punctuation: "disque plein" gains one,
// "Disque plein !" does not. The empty test must come first, since back() needs a character.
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

QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> BackupService::checkScheduledBackup()
{
    co_return co_await checkScheduledBackup(BackupEnvironment());
}

QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> BackupService::checkScheduledBackup(
    BackupEnvironment environment)
{
    // Fills the members left unset, so that settings, now and canAccessFolder can be used below
    // without checks.
    const BackupEnvironment env = BackupWork::completed(std::move(environment));
    const Settings& settings = *env.settings;

    const std::optional<qint64> interval
        = scheduleInterval(settings.stringValue(kScheduleSettingKey, QStringLiteral("never")));
    if (!interval) {
        co_return std::nullopt;
    }
    // A missing or unreadable date falls through and counts as due. On a weekly schedule, six days
    // give 518400 seconds, less than 604800, so nothing happens yet.
    if (const auto last = settings.stringValue(kScheduleLastBackupKey)) {
        if (const auto instant = DateTexts::parseIsoInstant(*last)) {
            // A last backup dated in the future waits until the interval has passed
            // after that date.
            if (instant->secsTo(env.now()) < *interval) {
                co_return std::nullopt;
            }
        }
    }
    // resolveBookmark returns nothing both for an unset folder and for a vanished one; testing the
    // raw setting first lets the two be reported differently.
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

    // An exception from the backup becomes a returned failure. If it came before the archive was
    // written, the stored date is unchanged and the next check tries again.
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

// Without a stored value the limit is 5. Stored values are held between 1 and 20, so 0 becomes 1
// and 50 becomes 20.
int BackupService::maxCopies(const Settings& settings)
{
    const std::optional<qint64> stored = settings.intValue(kScheduleMaxCopiesKey);
    if (!stored) {
        return 5;
    }
    return int(std::clamp<qint64>(*stored, 1, 20));
}

// Intervals are in seconds, a month counting as 30 days. "never" and unknown words give no
// interval, which turns the schedule off.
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
    // Only the last extension counts, so an unfinished "quillbrook_x.qbbackup.partial" is not a
    // copy and is never pruned.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return false;
    }
    const QStringView extension = QStringView(fileName).mid(dot + 1);
    return extension == QLatin1String("db") || extension == QLatin1String("zip")
        || extension == QLatin1String("qbbackup");
}

QStringList BackupWork::pruneOldCopies(const QString& folder,
    int maxCopies,
    const QString& justWritten,
    const std::function<bool(const QString&)>& moveToTrash)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable()) {
        BackupWork::failFile(
            QStringLiteral("Impossible de lire le dossier"), folder, QStringLiteral("dossier illisible"));
    }
    QStringList copies;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (BackupService::countsAsCopy(name)) {
            copies.append(name);
        }
    }
    // Names carry their timestamp, so descending order puts the newest first.
    std::sort(copies.begin(), copies.end(), [](const QString& a, const QString& b) { return a > b; });
    // The new archive goes to the front whatever its name sorts as, so a copy with a later
    // timestamp cannot push it over the limit.
    if (copies.removeAll(justWritten) > 0) {
        copies.prepend(justWritten);
    }
    QStringList kept;
    // With a limit of 5 and 7 copies, those at positions 5 and 6 go to the trash. A copy that
    // cannot be moved is reported by name and the loop continues. The limit must not be negative;
    // performBackupReporting passes at least 1.
    for (qsizetype i = maxCopies; i < copies.size(); ++i) {
        if (!moveToTrash(QDir(folder).filePath(copies.at(i)))) {
            kept.append(copies.at(i));
        }
    }
    return kept;
}
