/*
 * Awaits the owner check and turns its exceptions into a result: no failure text means confirmed,
 * while a dismissed prompt sets both the flag and the text.
 */
#include "views/auth/IdentityCheck.h"

#include "platform/AppError.h"
#include "services/auth/AuthenticationService.h"

QCoro::Task<IdentityCheck> IdentityCheck::run(AuthenticationService* auth)
{
    IdentityCheck check;
    try {
        co_await auth->confirmIdentityWithSystem();
    } catch (const AuthError& error) {
        check.cancelled = error.kind() == AuthError::Kind::systemCheckCancelled;
        check.failure = error.message();
    } catch (const std::exception& error) {
        check.failure = AppError::messageOf(error);
    }
    co_return check;
}
