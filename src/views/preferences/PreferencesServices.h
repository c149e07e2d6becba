#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "services/backup/BackupService.h"
#include "views/widgets/FileDialogs.h"

class ActiveOptions;
class AuthenticationService;
class Branches;
class EditAccess;
class ImportService;
class PreferencesStore;
class QWidget;
class RestorePreparer;
class Settings;
class SyncService;
class YearService;
struct RestoreCandidate;
enum class PreferencesPane;

// What the settings window works with. The services and the queue are handed down by
// the window's owner; the other members left empty take the application's own: the
// real file panels, this build's restore service and the data folder.
struct PreferencesServices
{
    Settings* settings = nullptr;
    AuthenticationService* auth = nullptr;
    YearService* years = nullptr;
    Branches* branches = nullptr;
    ActiveOptions* options = nullptr;
    EditAccess* access = nullptr;
    SyncService* sync = nullptr;
    // The window's own reads and writes, handed down by its owner.
    PreferencesStore* store = nullptr;
    // The import and preset service of the import and export pane; without it the
    // pane comes from `paneFactory` alone.
    ImportService* transfer = nullptr;

    // Modal file panels (a folder, an existing file, a file to save) set up as
    // `options` say; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const FileDialogs::Options& options)> chooseFolder;
    std::function<std::optional<QString>(QWidget* parent, const FileDialogs::Options& options)> chooseFile;
    std::function<std::optional<QString>(QWidget* parent, const FileDialogs::Options& options)> chooseSaveFile;

    // Panes of other areas (import and export, synchronisation), built by the
    // window's owner; none, or a null widget, shows that the feature comes later.
    std::function<QWidget*(PreferencesPane pane, QWidget* parent)> paneFactory;
    // Shows the restore sheet for a prepared backup and calls `closed` when it goes.
    std::function<void(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed)>
        presentRestore;
    // Shows the local-data reset sheet.
    std::function<void(QWidget* parent)> presentReset;

    std::shared_ptr<RestorePreparer> restore;
    // The manual backup's environment (its settings default to `settings`).
    BackupEnvironment backup;
    // Where the logo copy is kept.
    QString applicationFolder;

    // A copy with every empty panel, restore service and folder filled in.
    PreferencesServices completed() const;
};
