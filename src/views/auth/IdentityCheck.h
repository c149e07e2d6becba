#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

class AuthenticationService;

// The answer of the system owner check that the lock and password screens start
// ("Mot de passe oublié ?").
struct IdentityCheck
{
    // The user dismissed the system's prompt: a failure that shows nothing.
    bool cancelled = false;
    // The failure's text; none when the identity is confirmed.
    std::optional<QString> failure;

    // Runs the lock's owner check and answers its failure instead of throwing it.
    static QCoro::Task<IdentityCheck> run(AuthenticationService* auth);
};
