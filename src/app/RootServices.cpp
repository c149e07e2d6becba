#include "app/RootServices.h"

#include <QWidget>

#include "views/preferences/RestoreBackupSheet.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Joining a server comes with its own screens; until then the root view says so
// plainly instead of presenting them.
class UnavailableInvitationPreviewer : public InvitationPreviewer
{
public:
    QCoro::Task<InvitationPreview> preview(QUrl, QString) override
    {
        throw InvitationClientError(QStringLiteral(
            "La vérification d'une invitation auprès du serveur n'est pas encore possible dans cette version de "
            "Quillbrook."));
        co_return InvitationPreview {};
    }
};

void notice(QWidget* parent, const QString& title, const QString& message, std::function<void()> closed)
{
    MessageBoxes::Request request;
    request.title = title;
    request.message = message;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    MessageBoxes::open(parent, request, [closed = std::move(closed)](QMessageBox::ButtonRole) { closed(); });
}

} // namespace

void RootServices::showRestoreSheet(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed)
{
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
    services.checkScheduledBackup = [] { return BackupService::checkScheduledBackup(); };
    services.restore = std::make_shared<RestoreService>();
    services.invitations = std::make_shared<UnavailableInvitationPreviewer>();
    const QString joinLater
        = QStringLiteral("Rejoindre un serveur par invitation sera possible dans une prochaine version de Quillbrook.");
    services.presentJoinSheet
        = [joinLater](QWidget* parent, const InvitationSheetRequest&, std::function<void()> closed) {
              notice(parent, QStringLiteral("Rejoindre un serveur"), joinLater, std::move(closed));
          };
    services.presentUseInvitationSheet
        = [joinLater](QWidget* parent, const std::optional<QString>&, std::function<void()> closed) {
              notice(parent, QStringLiteral("Rejoindre un serveur"), joinLater, std::move(closed));
          };
    services.presentRestoreSheet = &RootServices::showRestoreSheet;
    return services;
}
