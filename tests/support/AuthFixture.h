#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>

#include "platform/Settings.h"
#include "platform/auth/BiometricAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "services/auth/AuthenticationService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/TestSupport.h"

// A biometric reader that exists and refuses every attempt, counting them.
class AvailableBiometrics : public BiometricAuthenticator
{
public:
    explicit AvailableBiometrics(QString type)
        : type(std::move(type))
    {
    }
    bool isAvailable() override { return true; }
    QString biometryType() override { return type; }
    QCoro::Task<bool> evaluate(QString) override
    {
        ++evaluations;
        co_return false;
    }

    QString type;
    int evaluations = 0;
};

// A lock over an in-memory secret store, a scripted owner check, isolated settings
// and a clock that only moves when a test moves it.
class AuthFixture
{
public:
    explicit AuthFixture(std::shared_ptr<BiometricAuthenticator> biometrics = {})
        : store(std::make_shared<MemorySecretStore>())
        , owner(std::make_shared<FakeOwnerAuthenticator>())
        , now(QDate(2025, 1, 6), QTime(9, 0), Qt::UTC)
        , auth(dependencies(std::move(biometrics)))
    {
    }

    // Stores `password` as the master password and starts the lock: state locked.
    void storePassword(const QString& password)
    {
        const QString salt = QString::fromLatin1(QByteArray(32, 'q').toBase64());
        const QString value = salt + QLatin1Char(':') + AuthenticationService::hashPassword(password, salt);
        store->setItem(QString::fromLatin1(AuthenticationService::keychainService),
            QString::fromLatin1(AuthenticationService::keychainAccount),
            value.toUtf8());
        TestSupport::await(auth.initialize());
    }

    // Whether `password` is the stored master password now.
    bool verifies(const QString& password)
    {
        try {
            TestSupport::await(auth.unlockWithPassword(password));
            return true;
        } catch (const AuthError&) {
            return false;
        }
    }

    bool waitForState(AuthState state)
    {
        return TestSupport::waitUntil([&]() { return auth.authState() == state; });
    }

    std::shared_ptr<MemorySecretStore> store;
    std::shared_ptr<FakeOwnerAuthenticator> owner;
    Settings settings;
    QDateTime now;
    AuthenticationService auth;

private:
    AuthenticationService::Dependencies dependencies(std::shared_ptr<BiometricAuthenticator> biometrics)
    {
        AuthenticationService::Dependencies deps;
        deps.secrets = store;
        deps.owner = owner;
        deps.biometrics = std::move(biometrics);
        deps.settings = &settings;
        deps.now = [this]() { return now; };
        return deps;
    }
};

template <typename T> T* child(const QObject& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}
