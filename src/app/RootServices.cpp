/*
 * Supplies the working set of services behind the main window: the backup check, the restore
 * service, the invitation preview and the three sheets. The sheets share one pattern: each is
 * created over the parent's window, opened without blocking, and reports back through a callback
 * once finished. Callers therefore continue before the user has answered and must put any
 * follow-up work in that callback.
 */
#include "app/RootServices.h"

#include <QWidget>

#include "platform/Settings.h"
#include "services/core/QueueSource.h"
#include "services/invitations/InvitationClient.h"
#include "services/sync/SyncService.h"
#include "views/invitations/UseInvitationSheet.h"
#include "views/preferences/RestoreBackupSheet.h"

namespace {

// The server's preview of an opened invitation, through the invitation client.
class ServerInvitationPreviewer : public InvitationPreviewer
{
public:
    QCoro::Task<InvitationPreview> preview(QUrl webRoot, QString code) override
    {
        // The client lives in the coroutine's frame, as do the address and code taken by value, so
        // all three last until the awaited reply arrives.
        InvitationClient client(webRoot, SyncService::shared(), Settings::shared());
        co_return co_await client.preview(code);
    }
};

InvitationJoin::Services joinServices()
{
    return InvitationJoin::Services { &Settings::shared(), &SyncService::shared(), sharedQueue() };
}

// Shows a sheet over `parent`'s window, deleted once closed, and calls `closed`.
void present(QDialog* sheet, std::function<void()> closed)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, sheet, [closed = std::move(closed)](int) {
        // Finished is emitted for acceptance and rejection alike, so the callback cannot tell them
        // apart; an empty one is skipped, as calling it would throw.
        if (closed) {
            closed();
        }
    });
    sheet->open();
}

} // namespace

void RootServices::showRestoreSheet(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed)
{
    // A null parent gives a sheet without a parent window.
    auto* sheet = new RestoreBackupSheet(candidate, RestoreEnvironment(), parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(sheet, &QDialog::finished, sheet, [closed = std::move(closed)](int) {
        if (closed) {
            closed();
        }
    });
    sheet->open();
}

RootServices RootServices::defaults()
{
    RootServices services;
    services.checkScheduledBackup = [](std::function<void()> snapshotTaken) {
        BackupEnvironment environment;
        // This callback is what lets RootBanners release the waiting unlock while the archive is
        // still being written.
        environment.snapshotTaken = std::move(snapshotTaken);
        return BackupService::checkScheduledBackup(std::move(environment));
    };
    services.restore = std::make_shared<RestoreService>();
    services.invitations = std::make_shared<ServerInvitationPreviewer>();
    services.presentJoinSheet
        = [](QWidget* parent, const InvitationSheetRequest& request, std::function<void()> closed) {
              present(new InvitationJoinSheet(
                          request.link, request.mode, joinServices(), parent ? parent->window() : nullptr),
                  std::move(closed));
          };
    services.presentUseInvitationSheet
        = [](QWidget* parent, const std::optional<QString>& restoredServer, std::function<void()> closed) {
              present(new UseInvitationSheet(restoredServer, joinServices(), parent ? parent->window() : nullptr),
                  std::move(closed));
          };
    services.presentRestoreSheet = &RootServices::showRestoreSheet;
    return services;
}
