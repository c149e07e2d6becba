#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "platform/AppError.h"

class SecretStore;
class OwnerAuthenticator;
class BiometricAuthenticator;
class Settings;

// The lock state the root view routes on.
enum class AuthState { needsSetup, locked, unlocked };

// A failure of the master-password lock, with its French text.
class AuthError : public AppError
{
public:
    enum class Kind {
        keychainError,
        passwordTooShort,
        noPasswordSet,
        wrongPassword,
        invalidStoredPassword,
        biometricsUnavailable,
        noSystemPassword,
        systemCheckUnavailable,
        systemCheckCancelled,
        systemCheckFailed,
        systemCheckRequired,
    };

    explicit AuthError(Kind kind, int status = 0);

    Kind kind() const { return m_kind; }
    // The secret store's status code of a keychainError.
    int status() const { return m_status; }

    static QString describe(Kind kind, int status = 0);

private:
    Kind m_kind;
    int m_status;
};

// The secret store could not be read for a reason other than "no such item"
// (locked, refused, unavailable). The lock stays shut; the user may retry or quit.
class SecretStoreUnavailableError : public AppError
{
public:
    SecretStoreUnavailableError(int status, const QString& detail);
    int status() const { return m_status; }
    // The store's own (untranslated) explanation, for logs.
    const QString& detail() const { return m_detail; }

private:
    int m_status;
    QString m_detail;
};

// The one-shot timer behind the auto-lock; tests replace it.
class LockTimer
{
public:
    virtual ~LockTimer() = default;
    // (Re)starts the timer; `onTimeout` runs once on the main thread when it fires.
    virtual void start(double seconds, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Everything the lock needs from outside; tests replace any of them.
struct AuthenticationDependencies
{
    std::shared_ptr<SecretStore> secrets; // default: the desktop's secret service
    std::shared_ptr<OwnerAuthenticator> owner; // default: PAM check of the logged-in user
    std::shared_ptr<BiometricAuthenticator> biometrics; // default: not available
    Settings* settings = nullptr; // default: Settings::shared()
    std::function<QDateTime()> now; // default: QDateTime::currentDateTimeUtc
    // Fills `bytes` with secure random bytes; false when the source fails.
    std::function<bool(QByteArray& bytes, int count)> random;
    std::shared_ptr<LockTimer> timer; // default: a QTimer on the main thread
};

// The master-password lock of the interface. The password is kept only as
// "salt:hash" (44 Base64 characters of 32 random bytes, ":", 64 lower-case hex digits
// of SHA-256(salt text + password)) in one secret-store item.
class AuthenticationService : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    using Dependencies = AuthenticationDependencies;

    static constexpr const char* keychainService = "org.quillbrook.app";
    static constexpr const char* keychainAccount = "master_password";
    static constexpr int systemCheckValiditySeconds = 300;
    static constexpr int minimumPasswordLength = 6;

    // The process-wide lock, made on first use with the dependencies given to
    // setSharedDependencies (missing ones take their defaults).
    static AuthenticationService& shared();
    // Must be called before the first shared(); later calls are ignored.
    static void setSharedDependencies(Dependencies dependencies);

    explicit AuthenticationService(Dependencies dependencies = {}, QObject* parent = nullptr);
    ~AuthenticationService() override;

    AuthState authState() const { return m_state; }
    bool biometricsAvailable() const { return m_biometricsAvailable; }
    // "touchID", "faceID" or empty: the kind of biometry the lock screen names.
    QString biometryType() const { return m_biometryType; }
    std::optional<QString> authError() const { return m_authError; }

    // Reads the stored item and the auto-lock setting; locked when an item exists,
    // needsSetup only when the store says there is no such item. Any other store
    // failure (a locked keyring among them) throws SecretStoreUnavailableError and
    // leaves the state as it was; the next call, the user's retry, first asks the
    // store to unlock.
    QCoro::Task<> initialize();

    // The operations below that store a value run against the secret store and are
    // therefore asynchronous here; their outcome and errors are the lock's own.
    QCoro::Task<> setupPassword(QString password);
    QCoro::Task<> unlockWithPassword(QString password);
    QCoro::Task<> unlockWithBiometrics();
    void lock();
    QCoro::Task<> changePassword(QString current, QString newPassword);
    QCoro::Task<> confirmIdentityWithSystem();
    QCoro::Task<> resetPassword(QString newPassword);

    // (Re)starts the auto-lock delay from now.
    void startInactivityTimer();
    // Called for every user input in any window: inactivity counts from the last one.
    void noteUserActivity();

    double inactivityTimeout() const { return m_inactivityTimeout; }
    void setInactivityTimeout(double seconds);

    std::optional<QDateTime> systemCheckAt() const { return m_systemCheckAt; }
    void setSystemCheckAt(std::optional<QDateTime> at) { m_systemCheckAt = std::move(at); }
    // Salted SHA-256 as 64 lower-case hex digits.
    static QString hashPassword(const QString& password, const QString& salt);

    bool inactivityTimerRunning() const;

Q_SIGNALS:
    void authStateChanged(AuthState state);
    void authErrorChanged();
    void biometricsChanged();

private:
    // What the store holds: nothing, or an item whose text is absent when its
    // bytes are not UTF-8. A read failure throws.
    struct StoredItem
    {
        bool exists = false;
        std::optional<QString> text;
    };

    QCoro::Task<StoredItem> loadPasswordHash();
    QCoro::Task<bool> isCurrentPassword(QString candidate);
    QCoro::Task<> storeNewPassword(QString password);
    void setState(AuthState state);
    void setStateLater(AuthState state, bool startTimer);
    void setAuthError(std::optional<QString> error);

    Dependencies m_deps;
    AuthState m_state = AuthState::locked;
    bool m_biometricsAvailable = false;
    QString m_biometryType;
    std::optional<QString> m_authError;
    std::optional<QDateTime> m_systemCheckAt;
    double m_inactivityTimeout = 900;
    // The last initialisation could not read the store.
    bool m_storeUnreadable = false;
};
