#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QString>

#include "services/core/LoadGuard.h"

class AuthenticationService;
class FormFooter;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The sheet that replaces the master password. In change mode the user proves who
// they are with the current password, or with the system owner check started from
// the sheet ("Mot de passe oublié ?"); in recover mode the opener has already done
// that check. Every check and write goes through the lock. Closing without a save
// withdraws the owner check, so that it never outlives the sheet that used it.
class PasswordChangeSheet : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { change, recover };

    // Window-modal over `parent`'s window; the opener calls open().
    PasswordChangeSheet(Mode mode, AuthenticationService& auth, QWidget* parent = nullptr);
    ~PasswordChangeSheet() override;

    Mode mode() const { return m_mode; }
    bool verifiedBySystem() const { return m_verifiedBySystem; }
    bool isChecking() const { return m_checking; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // The orange hint under the new password, the length rule first; empty for none.
    static QString hint(const QString& newPassword, const QString& confirmation);
    // Whether "Enregistrer" may run: the identity is established (recover mode, a
    // system confirmation or a typed current password), the new password is long
    // enough and the confirmation equals it.
    static bool canSave(Mode mode,
        bool verifiedBySystem,
        const QString& current,
        const QString& newPassword,
        const QString& confirmation);
    bool canSave() const;

    // "Mot de passe oublié ?".
    void confirmWithSystem();
    // "Enregistrer", or Return in the sheet.
    void save();

    void done(int result) override;

Q_SIGNALS:
    // Once, after a successful save and before the sheet closes.
    void saved();

private:
    QCoro::Task<> runConfirm(AuthenticationService* auth, LoadGuard::Ticket ticket);
    QCoro::Task<> runSave(bool reset, QString current, QString newPassword, LoadGuard::Ticket ticket);
    void forgetSystemCheckUnlessSaved();
    void refresh();

    const Mode m_mode;
    AuthenticationService& m_auth;
    LoadGuard m_work;
    bool m_verifiedBySystem;
    bool m_checking = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_closed = false;
    std::optional<QString> m_errorMessage;

    QWidget* m_asking;
    QWidget* m_confirmed;
    QLineEdit* m_current;
    QPushButton* m_forgot;
    QLineEdit* m_newPassword;
    QLineEdit* m_confirmation;
    QLabel* m_hint;
    QLabel* m_error;
    FormFooter* m_footer;
};
