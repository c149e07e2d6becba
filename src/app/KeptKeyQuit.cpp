/*
 * Decides whether quitting needs a question first. Both entry points end in one check of the kept
 * key: nothing waiting means an immediate yes, otherwise a message box gives the answer later,
 * after the call has returned.
 */
#include "app/KeptKeyQuit.h"

#include "services/invitations/KeptInvitationKey.h"
#include "views/widgets/MessageBoxes.h"

namespace KeptKeyQuit {

void quitUnlessKept(QWidget* window, const KeptInvitationKey& kept, std::function<void()> quit)
{
    ask(window, kept, [quit = std::move(quit)](bool quitting) {
        if (quitting) {
            quit();
        }
    });
}

void ask(QWidget* window, const KeptInvitationKey& kept, std::function<void(bool quit)> answer)
{
    // Here `answer` runs before `ask` returns, so callers must be ready for both timings.
    if (!kept.isWaiting()) {
        answer(true);
        return;
    }
    MessageBoxes::Request request;
    request.title = KeptInvitationKey::quitQuestion();
    request.message = KeptInvitationKey::quitExplanation();
    request.icon = QMessageBox::Warning;
    request.buttons = { { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("quit.kept-key.cancel") },
        { QStringLiteral("Quitter"), QMessageBox::DestructiveRole, QStringLiteral("quit.kept-key.quit") } };
    MessageBoxes::open(window, request, [answer = std::move(answer)](QMessageBox::ButtonRole role) {
        // Any role other than the destructive one counts as staying.
        answer(role == QMessageBox::DestructiveRole);
    });
}

} // namespace KeptKeyQuit
