#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The prompt of the system owner check: the password of the user's own Linux
// session, asked for in a small modal dialog that shows why it is wanted.
class OwnerPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    OwnerPasswordDialog(const QString& reason, QWidget* parent = nullptr);

    // Asks once and returns what was typed, or nothing when cancelled (also when the
    // dialog goes away unanswered). The dialog keeps no copy of the password.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString reason);

    // "Saisissez le mot de passe de votre session Linux (<user>)."
    static QString instruction(const QString& userName);
    // The logged-in user's login name.
    static QString currentUserName();

    // The typed password, taken out of the field (which is left empty).
    QString takePassword();

private:
    QLineEdit* m_password;
    QPushButton* m_confirm;
};
