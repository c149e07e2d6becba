#pragma once

#include "services/backup/BackupService.h"
#include "views/backup/BackupBannerFrame.h"

class QPushButton;

// Says that the scheduled backup failed and offers the backup settings
// ("backup.banner.open-settings"); the close button ("backup.banner.dismiss")
// asks the owner to take the banner away.
class BackupFailureBanner : public BackupBannerFrame
{
    Q_OBJECT

public:
    explicit BackupFailureBanner(const BackupService::ScheduledBackupFailure& failure, QWidget* parent = nullptr);

    const BackupService::ScheduledBackupFailure& failure() const { return m_failure; }
    QPushButton* openSettingsButton() const { return m_openSettings; }

    // The preferences pane of the backups.
    static constexpr int backupsPane = 2;

Q_SIGNALS:
    void dismissRequested();

private:
    BackupService::ScheduledBackupFailure m_failure;
    QPushButton* m_openSettings;
};
