/*
 * Counts what a data reset would delete from the application folder, settings and secret store,
 * then deletes what was chosen. Both the inventory and the reset first fill the environment's
 * empty members, so they look at the same places when given the same environment. The database
 * files go whatever the choices; photos, documents, logo, preferences and sync settings each
 * depend on their own flag. The logo test is shared, so a logo kept elsewhere is neither announced
 * nor deleted.
 */
#include "services/backup/DataResetService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/AppPaths.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "platform/secrets/SecretStore.h"
#include "services/backup/BackupService.h"

namespace {

const QString kResetLogoKey = QStringLiteral("preferences.export.logoPath");

// A link or file is unlinked; a folder is emptied without entering the links in it.
void removeResetItem(const QString& path)
{
    const QFileInfo info(path);
    // The link test comes first because isDir() follows links: a link to a folder would otherwise
    // have its target emptied.
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    QDir(path).removeRecursively();
}

// The logo named by the setting, when it is an entry of the data folder itself.
bool liesInDataFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        return false;
    }
    // Only the parent is resolved, not the logo itself, so a link placed directly in the data
    // folder still qualifies. With the folder at /data, /data/logo.png passes and
    // /data/photos/logo.png does not.
    const QString parent = QFileInfo(QDir::cleanPath(path)).absolutePath();
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a missing path; without the first test, two missing folders
    // would compare as equal.
    return !canonicalFolder.isEmpty() && canonicalParent == canonicalFolder;
}

} // namespace

DataResetEnvironment DataResetEnvironment::completed() const
{
    // Works on a copy, so the caller's environment keeps its empty members. The settings pointer
    // is not owned and must outlive the task using it.
    DataResetEnvironment done = *this;
    if (!done.settings) {
        done.settings = &Settings::shared();
    }
    if (done.applicationFolder.isEmpty()) {
        done.applicationFolder = AppPaths::dataFolder();
    }
    if (!done.secrets) {
        done.secrets = SecretStore::shared();
    }
    // The device key's item, as the synchronisation keeps it.
    if (done.keyService.isEmpty()) {
        done.keyService = QStringLiteral("org.quillbrook.Quillbrook");
    }
    if (done.keyAccount.isEmpty()) {
        done.keyAccount = QStringLiteral("sync.apiKey");
    }
    return done;
}

qint64 DataResetService::fileCount(const QString& folder)
{
    const QFileInfo root(folder);
    // A linked root counts as 0 because the reset only unlinks it and leaves the target's files
    // alone.
    if (root.isSymLink() || !root.isDir()) {
        return 0;
    }
    qint64 count = 0;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.fileName() == QLatin1String(".DS_Store") || entry.isSymLink()) {
            continue;
        }
        if (entry.isFile()) {
            ++count;
        }
    }
    return count;
}

QCoro::Task<DataResetInventory> DataResetInventory::load(DataResetEnvironment environment)
{
    const DataResetEnvironment env = environment.completed();
    const QDir folder(env.applicationFolder);
    DataResetInventory inventory;
    inventory.photoCount = DataResetService::fileCount(folder.filePath(QStringLiteral("photos")));
    inventory.documentCount = DataResetService::fileCount(folder.filePath(QStringLiteral("attachments")));
    const QString logo = env.settings->stringValue(kResetLogoKey, QString());
    // Only a logo the reset may delete counts: one kept outside the data folder stays.
    inventory.hasLogo = liesInDataFolder(logo, env.applicationFolder) && QFileInfo::exists(logo)
        && !(QFileInfo(logo).isDir() && !QFileInfo(logo).isSymLink());
    const QString server = env.settings->stringValue(QString(SettingsKeys::syncServerURL), QString());
    QString key;
    std::shared_ptr<SecretStore> secrets = env.secrets;
    const SecretStore::ReadResult read = co_await secrets->read(env.keyService, env.keyAccount);
    // Any other read status leaves the key empty, so an unreadable key counts as absent and the
    // server address alone decides.
    if (read.status == SecretStore::Status::ok) {
        key = QString::fromUtf8(read.data);
    }
    inventory.hasSyncSettings = !server.isEmpty() || !key.isEmpty();
    inventory.hasBackupFolder
        = BackupService::resolveBookmark(BackupService::destinationBookmarkKey(), *env.settings).has_value();
    co_return inventory;
}

QCoro::Task<> DataResetService::perform(DataResetChoices choices, DataResetEnvironment environment)
{
    const DataResetEnvironment env = environment.completed();
    Settings& settings = *env.settings;
    const QDir folder(env.applicationFolder);

    // SQLite's -wal and -shm files go with the database, since a leftover log could be matched
    // with a new database of the same name.
    for (const char* name : { "quillbrook.db", "quillbrook.db-wal", "quillbrook.db-shm" }) {
        QFile::remove(folder.filePath(QString::fromLatin1(name)));
    }
    if (choices.photos) {
        removeResetItem(folder.filePath(QStringLiteral("photos")));
    }
    if (choices.documents) {
        removeResetItem(folder.filePath(QStringLiteral("attachments")));
    }
    if (choices.logo) {
        const QString logo = settings.stringValue(kResetLogoKey, QString());
        if (liesInDataFolder(logo, env.applicationFolder)
            && !(QFileInfo(logo).isDir() && !QFileInfo(logo).isSymLink())) {
            QFile::remove(logo);
        }
    }

    // Gathered before anything is removed, because the preferences step needs this list to spare
    // the sync keys and the sync step needs it to delete them.
    const QString prefix = QString::fromLatin1(syncPrefix);
    QStringList syncKeys;
    for (const QString& key : settings.keys()) {
        if (key.startsWith(prefix)) {
            syncKeys.append(key);
        }
    }

    // With preferences chosen but neither sync nor logo, all keys go except the sync ones and the
    // logo path.
    if (choices.preferences) {
        QStringList kept;
        if (!choices.syncSettings) {
            kept += syncKeys;
        }
        if (!choices.logo && settings.contains(kResetLogoKey)) {
            kept.append(kResetLogoKey);
        }
        for (const QString& key : settings.keys()) {
            if (!kept.contains(key)) {
                settings.remove(key);
            }
        }
    }
    if (choices.syncSettings) {
        for (const QString& key : std::as_const(syncKeys)) {
            settings.remove(key);
        }
        std::shared_ptr<SecretStore> secrets = env.secrets;
        co_await secrets->remove(env.keyService, env.keyAccount);
    }
    // The path is forgotten even when the file lay outside the data folder and was left in place.
    if (choices.logo) {
        settings.remove(kResetLogoKey);
    }
    // Runs whatever the choices, as the database removal does, so this key goes even when
    // preferences are kept.
    settings.remove(QString(SettingsKeys::personalTeacherId));
}
