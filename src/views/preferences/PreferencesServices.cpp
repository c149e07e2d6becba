/*
 * Fills the gaps in a copy of the services and leaves what the caller set. Each missing file panel
 * becomes a call to FileDialogs::choose with its own kind; the other service pointers pass through
 * as given, null included.
 */
#include "views/preferences/PreferencesServices.h"

#include "platform/AppPaths.h"
#include "services/backup/RestoreService.h"

PreferencesServices PreferencesServices::completed() const
{
    PreferencesServices done = *this;
    if (!done.chooseFolder) {
        done.chooseFolder = [](QWidget* parent, const FileDialogs::Options& options) {
            return FileDialogs::choose(parent, FileDialogs::Kind::Folder, options);
        };
    }
    if (!done.chooseFile) {
        done.chooseFile = [](QWidget* parent, const FileDialogs::Options& options) {
            return FileDialogs::choose(parent, FileDialogs::Kind::OpenFile, options);
        };
    }
    if (!done.chooseSaveFile) {
        done.chooseSaveFile = [](QWidget* parent, const FileDialogs::Options& options) {
            return FileDialogs::choose(parent, FileDialogs::Kind::SaveFile, options);
        };
    }
    if (!done.restore) {
        done.restore = std::make_shared<RestoreService>();
    }
    // Only the settings pointer of the backup environment is filled, and it stays null if
    // `settings` is null too.
    if (!done.backup.settings) {
        done.backup.settings = done.settings;
    }
    if (done.applicationFolder.isEmpty()) {
        done.applicationFolder = AppPaths::dataFolder();
    }
    return done;
}
