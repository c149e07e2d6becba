#pragma once

#include <functional>

class KeptInvitationKey;
class QWidget;

// Quitting while an invitation key the secret store refused waits in memory loses it,
// and the computer must then be invited again: the user is asked first, over `window`.
namespace KeptKeyQuit {

// Runs `quit` at once when no key waits unstored; else asks, and runs it on "Quitter".
void quitUnlessKept(QWidget* window, const KeptInvitationKey& kept, std::function<void()> quit);

// The same question, answered through `answer`: true at once when no key waits or on
// "Quitter", false on "Annuler".
void ask(QWidget* window, const KeptInvitationKey& kept, std::function<void(bool quit)> answer);

} // namespace KeptKeyQuit
