#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

// The outcome of asking the computer's owner to prove who they are.
enum class OwnerCheck {
    confirmed, // the owner answered correctly
    cancelled, // the user closed the prompt
    noSystemPassword, // the account has no password: nothing can be checked
    unavailable, // the check cannot be made on this computer
    failed, // wrong answer or any other failure
};

// The system owner authentication: confirms that the person at the keyboard
// owns the logged-in account.
class OwnerAuthenticator
{
public:
    virtual ~OwnerAuthenticator() = default;
    virtual QCoro::Task<OwnerCheck> confirm(QString reason) = 0;
};

// Checks the logged-in user's own password with PAM. The password is asked for
// through `prompt` (on the GUI thread) only when PAM wants one; it is handed to
// PAM and dropped, never kept or logged.
class PamOwnerAuthenticator : public OwnerAuthenticator
{
public:
    // Asks for the account password, showing `reason`; nullopt when cancelled.
    using PasswordPrompt = std::function<QCoro::Task<std::optional<QString>>(QString reason)>;
    // Answers one secret request of PAM's conversation (blocking the calling
    // thread); nullopt when the user cancelled.
    using SecretRequest = std::function<std::optional<QByteArray>()>;
    // Runs one PAM authentication of `user` and returns its PAM result code.
    // Called off the GUI thread; tests replace it.
    using PamRun = std::function<int(const QByteArray& user, const SecretRequest& askSecret)>;

    static constexpr const char* pamService = "login";

    explicit PamOwnerAuthenticator(PasswordPrompt prompt, PamRun run = {});

    QCoro::Task<OwnerCheck> confirm(QString reason) override;

    // The result of one run: PAM's code, whether a secret was asked for and
    // whether the user cancelled that request.
    static OwnerCheck outcome(int pamResult, bool secretAsked, bool cancelled);
    // The real PAM run against the "login" service.
    static int runSystemPam(const QByteArray& user, const SecretRequest& askSecret);
    // The logged-in user's name.
    static QByteArray currentUser();

private:
    PasswordPrompt m_prompt;
    PamRun m_run;
};
