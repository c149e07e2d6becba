#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "services/core/LoadGuard.h"
#include "views/auth/PasswordChangeSheet.h"

class AuthenticationService;
class BusyButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

// The screen shown while the application is locked. Three ways in: the master
// password, the biometric unlock where the computer has one, and the forgotten-
// password path (the system owner check, then the password sheet in recover mode).
// The screen never changes the lock state itself; the root view follows the lock.
class LockScreenView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal shakeOffset READ shakeOffset WRITE setShakeOffset)

public:
    explicit LockScreenView(AuthenticationService& auth, QWidget* parent = nullptr);
    ~LockScreenView() override;

    // The field's shift at `progress` (0..1) through the 0.3 s shake: six eased
    // passes of 0.05 s, to 8 px right and back, three times.
    static qreal shakeOffsetAt(qreal progress);

    qreal shakeOffset() const { return m_shakeOffset; }
    void setShakeOffset(qreal offset);

    bool isUnlocking() const { return m_unlocking; }
    bool isCheckingIdentity() const { return m_checkingIdentity; }
    const std::optional<QString>& recoveryError() const { return m_recoveryError; }
    // The recovery sheet while it is open.
    PasswordChangeSheet* recoverySheet() const { return m_recoverySheet; }

    // Return in the field and "Déverrouiller".
    void unlock();
    // The biometric button (and once, 0.2 s after the screen appears, when available).
    void unlockWithBiometrics();
    // "Mot de passe oublié ?".
    void recoverPassword();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> runUnlock(QString password, LoadGuard::Ticket ticket);
    QCoro::Task<> runBiometrics(AuthenticationService* auth);
    QCoro::Task<> runRecovery(AuthenticationService* auth, LoadGuard::Ticket ticket);
    void openRecoverySheet();
    void triggerShake();
    void refresh();

    AuthenticationService& m_auth;
    bool m_unlocking = false;
    bool m_checkingIdentity = false;
    qreal m_shakeOffset = 0;
    std::optional<QString> m_recoveryError;
    QPointer<PasswordChangeSheet> m_recoverySheet;

    QHBoxLayout* m_shakeRow;
    QLineEdit* m_password;
    QLabel* m_authError;
    BusyButton* m_unlock;
    QPushButton* m_forgot;
    QLabel* m_recoveryErrorLabel;
    QWidget* m_biometricBlock;
    QPushButton* m_biometric;
    QVariantAnimation* m_shake;
};
