#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QString>

class SecretStore;
class Settings;

// What a reset deletes besides the database, which every reset deletes.
struct DataResetChoices
{
    bool photos = false;
    bool documents = false;
    bool logo = false;
    bool syncSettings = false;
    bool preferences = false;

    bool operator==(const DataResetChoices&) const = default;
};

// What a reset works with. Members left empty take the application's own: the shared
// settings, the data folder and the desktop's secret store with the device key's item.
struct DataResetEnvironment
{
    Settings* settings = nullptr;
    QString applicationFolder;
    std::shared_ptr<SecretStore> secrets;
    QString keyService;
    QString keyAccount;

    DataResetEnvironment completed() const;
};

// What exists of each optional item, measured before the user chooses.
struct DataResetInventory
{
    qint64 photoCount = 0;
    qint64 documentCount = 0;
    bool hasLogo = false;
    bool hasSyncSettings = false;
    // A backup folder is chosen and still there: the backups in it stay.
    bool hasBackupFolder = false;

    bool operator==(const DataResetInventory&) const = default;

    // Never fails: an unreadable folder counts 0, an unreadable key counts as none.
    static QCoro::Task<DataResetInventory> load(DataResetEnvironment environment = {});
};

// Deleting what this computer holds of the application. Links are never followed out
// of the data folder: a link is removed, not what it points to, and the logo file is
// removed only when it lies in the data folder.
class DataResetService
{
public:
    // Regular files anywhere under `folder`, hidden ones included, ".DS_Store" left
    // out, links and what they point to left out; 0 for a missing folder or a link.
    static qint64 fileCount(const QString& folder);

    // Removes the database files and app.personalTeacherId always, and the chosen items.
    // Every removal is tried once; failures are skipped. The caller ends the application.
    static QCoro::Task<> perform(DataResetChoices choices, DataResetEnvironment environment = {});

    static inline const char* syncPrefix = "sync.";
};
