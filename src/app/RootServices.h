#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QUrl>

#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/invitations/InvitationRoute.h"

class QWidget;

// What the root view asks of subsystems that own their own screens and services:
// the scheduled-backup check, the restore check of an opened file, the server's
// invitation preview, and the sheets for joining and restoring. Tests replace them.
struct RootServices
{
    // The scheduled backup's check at each unlock, told when the backup's snapshot of the
    // database is taken (the stores may load from then on).
    std::function<QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>>(
        std::function<void()> snapshotTaken)>
        checkScheduledBackup;
    std::shared_ptr<RestorePreparer> restore;
    std::shared_ptr<InvitationPreviewer> invitations;

    // Each presents its sheet over `parent` and calls `closed` once it is gone.
    std::function<void(QWidget* parent, const InvitationSheetRequest& request, std::function<void()> closed)>
        presentJoinSheet;
    std::function<void(QWidget* parent, const std::optional<QString>& restoredServer, std::function<void()> closed)>
        presentUseInvitationSheet;
    std::function<void(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed)>
        presentRestoreSheet;

    // The production services.
    static RootServices defaults();
    // The restore recap over `parent`'s window, deleted once closed.
    static void showRestoreSheet(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed);
};
