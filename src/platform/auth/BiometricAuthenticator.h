#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

// Unlocking with the computer's biometric reader.
class BiometricAuthenticator
{
public:
    virtual ~BiometricAuthenticator() = default;

    // Whether a biometric check can be made on this computer now.
    virtual bool isAvailable() = 0;
    // "touchID", "faceID" or empty.
    virtual QString biometryType() = 0;
    // Shows the system's biometric prompt with `reason`. True when recognised,
    // false when refused without an error; a failure of the prompt is thrown.
    virtual QCoro::Task<bool> evaluate(QString reason) = 0;
};

// Linux offers no biometric prompt to applications: never available.
class UnavailableBiometricAuthenticator : public BiometricAuthenticator
{
public:
    bool isAvailable() override { return false; }
    QString biometryType() override { return QString(); }
    QCoro::Task<bool> evaluate(QString reason) override;
};
