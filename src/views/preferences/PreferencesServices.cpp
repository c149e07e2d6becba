#include "views/preferences/PreferencesServices.h"

#include <QFileDialog>

#include "platform/AppPaths.h"
#include "services/backup/RestoreService.h"

PreferencesServices PreferencesServices::completed() const
{
    PreferencesServices done = *this;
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
    if (!done.chooseSaveFile) {
        done.chooseSaveFile = [](QWidget* parent, const QString& title, const QString& name, const QString& filter) {
            QFileDialog dialog(parent, title, QString(), filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDefaultSuffix(QStringLiteral("json"));
            dialog.selectFile(name);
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
