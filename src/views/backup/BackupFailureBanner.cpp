/*
 * Fills the shared banner row with the failure's own sentence on an orange tint and adds a button
 * that posts a notification carrying the number of the backups pane. The banner keeps its own copy
 * of the failure, so the accessor does not depend on the caller's object.
 */
#include "views/backup/BackupFailureBanner.h"

#include <QPushButton>

#include "services/core/AppNotifications.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

BackupFailureBanner::BackupFailureBanner(const BackupService::ScheduledBackupFailure& failure, QWidget* parent)
    : BackupBannerFrame(Icons::drawn(QStringLiteral("exclamationmark.triangle.fill"), Colours::named(Colours::Named::Orange)),
          failure.sentence(),
          Colours::withOpacity(Colours::named(Colours::Named::Orange), 0.12),
          QStringLiteral("backup.banner.dismiss"),
          parent)
    , m_failure(failure)
{
    m_openSettings = new QPushButton(QStringLiteral("Ouvrir les réglages"), this);
    TestId::set(m_openSettings, QStringLiteral("backup.banner.open-settings"));
    ClickableCursor::apply(m_openSettings);
    addButton(m_openSettings);

    // The banner stays: only the close button takes it away.
    connect(m_openSettings, &QPushButton::clicked, this,
        []() { AppNotifications::shared().post("quillbrookOpenSettings", backupsPane); });
    // Only a signal is sent: the banner neither hides nor deletes itself, so its owner must
    // connect to this.
    connect(closeButton(), &QAbstractButton::clicked, this, &BackupFailureBanner::dismissRequested);
}
