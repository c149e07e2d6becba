#pragma once

#include "views/backup/BackupBannerFrame.h"

// Says that the scheduled backup is being written, in the failure banner's place,
// with an indicator that moves; the close button ("backup.running.dismiss") only
// takes the banner away, the backup goes on.
class BackupRunningBanner : public BackupBannerFrame
{
    Q_OBJECT

public:
    explicit BackupRunningBanner(QWidget* parent = nullptr);

Q_SIGNALS:
    void dismissRequested();
};
