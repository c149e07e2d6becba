#include "views/preferences/PreferencesServices.h"

#include <QFileDialog>

#include "platform/AppPaths.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"

PreferencesServices PreferencesServices::completed() const
{
    PreferencesServices done = *this;
    if (!done.settings) {
        done.settings = &Settings::shared();
    }
    if (!done.auth) {
        done.auth = &AuthenticationService::shared();
    }
    if (!done.years) {
        done.years = &YearService::shared();
    }
    if (!done.branches) {
        done.branches = &Branches::shared();
    }
    if (!done.options) {
        done.options = &ActiveOptions::shared();
    }
    if (!done.access) {
        done.access = &EditAccess::shared();
    }
    if (!done.sync) {
        done.sync = &SyncService::shared();
    }
    if (!done.chooseFolder) {
        done.chooseFolder = [](QWidget* parent, const QString& prompt, const QString& message) {
            QFileDialog dialog(parent, message);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            dialog.setLabelText(QFileDialog::Accept, prompt);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::optional<QString>();
            }
            return std::optional<QString>(dialog.selectedFiles().constFirst());
        };
    }
    if (!done.chooseFile) {
        done.chooseFile = [](QWidget* parent, const QString& prompt, const QString& message, const QString& filter) {
            QFileDialog dialog(parent, message, QString(), filter);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setLabelText(QFileDialog::Accept, prompt);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::optional<QString>();
            }
            return std::optional<QString>(dialog.selectedFiles().constFirst());
        };
    }
    if (!done.restore) {
        done.restore = std::make_shared<RestoreService>();
    }
    if (!done.backup.settings) {
        done.backup.settings = done.settings;
    }
    if (done.applicationFolder.isEmpty()) {
        done.applicationFolder = AppPaths::dataFolder();
    }
    return done;
}
