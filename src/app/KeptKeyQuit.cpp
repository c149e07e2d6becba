#include "app/KeptKeyQuit.h"

#include "services/invitations/KeptInvitationKey.h"
#include "views/widgets/MessageBoxes.h"

namespace KeptKeyQuit {

void quitUnlessKept(QWidget* window, const KeptInvitationKey& kept, std::function<void()> quit)
{
    if (!kept.isWaiting()) {
        quit();
        return;
    }
    MessageBoxes::Request request;
    request.title = KeptInvitationKey::quitQuestion();
    request.message = KeptInvitationKey::quitExplanation();
    request.icon = QMessageBox::Warning;
    request.buttons = { { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("quit.kept-key.cancel") },
        { QStringLiteral("Quitter"), QMessageBox::DestructiveRole, QStringLiteral("quit.kept-key.quit") } };
    MessageBoxes::open(window, request, [quit = std::move(quit)](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            quit();
        }
    });
}

} // namespace KeptKeyQuit
