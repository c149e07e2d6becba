/*
 * Answers each biometric check with false, without showing a prompt.
 */
#include "platform/auth/BiometricAuthenticator.h"

QCoro::Task<bool> UnavailableBiometricAuthenticator::evaluate(QString)
{
    co_return false;
}
