#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include "services/core/LoadGuard.h"

class AuthenticationService;
class BusyButton;
class QLabel;
class QLineEdit;

// The screen on which the master password is first chosen, shown while the lock has
// no stored password. The password is typed twice; "Créer le mot de passe" hands it
// to the lock, whose switch to unlocked takes the screen away.
class SetupPasswordView : public QWidget
{
    Q_OBJECT

public:
    explicit SetupPasswordView(AuthenticationService& auth, QWidget* parent = nullptr);

    bool isSettingUp() const { return m_settingUp; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // The button's action and Return in the confirmation field.
    void submit();

private:
    QCoro::Task<> create(QString password, LoadGuard::Ticket ticket);
    void refresh();

    AuthenticationService& m_auth;
    LoadGuard m_creations;
    bool m_settingUp = false;
    std::optional<QString> m_errorMessage;

    QLineEdit* m_password;
    QLineEdit* m_confirmation;
    QLabel* m_lengthIcon;
    QLabel* m_lengthText;
    QLabel* m_matchIcon;
    QLabel* m_matchText;
    QLabel* m_error;
    BusyButton* m_create;
};
